#include "chat-screens/refresh/ParleViewController.h"

namespace dravo {

void ParleViewController::viewDidLoad() { ui::ViewController::viewDidLoad(); }

}  // namespace dravo
