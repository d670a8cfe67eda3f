/*
 * Implements the shared form base: screen setup helpers, the remark box, the title bar's submit
 * button and one guarded POST per form. send marks the form busy, shows the HUD and posts. While
 * the form lives, the answer goes to answered; after the form is gone, the answer is handled
 * without it. A success notice carries successTag_, and only that tag makes clickedButtonAtIndex
 * broadcast the reload and pop the form. backClick saves the subclass's draft before leaving.
 */
#include "consultation-pages/forms/ContractFormController.h"

#include "common/hud/Wispbox.h"
#include "common/hud/WispboxAdd.h"
#include "common/networking/XYNetworking.h"
#include "common/config/AppConfig.h"
#include "common/store/LoginModel.h"
#include "common/util/ETColor.h"
#include "common/util/ETRegularUtil.h"
#include "common/util/ETUIUtil.h"
#include "foundation/NotificationCenter.h"
#include "foundation/URL.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"

namespace dravo {

bool ContractFormController::isSmallScreen() {
    const auto mode = ui::Screen::mainScreen().currentModeSize();
    // The mode size is compared in pixels, so only a 640 x 960 mode counts; a screen that reports
    // no mode counts as not small.
    return mode && *mode == ui::Size{640, 960};
}

bool ContractFormController::isEmpty(const std::string& text) { return ETRegularUtil::isEmptyString(text); }

// Success is read from the text of "isError", so a number 0 and a string "0" both pass, whatever
// type the server sent.
bool ContractFormController::isSuccess(const fnd::Value& json) { return json["isError"].description() == "0"; }

void ContractFormController::openForm(const std::string& title) {
    // Components run from 0 to 1, so 248 / 255 ≈ 0.973 gives the light grey also used for the
    // remark box.
    view()->setBackgroundColor(ui::Color::colorWithRed(248 / 255.0, 248 / 255.0, 248 / 255.0, 1));
    showCoustomNaviWithNaviTitle(title);
}

void ContractFormController::buildRemark(double top, double height) {
    const double w = ui::Screen::mainScreen().bounds().size.width;
    remarksText_ = PlaceholderTextView::initWithFrame(ui::Rect(14, top, w - 28, height));
    remarksText_->setPlaceholder("请添加备注");
    remarksText_->setPlaceholderFont(ui::Font::systemFontOfSize(17));
    remarksText_->setFont(ui::Font::systemFontOfSize(17));
    remarksText_->setBackgroundColor(ui::Color::colorWithRed(248 / 255.0, 248 / 255.0, 248 / 255.0, 1));
    remarksText_->layer().setBorderWidth(1);
    remarksText_->layer().setBorderColor(ETColor::colorWithHex(0xDDDDDD, 1));
    remarksText_->setTextColor(ui::Color::blackColor());
    remarksText_->setClipsToBounds(true);
    remarksText_->layer().setCornerRadius(5);
    // The form is the text view's delegate so that shouldChangeTextInRange can turn a Return into
    // the end of editing.
    remarksText_->setDelegate(std::weak_ptr<ui::TextViewDelegate>(sharedSelf<ContractFormController>()));
    remarksText_->setReturnKeyType(ui::ReturnKeyType::Done);
    view()->addSubview(remarksText_);
}

void ContractFormController::buildSubmitButton() {
    auto bar = naviView();
    // Without the custom title bar made by openForm there is nowhere to put the button, so none is
    // made; openForm must run first.
    if (!bar) return;
    // x = bar width - 60 leaves 10 pt at the right of the 50 pt button, which starts 20 pt down
    // and is 44 pt tall.
    auto button = ETUIUtil::drawButtonInView(bar, ui::Rect(bar->frame().size.width - 60, 20, 50, 44), std::nullopt,
                                             {sharedSelf<ContractFormController>(), &ContractFormController::sureButtonClick});
    button->setTitle(std::string("提交"), ui::ControlState::Normal);
    button->setTitleColor(ui::Color::whiteColor(), ui::ControlState::Normal);
    setRightButton(button);
}

void ContractFormController::send(const RequestTexts& texts, const OrderedDictionary& params,
                                  std::function<void()> succeeded) {
    auto login = ETUIUtil::getLoginModel();
    // Without a non-empty token nothing is sent and nothing is shown, not even an alert.
    if (!login || !login->userToken || isEmpty(*login->userToken)) return;
    // "提交" lies in the title bar above the HUD: a second tap must not send a second request.
    if (sending_) return;
    sending_ = true;
    // Recorded before sending, so the success notice of this request is the one
    // clickedButtonAtIndex reacts to.
    successTag_ = texts.successTag;
    const ui::Size screen = ui::Screen::mainScreen().bounds().size;
    // The HUD covers the view below the 64 pt title bar, leaving back reachable; backClick hides
    // it.
    WispboxAdd::showMessag(texts.progress, view(), ui::Rect(0, 64, screen.width, screen.height - 64));

    // The token is percent-encoded as a query value, so characters such as + or & in it cannot
    // split the query.
    const std::string path = std::string("service/contractmanage.aspx?type=") + texts.type +
                             "&tok=" + fnd::URL::percentEncodeQueryValue(*login->userToken);
    // Both callbacks hold the form weakly, so a pending request does not keep a form that was left
    // alive.
    auto weak = weakSelf<ContractFormController>();
    XYNetworking::POST(
        path, AppConfig::shared().get(config::ApiBase), params,
        [weak, texts, succeeded = std::move(succeeded)](const fnd::Value& json) {
            // While the form exists, answered does all the work, including running succeeded.
            if (auto self = weak.lock()) return self->answered(texts, json, succeeded);
            // The user left before the answer came: what the server did still
            // counts. Only the notice, which needs the form, is left out.
            if (!isSuccess(json)) return;
            if (succeeded) succeeded();
            // Posted without an object, unlike the post from clickedButtonAtIndex, which carries
            // the form.
            fnd::NotificationCenter::defaultCenter().post(kContractNeedFresh);
        },
        [weak, texts](const fnd::Error&) {
            auto self = weak.lock();
            if (!self) return;
            // The fields are editable again, so the HUD must not stay over them.
            self->sending_ = false;
            Wispbox::hideHUDForView(self->view(), true);
            self->showAlert(std::string(texts.requestFailed));
        });
}

void ContractFormController::answered(const RequestTexts& texts, const fnd::Value& json,
                                      const std::function<void()>& succeeded) {
    // Cleared first, so a refusal leaves the form ready for another try.
    sending_ = false;
    Wispbox::hideHUDForView(view(), true);
    if (isSuccess(json)) {
        if (succeeded) succeeded();
        // The notice carries the tag, so closing it triggers the reload and the pop.
        showAlert(std::string(texts.success), texts.successTag);
        return;
    }
    const fnd::Value& message = json["errormessage"];
    // A missing or empty "errormessage" falls back to the kind's own refusal text; otherwise the
    // server's message is shown as text.
    showAlert(ETRegularUtil::isEmptyString(message) ? std::string(texts.refused) : message.description());
}

void ContractFormController::clickedButtonAtIndex(ui::AlertView& alert, long) {
    // Any other alert just closes; before the first send successTag_ is -1.
    if (alert.tag() != successTag_) return;
    // The form is passed as the object, so observers can tell which form succeeded.
    fnd::NotificationCenter::defaultCenter().post(kContractNeedFresh, sharedSelf<ContractFormController>());
    Wispbox::hideHUDForView(view(), true);
    if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

bool ContractFormController::shouldChangeTextInRange(ui::TextView& textView, fnd::Range, const std::string& replacement) {
    // Only a lone newline is caught; pasted text that contains line breaks still goes in.
    if (replacement == "\n") {
        textView.resignFirstResponder();
        return false;
    }
    return true;
}

void ContractFormController::backClick() {
    // The HUD is hidden in case a request is still under way; its answer then runs without the
    // form.
    Wispbox::hideHUDForView(view(), true);
    // saveDraft is virtual, so each form keeps its own fields before the base controller leaves.
    saveDraft();
    BaseController::backClick();
}

}  // namespace dravo
