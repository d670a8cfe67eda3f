#pragma once
// A bottom panel of four share targets over a dimmed screen. A tap on a target
// posts "分享" with the target's tag under "tag" ("0" to "3") in the user info
// and leaves removing the panel to whoever listens; a tap on the dimmed area
// removes the panel and posts nothing.
#include <memory>

#include "common/base/BaseView.h"
#include "ui/Button.h"
#include "ui/Control.h"

namespace dravo {

class ShareView : public BaseView {
public:
    UI_CLASS("ShareView", BaseView)

    static constexpr const char* kShareNotification = "分享";
    static constexpr double kPanelHeight = 104;

    // The panel over the main screen's bounds, built at once.
    static std::shared_ptr<ShareView> initWithDelegate(std::weak_ptr<fnd::Object> delegate);
    explicit ShareView(const ui::Rect& frame) : BaseView(frame) {}
    explicit ShareView(std::weak_ptr<fnd::Object> delegate) : BaseView(std::move(delegate)) {}

    void backButtonClick();
    void shareAction(ui::Control& sender);

    std::shared_ptr<ui::Button> backButton() const { return backButton_; }
    void setBackButton(std::shared_ptr<ui::Button> b) { backButton_ = std::move(b); }
    std::shared_ptr<ui::View> shareBackView() const { return shareBackView_; }
    void setShareBackView(std::shared_ptr<ui::View> v) { shareBackView_ = std::move(v); }

private:
    void build();

    std::shared_ptr<ui::Button> backButton_;
    std::shared_ptr<ui::View> shareBackView_;
};

}  // namespace dravo
