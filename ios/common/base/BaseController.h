#pragma once
// The base of the app's pushed screens: a white view, a 64 pt title bar in the
// theme colour with a back arrow and a centred title, a back action that pops
// the screen, and one-button alerts.
//
// The bar exists once a subclass calls showCoustomNaviWithNaviTitle (usually
// from viewDidLoad); before that the bar's properties are empty. Calling it
// again adds another bar and points the properties at the new one.
//
// The base answers no alert. A subclass that passes itself (the default
// delegate) and wants the answer overrides clickedButtonAtIndex and routes by
// the alert's tag; "我知道了" is always button 0.
#include <memory>
#include <optional>
#include <string>

#include "ui/AlertView.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/View.h"
#include "ui/ViewController.h"

namespace dravo {

class BaseController : public ui::ViewController, public ui::AlertViewDelegate {
public:
    UI_CLASS("BaseController", ui::ViewController)

    // The theme colour of the bar and of the app's accents.
    static constexpr unsigned kThemeColor = 0x23C0B1;

    void viewDidLoad() override;

    // The title bar across the main screen's width, over the status bar area:
    // arrow image, back button (0, 20, 50, 44) and a 200 pt wide white title
    // in the system font of size 18, bottom to top.
    void showCoustomNaviWithNaviTitle(const std::optional<std::string>& title);

    // Pops this screen, animated. Subclasses that save drafts first override it.
    virtual void backClick();

    // An alert with no title, the message and the single cancel button "我知道了",
    // answered to the delegate (this controller when none is given).
    void showAlert(const std::optional<std::string>& message);
    void showAlert(const std::optional<std::string>& message, std::weak_ptr<ui::AlertViewDelegate> delegate);
    void showAlert(const std::optional<std::string>& message, long tag);
    void showAlert(const std::optional<std::string>& message, std::weak_ptr<ui::AlertViewDelegate> delegate, long tag);

    std::shared_ptr<ui::View> naviView() const { return naviView_; }
    void setNaviView(std::shared_ptr<ui::View> v) { naviView_ = std::move(v); }
    std::shared_ptr<ui::Button> backButton() const { return backButton_; }
    void setBackButton(std::shared_ptr<ui::Button> b) { backButton_ = std::move(b); }
    std::shared_ptr<ui::Label> titleLabel() const { return titleLabel_; }
    void setTitleLabel(std::shared_ptr<ui::Label> l) { titleLabel_ = std::move(l); }
    // Never made by the base; forms that need one make it, add it to the bar and keep it here.
    std::shared_ptr<ui::Button> rightButton() const { return rightButton_; }
    void setRightButton(std::shared_ptr<ui::Button> b) { rightButton_ = std::move(b); }

private:
    void presentAlert(const std::optional<std::string>& message, std::weak_ptr<ui::AlertViewDelegate> delegate,
                      std::optional<long> tag);

    std::shared_ptr<ui::View> naviView_;
    std::shared_ptr<ui::Button> backButton_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Button> rightButton_;
};

}  // namespace dravo
