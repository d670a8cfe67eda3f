#pragma once
// The page selector in the consultation room's header: three titles, "合同"
// (contracts), "咨询" (the chat) and "服务" (services), over a thin white
// underline. A tap marks its title, slides the underline under it and tells
// the delegate which page to show; the room moves the mark itself while the
// pages are swiped. The marked title is told only by its larger font and the
// underline: there is no separate selected state.
#include <memory>

#include "common/base/BaseView.h"
#include "ui/Button.h"

namespace dravo {

class ChatSelectViewDelegate {
public:
    virtual ~ChatSelectViewDelegate() = default;
    // The pressed title; its tag is the page: 0 contracts, 1 chat, 2 services.
    virtual void chatSelectButtonClickWithTag(ui::Button& button) { (void)button; }
};

class ChatSelectView : public BaseView {
public:
    UI_CLASS("ChatSelectView", BaseView)

    static constexpr double kMarkedFontSize = 20;
    static constexpr double kTitleFontSize = 18;
    // The underline stands this far in from each side of its title's third.
    static constexpr double kUnderlineInset = 16;
    static constexpr double kUnderlineHeight = 2;
    static constexpr double kSlideDuration = 0.2;

    // The selector between the header's back and phone buttons, "咨询" marked.
    static std::shared_ptr<ChatSelectView> initWithDelegate(std::weak_ptr<fnd::Object> delegate);
    explicit ChatSelectView(const ui::Rect& frame) : BaseView(frame) {}
    explicit ChatSelectView(std::weak_ptr<fnd::Object> delegate) : BaseView(std::move(delegate)) {}

    // The three titles' action: marks the title, slides the underline when it
    // is not there yet, then reports the button.
    void buttonClick(ui::Control& sender);

    // Put the underline under the left, middle or right title at once.
    void setMoveVIewLeft();
    void setMoveVIewMiddle();
    void setMoveVIewRight();
    // Gives the title of this tag the marked size and the others the plain one.
    void markTitle(long tag);

    std::shared_ptr<ui::Button> contractButton() const { return contractButton_; }
    std::shared_ptr<ui::Button> consultationButton() const { return consultationButton_; }
    std::shared_ptr<ui::Button> serviceButton() const { return serviceButton_; }
    std::shared_ptr<ui::View> moveView() const { return moveView_; }

private:
    void build();
    std::shared_ptr<ui::Button> makeTitle(long tag, const char* title);
    // The underline's left edge under the title of this tag.
    double underlineX(long tag) const;
    void moveUnderline(long tag);

    std::shared_ptr<ui::Button> contractButton_, consultationButton_, serviceButton_;
    std::shared_ptr<ui::View> moveView_;
};

}  // namespace dravo
