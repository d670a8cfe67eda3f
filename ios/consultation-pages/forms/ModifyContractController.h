#pragma once
// The form that asks the lawyers to modify one of the client's contracts: the
// contract's name, a remark describing the change, and one request. An unsent
// remark is kept under one key for all contracts until a request succeeds or
// the room is left.
#include <memory>
#include <string>

#include "consultation-pages/contracts/ContractListModel.h"
#include "consultation-pages/forms/ContractFormController.h"
#include "ui/Label.h"

namespace dravo {

class ModifyContractController : public ContractFormController {
public:
    UI_CLASS("ModifyContractController", ContractFormController)

    static constexpr const char* kRemarksKey = "MODIFYREMARKS";
    static constexpr long kSuccessTag = 8001;

    void viewDidLoad() override;
    void initUI();
    void sureButtonClick() override;
    void modifyContractWithRemark(const std::string& remark, const std::string& cid);
    void viewWillAppear(bool animated) override;

    std::shared_ptr<ui::Label> contractLabel() const { return contractLabel_; }
    // Declared by the design and never set: "提交" is the title bar's rightButton.
    std::shared_ptr<ui::Button> sureButton() const { return nullptr; }

    // The contract to modify; set before the push.
    std::shared_ptr<ContractListModel> contractModel;

protected:
    void saveDraft() override;

private:
    std::shared_ptr<ui::Label> contractLabel_;
};

}  // namespace dravo
