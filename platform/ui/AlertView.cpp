/*
 * Runs an alert's life. Buttons and text fields are set up before show(), and show() registers the
 * alert in the shared dialog record and hosts any fields in a raised window. finish() undoes both,
 * whether a button was pressed or code dismissed the alert. The record holds the alert while it is
 * shown, and delegate calls bracket each change in a fixed order.
 */
#include "ui/AlertView.h"

#include <algorithm>

#include "ui/DialogRecord.h"
#include "ui/Window.h"

namespace ui {

namespace {
DialogRecord<AlertView>& alertRecord() { return DialogRecord<AlertView>::shared(); }
// The phone's level of alert windows, above the app's normal ones.
constexpr double kAlertWindowLevel = 2000;
}  // namespace

AlertView::AlertView(std::optional<std::string> title, std::optional<std::string> message,
                     std::weak_ptr<AlertViewDelegate> delegate, std::optional<std::string> cancelButtonTitle,
                     std::vector<std::string> otherButtonTitles)
    : title_(std::move(title)), message_(std::move(message)), delegate_(std::move(delegate)) {
    // Only a given cancel title takes index 0; without one, the other titles start at 0 and the
    // cancel index stays -1.
    if (cancelButtonTitle) {
        buttons_.push_back(*cancelButtonTitle);
        cancelIndex_ = 0;
    }
    for (auto& t : otherButtonTitles) buttons_.push_back(std::move(t));
}

long AlertView::addButtonWithTitle(const std::string& title) {
    buttons_.push_back(title);
    return static_cast<long>(buttons_.size()) - 1;
}

std::optional<std::string> AlertView::buttonTitleAtIndex(long index) const {
    if (index < 0 || index >= numberOfButtons()) return std::nullopt;
    return buttons_[static_cast<std::size_t>(index)];
}

// Returns the lowest index that is not the cancel index: with cancel at 0 and three buttons this
// gives 1, and with only a cancel button it gives -1.
long AlertView::firstOtherButtonIndex() const {
    for (long i = 0; i < numberOfButtons(); ++i)
        if (i != cancelIndex_) return i;
    return -1;
}

void AlertView::setAlertViewStyle(AlertViewStyle s) {
    style_ = s;
    // Each call rebuilds the fields, so fields fetched before a style change no longer belong to
    // the alert.
    fields_.clear();
    if (s == AlertViewStyle::Default) return;
    auto first = std::make_shared<TextField>();
    first->setSecureTextEntry(s == AlertViewStyle::SecureTextInput);
    fields_.push_back(first);
    if (s == AlertViewStyle::LoginAndPasswordInput) {
        auto second = std::make_shared<TextField>();
        second->setSecureTextEntry(true);
        fields_.push_back(second);
    }
}

std::shared_ptr<TextField> AlertView::textFieldAtIndex(long index) const {
    if (index < 0 || index >= static_cast<long>(fields_.size())) return nullptr;
    return fields_[static_cast<std::size_t>(index)];
}

void AlertView::show() {
    auto self = sharedSelf<AlertView>();
    // An alert that no shared pointer owns, or one that is already shown, is not presented;
    // willPresent runs before visible_ is set.
    if (!self || visible_) return;
    auto d = delegate_.lock();
    if (d) d->willPresentAlertView(*this);
    visible_ = true;
    if (!fields_.empty()) {
        host_ = std::make_shared<Window>();
        host_->setWindowLevel(kAlertWindowLevel);
        // The fields alone go into it: a window holding the alert that holds the window would never go.
        for (const auto& field : fields_) host_->addSubview(field);
        host_->setHidden(false);
    }
    alertRecord().didShow(self);
    if (d) d->didPresentAlertView(*this);
}

void AlertView::finish(long index, bool clicked) {
    auto self = sharedSelf<AlertView>();  // the record may hold the last reference
    // The delegate is locked afresh before each call, since an earlier callback may have released
    // it; the fields are torn down only after willDismiss.
    if (clicked)
        if (auto d = delegate_.lock()) d->clickedButtonAtIndex(*this, index);
    if (auto d = delegate_.lock()) d->willDismissWithButtonIndex(*this, index);
    if (host_) {
        for (const auto& field : fields_) {
            field->resignFirstResponder();
            field->removeFromSuperview();
        }
        host_.reset();
    }
    visible_ = false;
    alertRecord().didHide(self);
    if (auto d = delegate_.lock()) d->didDismissWithButtonIndex(*this, index);
}

void AlertView::dismissWithClickedButtonIndex(long index, bool) {
    if (!visible_) return;
    finish(index, false);
}

bool AlertView::pressButtonAtIndex(long index) {
    if (!visible_ || index < 0 || index >= numberOfButtons()) return false;
    finish(index, true);
    return true;
}

bool AlertView::pressButtonWithTitle(const std::string& title) {
    // With duplicate titles, the first match is pressed.
    auto it = std::find(buttons_.begin(), buttons_.end(), title);
    if (it == buttons_.end()) return false;
    return pressButtonAtIndex(static_cast<long>(it - buttons_.begin()));
}

std::vector<std::shared_ptr<AlertView>> AlertView::shownAlerts() { return alertRecord().shown(); }

std::vector<std::shared_ptr<AlertView>> AlertView::visibleAlerts() { return alertRecord().visible(); }

}  // namespace ui
