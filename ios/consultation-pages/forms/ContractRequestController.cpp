/*
 * Builds the name field, the remark box and the submit button, checks that both fields are filled,
 * and sends a request whose ctype, texts and draft keys all come from the Kind. Drafts are read
 * back into the fields on every appearance, written on back, and removed by the success callback.
 * That callback uses only the Kind, so it still works after the form is gone.
 */
#include "consultation-pages/forms/ContractRequestController.h"

#include "common/util/ETColor.h"
#include "foundation/UserDefaults.h"
#include "ui/AttributedString.h"
#include "ui/Screen.h"

namespace dravo {

void ContractRequestController::viewDidLoad() {
    ContractFormController::viewDidLoad();
    // openForm comes before initUI because buildSubmitButton needs the title bar that openForm
    // makes.
    openForm(kind_.title);
    initUI();
}

void ContractRequestController::initUI() {
    const double w = ui::Screen::mainScreen().bounds().size.width;
    const bool small = isSmallScreen();

    // On a small screen the fields start at 69 instead of 84 and sit closer together.
    contractText_ = std::make_shared<ui::TextField>(ui::Rect(14, small ? 69 : 84, w - 28, 42));
    contractText_->setAttributedPlaceholder(
        ui::AttributedString("请填写合同名称", ui::TextAttributes{ui::Font::boldSystemFontOfSize(17), std::nullopt, std::nullopt}));
    contractText_->setFont(ui::Font::systemFontOfSize(17));
    contractText_->setTextColor(ui::Color::blackColor());
    contractText_->layer().setBorderWidth(1);
    contractText_->layer().setBorderColor(ETColor::colorWithHex(0xDDDDDD, 1));
    contractText_->layer().setCornerRadius(5);
    contractText_->setClipsToBounds(true);
    // An empty 5 pt view insets the text from the border.
    contractText_->setLeftView(std::make_shared<ui::View>(ui::Rect(0, 0, 5, 42)));
    contractText_->setLeftViewMode(ui::TextFieldViewMode::Always);
    contractText_->setKeyboardType(0);
    contractText_->setReturnKeyType(ui::ReturnKeyType::Done);
    contractText_->setDelegate(std::weak_ptr<ui::TextFieldDelegate>(sharedSelf<ContractRequestController>()));
    view()->addSubview(contractText_);

    // The remark starts under the field: 84 + 42 + 16 = 142 with a 135 pt height, or 69 + 42 + 5 =
    // 116 with a 100 pt height on a small screen.
    buildRemark(contractText_->frame().maxY() + (small ? 5 : 16), small ? 100 : 135);
    buildSubmitButton();
}

void ContractRequestController::sureButtonClick() {
    const std::string name = contractText_->text();
    const std::string remark = remarksText()->text();
    // The name is checked before the remark, so only the first missing field is reported.
    if (isEmpty(name)) {
        showAlert(std::string("合同名称不能为空"));
        return;
    }
    if (isEmpty(remark)) {
        showAlert(std::string("备注不能为空"));
        return;
    }
    // sid comes from the room before the push; an empty one is left out of the request.
    sendRequest(remark, sid, name);
}

void ContractRequestController::sendRequest(const std::string& remark, const std::string& serviceId,
                                            const std::string& cname) {
    OrderedDictionary params;
    // Empty values are left out of the parameters instead of being sent blank; ctype is always
    // sent.
    if (!isEmpty(serviceId)) params.setObject(serviceId, "sid");
    params.setObject(kind_.ctype, "ctype");
    if (!isEmpty(cname)) params.setObject(cname, "cname");
    if (!isEmpty(remark)) params.setObject(remark, "remark");
    const Kind& kind = kind_;
    // The lambda captures the Kind by reference, which each subclass gives as its static kKind, so
    // it stays valid after the form is gone.
    send(kind.texts, params, [&kind] {
        auto& defaults = fnd::UserDefaults::standardUserDefaults();
        defaults.removeObjectForKey(kind.nameKey);
        defaults.removeObjectForKey(kind.remarkKey);
        defaults.synchronize();
    });
}

void ContractRequestController::viewWillAppear(bool animated) {
    ContractFormController::viewWillAppear(animated);
    auto& defaults = fnd::UserDefaults::standardUserDefaults();
    const auto name = defaults.stringForKey(kind_.nameKey);
    const auto remark = defaults.stringForKey(kind_.remarkKey);
    // A blank draft leaves the field as it is; only a real draft overwrites what it shows.
    if (name && !isEmpty(*name)) contractText_->setText(*name);
    if (remark && !isEmpty(*remark)) {
        remarksText()->setText(*remark);
        // The placeholder is cleared by hand when draft text is put in.
        remarksText()->setPlaceholder("");
    }
}

bool ContractRequestController::textFieldShouldReturn(ui::TextField& textField) {
    // Return only closes the keyboard; the form is sent with "提交".
    textField.resignFirstResponder();
    return true;
}

void ContractRequestController::saveDraft() {
    auto& defaults = fnd::UserDefaults::standardUserDefaults();
    // An emptied field leaves its earlier draft in place.
    if (contractText_ && !isEmpty(contractText_->text())) defaults.setObject(contractText_->text(), kind_.nameKey);
    if (remarksText() && !isEmpty(remarksText()->text())) defaults.setObject(remarksText()->text(), kind_.remarkKey);
}

}  // namespace dravo
