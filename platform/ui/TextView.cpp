/*
 * Holds the view's text as an attributed string with a cursor or selection, and keeps the scroll
 * content size in step with the measured text. Changes from code go through the setters or
 * replaceCharactersInRange, which clamp the range, put the cursor after the new text, then resize
 * and redraw without telling the delegate. Keyboard input goes through userReplace, which works
 * only after becomeFirstResponder has set editing_, asks the delegate first, then scrolls, calls
 * textViewDidChange and posts the change notification. Measurement and scrolling share layoutIn,
 * so both use the same width after insets and padding.
 */
#include "ui/TextView.h"

#include <algorithm>
#include <cmath>

#include "foundation/NotificationCenter.h"
#include "foundation/Utf16.h"
#include "ui/Keyboard.h"
#include "ui/TextMetrics.h"

namespace ui {

TextView::TextView() { setBackgroundColor(Color::whiteColor()); }

// With a frame the bounds width is known, so the content height is measured at once; empty text
// still measures one line of the font plus the insets.
TextView::TextView(const Rect& frame) : ScrollView(frame) {
    setBackgroundColor(Color::whiteColor());
    updateContentSize();
}

void TextView::setText(const std::string& text) {
    // Plain text takes the view's current font and colour, and the cursor goes to the end: "abc"
    // gives {3,0}.
    storage_ = AttributedString(text, TextAttributes{font_, textColor_, std::nullopt});
    selectedRange_ = fnd::Range{storage_.length(), 0};
    updateContentSize();
    setNeedsDisplay();
}

void TextView::setAttributedText(const AttributedString& text) {
    storage_ = text;
    selectedRange_ = fnd::Range{storage_.length(), 0};
    updateContentSize();
    setNeedsDisplay();
}

void TextView::replaceCharactersInRange(fnd::Range range, const AttributedString& with) {
    const std::size_t n = storage_.length();
    // Clamps the range into the text, so with 5 units {7,2} becomes {5,0} and {3,9} becomes {3,2}.
    range.location = std::min(range.location, n);
    range.length = std::min(range.length, n - range.location);
    storage_.replaceCharactersInRange(range, with);
    // The cursor lands just after the inserted text: replacing {1,2} in "abcde" with "XY" gives
    // "aXYde" and the cursor {3,0}.
    selectedRange_ = fnd::Range{std::min(range.location + with.length(), storage_.length()), 0};
    updateContentSize();
    setNeedsDisplay();
}

void TextView::setFont(const Font& f) {
    // font_ is kept as well as merged into the text, so later typed text takes it too.
    font_ = f;
    TextAttributes a;
    a.font = f;
    storage_.addAttributes(a);
    updateContentSize();
    setNeedsDisplay();
}

void TextView::setTextColor(const Color& c) {
    textColor_ = c;
    TextAttributes a;
    a.foregroundColor = c;
    // Colour does not change line breaking, so unlike setFont there is no content size update.
    storage_.addAttributes(a);
    setNeedsDisplay();
}

void TextView::setEditable(bool e) {
    editable_ = e;
    // Turning editing off while focused ends editing through the usual delegate calls.
    if (!e && isFirstResponder()) resignFirstResponder();
}

void TextView::setSelectedRange(fnd::Range r) {
    const std::size_t n = storage_.length();
    r.location = std::min(r.location, n);
    r.length = std::min(r.length, n - r.location);
    // An unchanged range returns early; the delegate hears of selection changes only while
    // editing.
    if (r == selectedRange_) return;
    selectedRange_ = r;
    if (auto d = delegate_.lock(); d && editing_) d->textViewDidChangeSelection(*this);
}

void TextView::setDelegate(std::weak_ptr<TextViewDelegate> d) {
    delegate_ = d;
    std::weak_ptr<ScrollViewDelegate> scroll;
    // The same object serves as the scroll delegate; an expired pointer clears the scroll delegate
    // as well.
    if (auto strong = d.lock()) scroll = std::static_pointer_cast<ScrollViewDelegate>(strong);
    ScrollView::setDelegate(scroll);
}

bool TextView::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder() || !window()) return false;
    // self keeps the view alive while delegate callbacks run.
    auto self = sharedSelf<TextView>();
    auto d = delegate_.lock();
    // The delegate is asked only for editable views; a selectable-only view becomes first
    // responder without editing.
    if (editable_ && d && !d->textViewShouldBeginEditing(*this)) return false;
    Keyboard::Deferral keyboardAfterCallbacks;
    // The base call first resigns the current responder, which may refuse.
    if (!ScrollView::becomeFirstResponder()) return false;
    if (!editable_) return true;
    editing_ = true;
    if (d) d->textViewDidBeginEditing(*this);
    fnd::NotificationCenter::defaultCenter().post(TextViewTextDidBeginEditingNotification, self);
    return true;
}

