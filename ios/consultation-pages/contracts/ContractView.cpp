/*
 * Builds the contract page's bottom bar. A 2 pt grey divider splits it into two halves, and each
 * half gets an icon and a label with an untitled button over the whole half. Both buttons share
 * buttonClick, which hands the tapped button to the delegate, so the delegate tells the halves
 * apart by the tags 0 and 1 given here.
 */
#include "consultation-pages/contracts/ContractView.h"

#include "common/base/BaseController.h"
#include "common/util/ETColor.h"
#include "common/util/ETUIUtil.h"
#include "ui/Screen.h"

namespace dravo {

std::shared_ptr<ContractView> ContractView::initWithDelegate(std::weak_ptr<fnd::Object> delegate) {
    auto view = std::make_shared<ContractView>(std::move(delegate));
    view->build();
    return view;
}

void ContractView::build() {
    const ui::Size screen = ui::Screen::mainScreen().bounds().size;
    // Each half is the screen width less the 2 pt divider, halved: on a 320 pt screen, (320 - 2) /
    // 2 = 159.
    const double half = (screen.width - 2) / 2;
    // The bar sits kBarHeight above the bottom of a view that starts 64 pt below the screen top:
    // with a 568 pt tall screen, y = 568 - 44 - 64 = 460.
    setFrame(ui::Rect(0, screen.height - kBarHeight - 64, screen.width, kBarHeight));
    setBackgroundColor(ui::Color::whiteColor());

    auto self = sharedSelf<ContractView>();
    auto separator = ETUIUtil::drawViewWithFrame(ui::Rect(half, 12, 2, 20), ETColor::colorWithHex(0xDDDDDD, 1));
    addSubview(separator);

    // Each half centres a 100 pt group: the 20 pt icon, a 10 pt gap and the 70 pt label.
    const ui::Color accent = ETColor::colorWithHex(BaseController::kThemeColor, 1);
    // (half - 100) / 2 centres the 100 pt group: with half 159 the icon starts at 29.5 and the
    // label at 49.5 + 10 = 59.5.
    auto check = ETUIUtil::drawCustomImgViewInView(self, ui::Rect((half - 100) / 2, 12, 20, 20), "check");
    ETUIUtil::drawLabelInView(self, ui::Rect(check->frame().maxX() + 10, 12, 70, 20), ui::Font::systemFontOfSize(14),
                              "我要审合同", accent);
    // The right group is offset by the divider's right edge, 161 for half 159; the pen icon is 18
    // pt tall at y 13, one point lower than the check.
    auto pen = ETUIUtil::drawCustomImgViewInView(
        self, ui::Rect(separator->frame().maxX() + (half - 100) / 2, 13, 20, 18), "pen");
    ETUIUtil::drawLabelInView(self, ui::Rect(pen->frame().maxX() + 10, 12, 70, 20), ui::Font::systemFontOfSize(14),
                              "我要写合同", accent);

    // The buttons are added after the icons and labels, so they lie on top and take every tap
    // across their half.
    checkButton_ = ETUIUtil::drawButtonInView(self, ui::Rect(0, 0, half, kBarHeight), std::nullopt,
                                              {self, &ContractView::buttonClick}, 0);
    penButton_ = ETUIUtil::drawButtonInView(self, ui::Rect(separator->frame().maxX(), 0, half, kBarHeight),
                                            std::nullopt, {self, &ContractView::buttonClick}, 1);
}

void ContractView::buttonClick(ui::Control& sender) {
    // Only a Button is passed on, since the delegate receives the button itself; a delegate that
    // is gone or is not a ContractViewDelegate makes the tap do nothing.
    auto* button = dynamic_cast<ui::Button*>(&sender);
    if (!button) return;
    if (auto delegate = std::dynamic_pointer_cast<ContractViewDelegate>(this->delegate()))
        delegate->contractButtonClick(*button);
}

}  // namespace dravo
