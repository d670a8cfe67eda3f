/*
 * Implements the text field's editing. Text is stored as UTF-8, while the selection counts UTF-16
 * units. Every keyboard edit goes through replace(), which asks the delegate, splices the text,
 * puts the cursor after the inserted text, then sends EditingChanged and the change notification.
 * becomeFirstResponder and resignFirstResponder set editing_, which gates replace() and
 * returnKey() and decides whether a WhileEditing or UnlessEditing left view shows.
 */
#include "ui/TextField.h"

#include <algorithm>

#include "foundation/NotificationCenter.h"
#include "foundation/Utf16.h"
#include "ui/Keyboard.h"

namespace ui {

void TextField::setText(const std::string& t) {
    text_ = t;
    const std::size_t n = fnd::utf16::length(text_);
    // Text set from code puts the cursor at the end: "héllo" is 5 UTF-16 units, giving {5, 0}.
    selectedRange_ = fnd::Range{n, 0};
    setNeedsDisplay();
}

void TextField::setAttributedPlaceholder(std::optional<AttributedString> p) {
    attributedPlaceholder_ = std::move(p);
    if (attributedPlaceholder_) placeholder_ = attributedPlaceholder_->string();
    setNeedsDisplay();
}

void TextField::setSelectedRange(fnd::Range r) {
    const std::size_t n = fnd::utf16::length(text_);
    r.location = std::min(r.location, n);
    // Location is clamped first so n - location cannot underflow: with n = 3, {5, 2} becomes {3,
    // 0}.
    r.length = std::min(r.length, n - r.location);
    selectedRange_ = r;
}

void TextField::setLeftView(std::shared_ptr<View> v) {
    // The old left view leaves the view hierarchy before the new one is added.
    if (leftView_) leftView_->removeFromSuperview();
    leftView_ = std::move(v);
    if (leftView_) addSubview(leftView_);
    setNeedsLayout();
}

bool TextField::isLeftViewShown() const {
    if (!leftView_) return false;
    switch (leftViewMode_) {
        case TextFieldViewMode::Never: return false;
        case TextFieldViewMode::WhileEditing: return editing_;
        case TextFieldViewMode::UnlessEditing: return !editing_;
        case TextFieldViewMode::Always: return true;
    }
    // Reached only for a mode value outside the enum.
    return false;
}

Rect TextField::leftViewRect() const {
    if (!leftView_) return Rect::zero();
    const Size s = leftView_->bounds().size;
    return Rect(0, (bounds().height() - s.height) / 2, s.width, s.height);
}

Rect TextField::textRect() const {
    Rect r(Point{}, bounds().size);
    // Any border style except None insets the text by 7 on each side.
    const double border = borderStyle_ == TextBorderStyle::None ? 0 : 7;
    double left = border;
    // A wider left view replaces the left inset: a 30-wide view in 200-wide bounds with a Line
    // border gives x = 30 and width 200 - 30 - 7 = 163.
    if (isLeftViewShown()) left = std::max(left, leftViewRect().maxX());
    r.origin.x = left;
    r.size.width = std::max(0.0, r.size.width - left - border);
    return r;
}

void TextField::layoutSubviews() {
    if (!leftView_) return;
    leftView_->setFrame(leftViewRect());
    leftView_->setHidden(!isLeftViewShown());
}

bool TextField::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder() || !window()) return false;
    // Held as a shared pointer through the callbacks and posted as the notification's object.
    auto self = sharedSelf<TextField>();
    auto d = delegate_.lock();
    if (d && !d->textFieldShouldBeginEditing(*this)) return false;
    // Lives until the function returns, so it spans the callbacks, actions and notification below.
    Keyboard::Deferral keyboardAfterCallbacks;
    // The delegate has already been asked to begin; if Control refuses here, editing_ stays false
    // and no did-begin events go out.
    if (!Control::becomeFirstResponder()) return false;
    editing_ = true;
    setNeedsLayout();
    if (d) d->textFieldDidBeginEditing(*this);
    sendActionsForControlEvents(ControlEvents::EditingDidBegin);
    fnd::NotificationCenter::defaultCenter().post(TextFieldTextDidBeginEditingNotification, self);
    return true;
}

bool TextField::resignFirstResponder() {
    // When not first responder, it defers to Control without asking the delegate or sending end
    // events.
    if (!isFirstResponder()) return Control::resignFirstResponder();
    auto self = sharedSelf<TextField>();
    auto d = delegate_.lock();
    if (d && !d->textFieldShouldEndEditing(*this)) return false;
    Keyboard::Deferral keyboardAfterCallbacks;
    // Its result is not checked; editing ends either way.
    Control::resignFirstResponder();
    editing_ = false;
    setNeedsLayout();
    if (d) d->textFieldDidEndEditing(*this);
    sendActionsForControlEvents(ControlEvents::EditingDidEnd);
    fnd::NotificationCenter::defaultCenter().post(TextFieldTextDidEndEditingNotification, self);
    return true;
}

bool TextField::replace(fnd::Range range, const std::string& with) {
    if (!editing_) return false;
    auto self = sharedSelf<TextField>();
    // The delegate sees the range as passed, before the clamping below.
    if (auto d = delegate_.lock(); d && !d->shouldChangeCharactersInRange(*this, range, with)) return false;
    const std::u16string u = fnd::utf16::fromUtf8(text_);
    // Clamps like setSelectedRange: for "abc", {2, 5} becomes {2, 1}.
    range.location = std::min(range.location, u.size());
    range.length = std::min(range.length, u.size() - range.location);
    const std::u16string w = fnd::utf16::fromUtf8(with);
    std::u16string next = u.substr(0, range.location) + w + u.substr(range.end());
    text_ = fnd::utf16::toUtf8(next);
    // Replacing {1, 1} of "abc" with "xy" gives "axyc" and a cursor at {3, 0}.
    selectedRange_ = fnd::Range{range.location + w.size(), 0};
    setNeedsDisplay();
    sendActionsForControlEvents(ControlEvents::EditingChanged);
    fnd::NotificationCenter::defaultCenter().post(TextFieldTextDidChangeNotification, self);
    return true;
}

bool TextField::insertText(const std::string& text) { return replace(selectedRange_, text); }

bool TextField::deleteBackward() {
    if (selectedRange_.length > 0) return replace(selectedRange_, "");
    // With no selection and the cursor at the start, there is nothing to delete.
    if (selectedRange_.location == 0) return false;
    // A whole character goes, also when it takes several units.
    const auto r = fnd::utf16::rangeOfComposedCharacterSequenceAtIndex(text_, selectedRange_.location - 1);
    return replace(r, "");
}

bool TextField::returnKey() {
    if (!editing_ || !isReturnKeyEnabled()) return false;
    auto self = sharedSelf<TextField>();
    bool go = true;
    if (auto d = delegate_.lock()) go = d->textFieldShouldReturn(*this);
    if (go) sendActionsForControlEvents(ControlEvents::EditingDidEndOnExit);
    // Returns true even when the delegate declines; only the action is skipped.
    return true;
}

}  // namespace ui
