/*
 * Builds the shared screen chrome and alerts. The title bar is laid out in absolute points against
 * the main screen's width. Every showAlert overload funnels into presentAlert, which differs only
 * in delegate and optional tag.
 */
#include "common/base/BaseController.h"

#include "common/util/ETColor.h"
#include "common/util/ETUIUtil.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"

namespace dravo {

void BaseController::viewDidLoad() {
    // Runs the base class's loading before the background is painted white.
    ui::ViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::whiteColor());
}

void BaseController::showCoustomNaviWithNaviTitle(const std::optional<std::string>& title) {
    // The title is centred by width: on a 375 pt screen it starts at (375 − 200) / 2 = 87.5.
    double w = ui::Screen::mainScreen().bounds().size.width;

    // The bar is 64 pt tall, so it covers the 20 pt above the 44 pt button row; the back button
    // sits at y 20 with height 44.
    naviView_ = std::make_shared<ui::View>(ui::Rect(0, 0, w, 64));
    naviView_->setBackgroundColor(ETColor::colorWithHex(kThemeColor, 1));
    view()->addSubview(naviView_);

    ETUIUtil::drawCustomImgViewInView(naviView_, ui::Rect(16, 34, 12, 18), "backarrow");

    // The action targets this controller through a member pointer to the virtual backClick, so a
    // subclass's override is what runs on tap.
    backButton_ = ETUIUtil::drawButtonInView(naviView_, ui::Rect(0, 20, 50, 44), std::nullopt,
                                             {sharedSelf<BaseController>(), &BaseController::backClick});

    titleLabel_ = ETUIUtil::drawLabelInView(naviView_, ui::Rect((w - 200) / 2, 22, 200, 40),
                                            ui::Font::systemFontOfSize(18), title);
    titleLabel_->setTextAlignment(ui::TextAlignment::Center);
    titleLabel_->setTextColor(ui::Color::whiteColor());
}

void BaseController::backClick() {
    // With no navigation controller the tap does nothing.
    if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void BaseController::showAlert(const std::optional<std::string>& message) {
    presentAlert(message, sharedSelf<BaseController>(), std::nullopt);
}

void BaseController::showAlert(const std::optional<std::string>& message,
                               std::weak_ptr<ui::AlertViewDelegate> delegate) {
    presentAlert(message, std::move(delegate), std::nullopt);
}

void BaseController::showAlert(const std::optional<std::string>& message, long tag) {
    presentAlert(message, sharedSelf<BaseController>(), tag);
}

void BaseController::showAlert(const std::optional<std::string>& message,
                               std::weak_ptr<ui::AlertViewDelegate> delegate, long tag) {
    presentAlert(message, std::move(delegate), tag);
}

void BaseController::presentAlert(const std::optional<std::string>& message,
                                  std::weak_ptr<ui::AlertViewDelegate> delegate, std::optional<long> tag) {
    // The alert has no title and uses the given delegate, which may be empty. Only a provided tag
    // is set, so untagged alerts keep the view's default tag.
    auto alert = std::make_shared<ui::AlertView>(std::nullopt, message, std::move(delegate), "我知道了");
    if (tag) alert->setTag(*tag);
    alert->show();
}

}  // namespace dravo
