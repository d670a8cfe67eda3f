#pragma once
// The card of one contract on the contract page: a round status badge, the
// name, a time line and up to three actions under a rule. The screen that
// makes the cell is its delegate and acts on a pressed button by its title
// ("我要修改", "查看", "邮件转发", "取消起草", "取消审核").
#include <memory>
#include <string>

#include "common/base/BaseCell.h"
#include "consultation-pages/contracts/ContractListModel.h"
#include "ui/Button.h"
#include "ui/Label.h"

namespace dravo {

class ContractCellDelegate {
public:
    virtual ~ContractCellDelegate() = default;
    virtual void ContractCellButtonClick(ui::Button& button, const std::shared_ptr<ContractListModel>& dic) {
        (void)button;
        (void)dic;
    }
};

class ContractCell : public BaseCell {
public:
    UI_CLASS("ContractCell", BaseCell)

    static constexpr double kRowHeight = 138;

    // The card, built at once for the main screen's width.
    static std::shared_ptr<ContractCell> initWithStyle(ui::TableViewCellStyle style, const std::string& reuseIdentifier);
    using BaseCell::BaseCell;

    // Shows a ContractListModel (other values show nothing). A date from the
    // server is rewritten in the record for display ("今天 10:20:00").
    void setContent(const fnd::Value& content) override;
    void setContent(const std::shared_ptr<ContractListModel>& model);

    // The three buttons' action: tells the delegate which one and the record.
    void buttonClick(ui::Control& sender);

    std::shared_ptr<ui::View> backView() const { return backView_; }
    std::shared_ptr<ui::Label> cstatusLabel() const { return cstatusLabel_; }
    std::shared_ptr<ui::Label> cnameLabel() const { return cnameLabel_; }
    std::shared_ptr<ui::Label> timeLabel() const { return timeLabel_; }
    std::shared_ptr<ui::Button> modifyButton() const { return modifyButton_; }
    std::shared_ptr<ui::Button> downloadButton() const { return downloadButton_; }
    std::shared_ptr<ui::Button> mailButton() const { return mailButton_; }
    std::shared_ptr<ContractListModel> listData() const { return listData_; }

private:
    void build();

    std::shared_ptr<ui::View> backView_;
    std::shared_ptr<ui::Label> cstatusLabel_, cnameLabel_, timeLabel_;
    std::shared_ptr<ui::Button> modifyButton_, downloadButton_, mailButton_;
    std::shared_ptr<ContractListModel> listData_;
};

}  // namespace dravo
