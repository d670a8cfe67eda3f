/*
 * Builds the modify form around one given contract: its name in a bordered label, the remark box
 * and the submit button. The request sends the contract's cid and the remark with fixed texts. The
 * remark draft lives under kRemarksKey, which all contracts share; it is read on each appearance,
 * written on back and removed on success.
 */
#include "consultation-pages/forms/ModifyContractController.h"

#include "common/util/ETColor.h"
#include "common/util/ETUIUtil.h"
#include "foundation/UserDefaults.h"
#include "ui/Screen.h"

namespace dravo {
namespace {

// One set of texts serves every modify request, with this form's success tag.
const ContractFormController::RequestTexts kTexts{"edit",          "合同修改中...", "合同修改申请成功",
                                                  ModifyContractController::kSuccessTag, "合同修改申请失败",
                                                  "网络不给力"};

}  // namespace

void ModifyContractController::viewDidLoad() {
    ContractFormController::viewDidLoad();
    openForm("修改合同");
    initUI();
    // The leading space keeps the name off the border; without a model the label shows only that
    // space.
    contractLabel_->setText(" " + (contractModel ? contractModel->cname : std::string()));
}

void ModifyContractController::initUI() {
    const double w = ui::Screen::mainScreen().bounds().size.width;
    const bool small = isSmallScreen();
    contractLabel_ = ETUIUtil::drawLabelInView(view(), ui::Rect(14, small ? 69 : 84, w - 28, 42),
                                               ui::Font::systemFontOfSize(17), std::nullopt, ui::Color::blackColor());
    contractLabel_->layer().setBorderWidth(1);
    contractLabel_->layer().setBorderColor(ETColor::colorWithHex(0xDDDDDD, 1));
    contractLabel_->layer().setCornerRadius(5);
    contractLabel_->setClipsToBounds(true);
    contractLabel_->setLayoutMargins({5, 5, 5, 5});

    buildRemark(contractLabel_->frame().maxY() + (small ? 5 : 16), small ? 100 : 135);
    buildSubmitButton();
}

void ModifyContractController::sureButtonClick() {
    const std::string remark = remarksText()->text();
    if (isEmpty(remark)) {
        showAlert(std::string("备注不能为空"));
        return;
    }
    // Without a model the cid is empty and is left out of the request.
    modifyContractWithRemark(remark, contractModel ? contractModel->cid : std::string());
}

void ModifyContractController::modifyContractWithRemark(const std::string& remark, const std::string& cid) {
    OrderedDictionary params;
    if (!isEmpty(cid)) params.setObject(cid, "cid");
    if (!isEmpty(remark)) params.setObject(remark, "remark");
    // The callback captures nothing, so it can run after the form is gone.
    send(kTexts, params, [] {
        auto& defaults = fnd::UserDefaults::standardUserDefaults();
        defaults.removeObjectForKey(kRemarksKey);
        defaults.synchronize();
    });
}

void ModifyContractController::viewWillAppear(bool animated) {
    ContractFormController::viewWillAppear(animated);
    const auto draft = fnd::UserDefaults::standardUserDefaults().stringForKey(kRemarksKey);
    // The draft is shown for whatever contract is opened, since one key serves them all.
    if (draft && !isEmpty(*draft)) {
        remarksText()->setText(*draft);
        remarksText()->setPlaceholder("");
    }
}

void ModifyContractController::saveDraft() {
    // With no remark box yet there is nothing to save, and an empty remark leaves the earlier
    // draft in place.
    const std::string remark = remarksText() ? remarksText()->text() : std::string();
    if (!isEmpty(remark)) fnd::UserDefaults::standardUserDefaults().setObject(remark, kRemarksKey);
}

}  // namespace dravo
