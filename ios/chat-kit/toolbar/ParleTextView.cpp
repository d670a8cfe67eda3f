/*
 * Sets up a text view with the kit's defaults and draws a placeholder over it while its attributed
 * text is empty. Each setter that can change whether or how the placeholder shows marks the view
 * for redraw, and so does a text-change notification from this view, so typing hides the
 * placeholder on the next draw. A long placeholder is cut once, when it is set, to a per-line
 * character budget that depends on the device idiom. The same budget gives rough line counts for
 * message text.
 */
#include "chat-kit/toolbar/ParleTextView.h"

#include <algorithm>

#include "foundation/Utf16.h"
#include "media/Device.h"
#include "ui/GraphicsContext.h"
#include "ui/Label.h"
#include "ui/TextMetrics.h"

namespace dravo {

namespace {
constexpr long kPhoneCharactersPerLine = 33;
constexpr long kTabletCharactersPerLine = 109;
// A cut placeholder keeps room for its "..." and a little more.
constexpr long kPlaceHolderCut = 8;
}  // namespace

// The constructor's setFont and setTextAlignment calls go through this class's overrides, so they
// also mark the view for redraw.
ParleTextView::ParleTextView(const ui::Rect& frame) : ui::TextView(frame) {
    setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    setScrollIndicatorInsets(ui::EdgeInsets{10, 0, 10, 8});
    setContentInset(ui::EdgeInsets{0, 0, 0, 0});
    setScrollEnabled(true);
    setScrollsToTop(false);
    setUserInteractionEnabled(true);
    setFont(ui::Font::systemFontOfSize(16));
    setTextColor(ui::Color::blackColor());
    setBackgroundColor(ui::Color::whiteColor());
    setKeyboardAppearance(ui::KeyboardAppearance::Default);
    setKeyboardType(0);
    setReturnKeyType(ui::ReturnKeyType::Default);
    setTextAlignment(ui::TextAlignment::Left);
    // Filtered on this view; the set removes the observer when the view goes.
    observers_.add(
        fnd::NotificationCenter::defaultCenter(), ui::TextViewTextDidChangeNotification,
        [this](const fnd::Notification& n) { didReceiveTextDidChangeNotification(n); }, this);
}

void ParleTextView::setPlaceHolder(const std::string& placeHolder) {
    if (placeHolder == placeHolder_) return;
    const long max = maxCharactersPerLine();
    // Lengths are UTF-16 units, so an emoji counts as two. For example, on a phone a 40-unit
    // placeholder is over 33, so the cut index is 33 - 8 = 25.
    if (static_cast<long>(fnd::utf16::length(placeHolder)) > max) {
        // The cut falls before a character it would split (an emoji's two halves).
        std::size_t end = static_cast<std::size_t>(max - kPlaceHolderCut);
        // If index 25 falls inside a composed sequence, the range's location moves the cut back to
        // where that sequence starts. min keeps the cut from ever moving forward.
        end = std::min(end, fnd::utf16::rangeOfComposedCharacterSequenceAtIndex(placeHolder, end).location);
        std::string cut = fnd::utf16::substringTo(placeHolder, end);
        // Whitespace at the cut is trimmed so the "..." follows the last visible character,
        // leaving at most 28 units on a phone.
        placeHolder_ = fnd::utf16::trimWhitespaceAndNewlines(cut) + "...";
    } else {
        placeHolder_ = placeHolder;
    }
    setNeedsDisplay();
}

void ParleTextView::setPlaceHolderTextColor(const ui::Color& color) {
    if (color == placeHolderTextColor_) return;
    placeHolderTextColor_ = color;
    setNeedsDisplay();
}

long ParleTextView::numberOfLinesOfText() const { return numberOfLinesForMessage(text()); }

long ParleTextView::maxCharactersPerLine() {
    return media::Device::currentDevice().userInterfaceIdiom() == media::UserInterfaceIdiom::Phone
               ? kPhoneCharactersPerLine
               : kTabletCharactersPerLine;
}

// Integer division plus one means that, with 33 per line, 0 to 32 units give 1 line and 33 gives
// 2. Empty text still counts as one line.
long ParleTextView::numberOfLinesForMessage(const std::string& text) {
    return static_cast<long>(fnd::utf16::length(text)) / maxCharactersPerLine() + 1;
}

void ParleTextView::setText(const std::string& text) {
    ui::TextView::setText(text);
    setNeedsDisplay();
}

void ParleTextView::setAttributedText(const ui::AttributedString& text) {
    ui::TextView::setAttributedText(text);
    setNeedsDisplay();
}

void ParleTextView::setFont(const ui::Font& font) {
    ui::TextView::setFont(font);
    setNeedsDisplay();
}

void ParleTextView::setTextAlignment(ui::TextAlignment alignment) {
    ui::TextView::setTextAlignment(alignment);
    setNeedsDisplay();
}

// The observer is registered with this view as its object, so only this view's own edits arrive
// here.
void ParleTextView::didReceiveTextDidChangeNotification(const fnd::Notification&) { setNeedsDisplay(); }

void ParleTextView::drawRect(const ui::Rect& rect) {
    ui::TextView::drawRect(rect);
    // The base view draws first, so the placeholder is painted over its background. The
    // placeholder is skipped as soon as there is any text or when no placeholder is set.
    if (attributedText().length() > 0 || placeHolder_.empty()) return;
    auto* context = ui::GraphicsContext::current();
    if (!context) return;
    context->setFillColor(placeHolderTextColor_);
    // The origin is fixed at 10,7 and the size is taken from the dirty rect. The view's current
    // font and alignment are used, and tail truncation covers a placeholder still too wide for the
    // view.
    context->drawText(placeHolder_, ui::Rect(10, 7, rect.width(), rect.height()), font(), textAlignment(),
                      ui::LineBreakMode::TruncatingTail);
}

}  // namespace dravo
