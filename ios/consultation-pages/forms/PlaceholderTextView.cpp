/*
 * Lays a hint label over a text view and hides it while the view holds text. `initWithFrame`
 * builds the view, then calls `awakeFromNib`. That call subscribes to text-change notifications
 * and builds the label from whatever placeholder, colour and font were stored before it ran. After
 * that, `DidChange` toggles the label, and each setter stores its value and also updates the label
 * once the label exists.
 */
#include "consultation-pages/forms/PlaceholderTextView.h"

#include "common/util/ETColor.h"

namespace dravo {

std::shared_ptr<PlaceholderTextView> PlaceholderTextView::initWithFrame(const ui::Rect& frame) {
    auto view = std::make_shared<PlaceholderTextView>(frame);
    view->awakeFromNib();
    return view;
}

void PlaceholderTextView::awakeFromNib() {
    // A weak pointer, so the notification closure does not keep the view alive; a change posted
    // after the view is gone does nothing.
    std::weak_ptr<PlaceholderTextView> weak = sharedSelf<PlaceholderTextView>();
    observers_.add(
        fnd::NotificationCenter::defaultCenter(), ui::TextViewTextDidChangeNotification,
        [weak](const fnd::Notification& note) {
            if (auto self = weak.lock()) self->DidChange(note);
        },
        this);
    placeholderColor_ = ETColor::colorWithHex(kDefaultPlaceholderColor, 1);

    // The label stands 5 pt in from the left and 2 pt down, and is 10 pt narrower than the view,
    // leaving 5 pt on each side: a 300 pt wide view gets a 290 pt label. The width is read only
    // here, so a later resize does not reach the label.
    placeholderLabel_ = std::make_shared<ui::Label>(ui::Rect(5, 2, bounds().size.width - 10, 30));
    // A font set through `setPlaceholderFont` before this call wins; otherwise the hint uses the
    // text view's own font.
    placeholderLabel_->setFont(placeholderFont_ ? *placeholderFont_ : font());
    placeholderLabel_->setTextColor(placeholderColor_);
    placeholderLabel_->setText(placeholder_);
    addSubview(placeholderLabel_);
}

void PlaceholderTextView::DidChange(const fnd::Notification&) {
    if (placeholderLabel_) placeholderLabel_->setHidden(!text().empty());
}

void PlaceholderTextView::setPlaceholder(const std::string& placeholder) {
    if (placeholderLabel_) {
        if (placeholder.empty()) placeholderLabel_->setHidden(true);
        else placeholderLabel_->setText(placeholder);
    }
    placeholder_ = placeholder;
}

void PlaceholderTextView::setPlaceholderColor(const ui::Color& color) {
    placeholderColor_ = color;
    if (placeholderLabel_) placeholderLabel_->setTextColor(color);
}

void PlaceholderTextView::setPlaceholderFont(const ui::Font& font) {
    placeholderFont_ = font;
    if (placeholderLabel_) placeholderLabel_->setFont(font);
}

}  // namespace dravo
