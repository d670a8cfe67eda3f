/*
 * Shows a white demo screen with one blue button. Tapping it passes a rectangle and a callback to
 * ShowBtnColor, and that callback turns the button yellow. The button is kept in gotoBlock_ so the
 * callback can reach it later.
 */
#include "app/testscreens/BlockController.h"

#include "common/util/ETUIUtil.h"
#include "app/testscreens/ShowBtnColor.h"
#include "ui/Screen.h"

namespace dravo {

void BlockController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::whiteColor());
    double width = ui::Screen::mainScreen().bounds().size.width;
    // The button starts 100 points in from each side. Example: on a 375-point screen it is 175
    // points wide.
    gotoBlock_ = ETUIUtil::drawButtonInView(view(), ui::Rect(100, 200, width - 200, 50), "点我回调",
                                            ui::Color::blueColor(),
                                            {sharedSelf<BlockController>(), &BlockController::gotoBlockClick});
}

void BlockController::chargeMyIphone(const std::function<void()>&) {}

void BlockController::gotoBlockClick() {
    double width = ui::Screen::mainScreen().bounds().size.width;
    // A weak pointer, so a pending callback does not keep the screen alive. If the screen is gone,
    // the callback does nothing.
    std::weak_ptr<BlockController> weak = sharedSelf<BlockController>();
    // The colour handed over is not used: the button always turns yellow.
    ShowBtnColor::ChangeRootViewBtnRect(ui::Rect(120, 230, width - 240, 50), [weak](const ui::Color&) {
        if (auto self = weak.lock())
            if (self->gotoBlock_) self->gotoBlock_->setBackgroundColor(ui::Color::yellowColor());
    });
}

}  // namespace dravo