bool TextView::resignFirstResponder() {
    if (!isFirstResponder()) return ScrollView::resignFirstResponder();
    auto self = sharedSelf<TextView>();
    auto d = delegate_.lock();
    // shouldEndEditing is asked only while editing; a selectable-only view resigns without asking.
    if (editing_ && d && !d->textViewShouldEndEditing(*this)) return false;
    Keyboard::Deferral keyboardAfterCallbacks;
    ScrollView::resignFirstResponder();
    if (!editing_) return true;
    editing_ = false;
    if (d) d->textViewDidEndEditing(*this);
    fnd::NotificationCenter::defaultCenter().post(TextViewTextDidEndEditingNotification, self);
    return true;
}

bool TextView::userReplace(fnd::Range range, const std::string& with) {
    // Keys are ignored unless editing began through becomeFirstResponder.
    if (!editing_) return false;
    auto self = sharedSelf<TextView>();
    auto d = delegate_.lock();
    // The delegate sees the range as given, before replaceCharactersInRange clamps it.
    if (d && !d->shouldChangeTextInRange(*this, range, with)) return false;
    // Typed text takes the view's font and colour.
    replaceCharactersInRange(range, AttributedString(with, TextAttributes{font_, textColor_, std::nullopt}));
    // Scrolls to the new cursor, which replaceCharactersInRange has just moved.
    scrollRangeToVisible(selectedRange_);
    if (d) d->textViewDidChange(*this);
    fnd::NotificationCenter::defaultCenter().post(TextViewTextDidChangeNotification, self);
    return true;
}

bool TextView::insertText(const std::string& text) {
    // The return key is off only when enablesReturnKeyAutomatically is set and the text is empty.
    if (text == "\n" && !isReturnKeyEnabled()) return false;
    return userReplace(selectedRange_, text);
}

bool TextView::deleteBackward() {
    if (selectedRange_.length > 0) return userReplace(selectedRange_, "");
    if (selectedRange_.location == 0) return false;
    // Removes the whole composed sequence holding the unit before the cursor, so a surrogate pair
    // goes in one keystroke.
    const auto r = fnd::utf16::rangeOfComposedCharacterSequenceAtIndex(storage_.string(), selectedRange_.location - 1);
    return userReplace(r, "");
}

TextLayout TextView::layoutIn(double width, const AttributedString& text) const {
    TextLayoutLimits limits;
    // Width less both insets and padding on each side, at least 1: a 320-wide view with the
    // default 5 padding and zero side insets lays out in 310.
    limits.width = std::max(1.0, width - textContainerInset_.left - textContainerInset_.right -
                                     2 * textContainer_.lineFragmentPadding);
    limits.maxLines = textContainer_.maximumNumberOfLines;
    return TextMetrics::layout(text, font_, limits);
}

TextLayout TextView::textLayout() const { return layoutIn(bounds().width(), storage_); }

Size TextView::sizeThatFits(Size size) const {
    // A width of 0 or less means the current bounds width.
    const double width = size.width > 0 ? size.width : bounds().width();
    double h = layoutIn(width, storage_).size.height;
    // A line break at the end opens a line that the cursor stands on.
    const std::string s = storage_.string();
    // "a\n" measures two lines, since the cursor sits on the empty second line.
    if (!s.empty() && (s.back() == '\n' || s.back() == '\r')) h += font_.lineHeight();
    h = std::max(h, font_.lineHeight());
    return Size{width, h + textContainerInset_.top + textContainerInset_.bottom};
}

void TextView::updateContentSize() {
    const double w = bounds().width();
    // Width stays the bounds width, so content only ever scrolls vertically.
    setContentSize(Size{w, sizeThatFits(Size{w, 0}).height});
}

void TextView::boundsSizeDidChange(Size oldSize) {
    ScrollView::boundsSizeDidChange(oldSize);
    // Only width changes alter line breaks, so height-only changes keep the content size.
    if (oldSize.width != bounds().width()) updateContentSize();
}

void TextView::scrollRangeToVisible(fnd::Range range) {
    if (!isScrollEnabled()) return;
    const std::size_t end = std::min(range.end(), storage_.length());
    const AttributedString upTo = storage_.attributedSubstringFromRange(fnd::Range{0, end});
    // The height of the text up to the range's end, at least one line, gives the bottom of the
    // caret's line.
    double textBottom = std::max(layoutIn(bounds().width(), upTo).size.height, font_.lineHeight());
    const std::string s = upTo.string();
    if (!s.empty() && (s.back() == '\n' || s.back() == '\r')) textBottom += font_.lineHeight();
    // One line up from that bottom is the caret line's top; the rect covers that line plus the
    // bottom inset, without animation.
    const double caretTop = textContainerInset_.top + textBottom - font_.lineHeight();
    scrollRectToVisible(Rect(0, caretTop, 1, font_.lineHeight() + textContainerInset_.bottom), false);
}

}  // namespace ui
