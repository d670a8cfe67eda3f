#pragma once
// The bar at the foot of the contract page from which the client asks for a
// contract review (left half, tag 0) or a new contract (right half, tag 1).
#include <memory>

#include "common/base/BaseView.h"
#include "ui/Button.h"

namespace dravo {

class ContractViewDelegate {
public:
    virtual ~ContractViewDelegate() = default;
    virtual void contractButtonClick(ui::Button& button) { (void)button; }
};

class ContractView : public BaseView {
public:
    UI_CLASS("ContractView", BaseView)

    static constexpr double kBarHeight = 44;

    // The bar over the last 44 pt of a page that starts below the 64 pt title bar.
    static std::shared_ptr<ContractView> initWithDelegate(std::weak_ptr<fnd::Object> delegate);
    explicit ContractView(const ui::Rect& frame) : BaseView(frame) {}
    explicit ContractView(std::weak_ptr<fnd::Object> delegate) : BaseView(std::move(delegate)) {}

    // Both halves' action: tells the delegate which one.
    void buttonClick(ui::Control& sender);

    std::shared_ptr<ui::Button> checkButton() const { return checkButton_; }
    std::shared_ptr<ui::Button> penButton() const { return penButton_; }

private:
    void build();

    std::shared_ptr<ui::Button> checkButton_, penButton_;
};

}  // namespace dravo
