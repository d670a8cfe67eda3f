#pragma once
// The kit's small base screen; the location screen builds on it.
#include "ui/ViewController.h"

namespace dravo {

class ParleViewController : public ui::ViewController {
public:
    UI_CLASS("ParleViewController", ui::ViewController)

    void viewDidLoad() override;
};

}  // namespace dravo
