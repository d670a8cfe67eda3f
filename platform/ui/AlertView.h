#pragma once
// Alerts (UIAlertView). The cancel button given at creation has index 0 and the
// other buttons follow; buttons added later come after them. show() records
// the alert in the shown-alerts list (in order) and keeps it alive until a
// button dismisses it. A user's press (pressButtonAtIndex, as tests and the
// harness do) calls the delegate's clickedButtonAtIndex, then willDismiss and
// didDismiss; a dismissal by code skips clickedButtonAtIndex.
//
// While an alert with text fields is shown, its fields stand in a window of
// its own above the app's (never the key window), as on the phone: they can
// then take the focus and the keyboard, and typing reaches them. Dismissing the alert
// ends their editing after the delegate heard the press.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/TextField.h"
#include "ui/View.h"

namespace ui {

class AlertView;

class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void clickedButtonAtIndex(AlertView&, long buttonIndex) { (void)buttonIndex; }
    virtual void willPresentAlertView(AlertView&) {}
    virtual void didPresentAlertView(AlertView&) {}
    virtual void willDismissWithButtonIndex(AlertView&, long buttonIndex) { (void)buttonIndex; }
    virtual void didDismissWithButtonIndex(AlertView&, long buttonIndex) { (void)buttonIndex; }
    virtual void alertViewCancel(AlertView&) {}
};

enum class AlertViewStyle { Default = 0, SecureTextInput = 1, PlainTextInput = 2, LoginAndPasswordInput = 3 };

class AlertView : public View {
public:
    UI_CLASS("UIAlertView", View)

    AlertView(std::optional<std::string> title, std::optional<std::string> message,
              std::weak_ptr<AlertViewDelegate> delegate, std::optional<std::string> cancelButtonTitle,
              std::vector<std::string> otherButtonTitles = {});

    const std::optional<std::string>& title() const { return title_; }
    void setTitle(std::optional<std::string> t) { title_ = std::move(t); }
    const std::optional<std::string>& message() const { return message_; }
    void setMessage(std::optional<std::string> m) { message_ = std::move(m); }
    std::shared_ptr<AlertViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<AlertViewDelegate> d) { delegate_ = std::move(d); }

    long addButtonWithTitle(const std::string& title);
    long numberOfButtons() const { return static_cast<long>(buttons_.size()); }
    // Empty for an index out of range.
    std::optional<std::string> buttonTitleAtIndex(long index) const;
    // -1 when there is none.
    long cancelButtonIndex() const { return cancelIndex_; }
    void setCancelButtonIndex(long i) { cancelIndex_ = i; }
    long firstOtherButtonIndex() const;

    AlertViewStyle alertViewStyle() const { return style_; }
    void setAlertViewStyle(AlertViewStyle s);
    // The text fields of the input styles; nullptr for another index or style.
    // Set the style before show().
    std::shared_ptr<TextField> textFieldAtIndex(long index) const;

    void show();
    bool isVisible() const { return visible_; }
    void dismissWithClickedButtonIndex(long index, bool animated);
    // A user's press: false (and nothing happens) when the alert is not shown
    // or the index is out of range.
    bool pressButtonAtIndex(long index);
    bool pressButtonWithTitle(const std::string& title);

    // Every alert shown since the toolkit was reset, in order, and those still on screen.
    static std::vector<std::shared_ptr<AlertView>> shownAlerts();
    static std::vector<std::shared_ptr<AlertView>> visibleAlerts();

private:
    void finish(long index, bool clicked);

    std::optional<std::string> title_, message_;
    std::weak_ptr<AlertViewDelegate> delegate_;
    std::vector<std::string> buttons_;
    long cancelIndex_ = -1;
    AlertViewStyle style_ = AlertViewStyle::Default;
    std::vector<std::shared_ptr<TextField>> fields_;
    std::shared_ptr<Window> host_;  // while an alert with fields is shown
    bool visible_ = false;
};

}  // namespace ui
