/*
 * Passes green to the caller's block at once; an empty block is skipped.
 */
#include "app/testscreens/ShowBtnColor.h"

namespace dravo {

void ShowBtnColor::ChangeRootViewBtnRect(const ui::Rect&, const std::function<void(const ui::Color&)>& completion) {
    if (completion) completion(ui::Color::greenColor());
}

}  // namespace dravo
