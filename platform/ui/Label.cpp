/*
 * Lays out the label's plain or attributed text with its font, line count and break mode. The last
 * few layouts are kept, keyed by width and height, so repeated size queries do not measure again.
 * Every setter that changes the result clears that cache and asks for a redraw.
 */
#include "ui/Label.h"

#include <algorithm>
#include <cmath>

namespace ui {

Label::Label() { setUserInteractionEnabled(false); setOpaque(false); }

Label::Label(const Rect& frame) : View(frame) { setUserInteractionEnabled(false); setOpaque(false); }

void Label::setText(const std::string& text) {
    text_ = text;
    attributedText_.reset();
    forgetLayouts();
    setNeedsDisplay();
}

void Label::setAttributedText(std::optional<AttributedString> text) {
    attributedText_ = std::move(text);
    text_ = attributedText_ ? attributedText_->string() : std::string();
    forgetLayouts();
    setNeedsDisplay();
}

void Label::setFont(const Font& f) {
    font_ = f;
    forgetLayouts();
    setNeedsDisplay();
}

void Label::setNumberOfLines(long n) {
    numberOfLines_ = n < 0 ? 0 : n;
    forgetLayouts();
    setNeedsDisplay();
}

void Label::setLineBreakMode(LineBreakMode m) {
    lineBreakMode_ = m;
    forgetLayouts();
    setNeedsDisplay();
}

void Label::forgetLayouts() { layouts_.clear(); }

const TextLayout& Label::layoutWithin(double width, double height) const {
    const Size key{width, height};
    for (auto it = layouts_.begin(); it != layouts_.end(); ++it) {
        if (it->first != key) continue;
        // A hit is rotated to the back, and a miss evicts the front when the list is full, so the
        // front is always the least recently used. The returned reference stays valid only until
        // the list changes again.
        if (it + 1 != layouts_.end()) std::rotate(it, it + 1, layouts_.end());
        return layouts_.back().second;
    }
    if (layouts_.size() == kKeptLayouts) layouts_.erase(layouts_.begin());
    layouts_.emplace_back(key, measure(width, height));
    return layouts_.back().second;
}

TextLayout Label::measure(double width, double height) const {
    TextLayoutLimits limits;
    limits.width = width;
    limits.maxHeight = height;
    limits.maxLines = numberOfLines_;
    // The three truncating modes all become tail truncation; every other mode leaves truncation
    // off.
    limits.truncateTail = lineBreakMode_ == LineBreakMode::TruncatingTail ||
                          lineBreakMode_ == LineBreakMode::TruncatingHead ||
                          lineBreakMode_ == LineBreakMode::TruncatingMiddle;
    if (attributedText_) return TextMetrics::layout(*attributedText_, font_, limits);
    return TextMetrics::layout(text_, font_, limits);
}

Size Label::sizeThatFits(Size size) const {
    const TextLayout& l = layoutWithin(size.width, size.height);
    // Subtracting 1e-9 keeps a width of 20.0000000001 at 20 instead of 21, while 20.3 still rounds
    // up to 21.
    return {std::ceil(l.size.width - 1e-9), std::ceil(l.size.height - 1e-9)};
}

Size Label::intrinsicContentSize() const {
    // A single-line label ignores the preferred maximum width and is measured with width 0.
    const TextLayout& l = layoutWithin(numberOfLines_ == 1 ? 0 : preferredMaxLayoutWidth_, 0);
    return {std::ceil(l.size.width - 1e-9), std::ceil(l.size.height - 1e-9)};
}

TextLayout Label::displayedLayout() const { return layoutWithin(bounds().size.width, bounds().size.height); }

}  // namespace ui
