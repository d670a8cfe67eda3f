#include "ui/Label.h"

#include <cmath>

namespace ui {

Label::Label() { setUserInteractionEnabled(false); setOpaque(false); }

Label::Label(const Rect& frame) : View(frame) { setUserInteractionEnabled(false); setOpaque(false); }

void Label::setText(const std::string& text) {
    text_ = text;
    attributedText_.reset();
    setNeedsDisplay();
}

void Label::setAttributedText(std::optional<AttributedString> text) {
    attributedText_ = std::move(text);
    text_ = attributedText_ ? attributedText_->string() : std::string();
    setNeedsDisplay();
}

void Label::setFont(const Font& f) {
    font_ = f;
    setNeedsDisplay();
}

void Label::setNumberOfLines(long n) {
    numberOfLines_ = n < 0 ? 0 : n;
    setNeedsDisplay();
}

void Label::setLineBreakMode(LineBreakMode m) {
    lineBreakMode_ = m;
    setNeedsDisplay();
}

TextLayout Label::layoutWithin(double width, double height) const {
    TextLayoutLimits limits;
    limits.width = width;
    limits.maxHeight = height;
    limits.maxLines = numberOfLines_;
    limits.truncateTail = lineBreakMode_ == LineBreakMode::TruncatingTail ||
                          lineBreakMode_ == LineBreakMode::TruncatingHead ||
                          lineBreakMode_ == LineBreakMode::TruncatingMiddle;
    if (attributedText_) return TextMetrics::layout(*attributedText_, font_, limits);
    return TextMetrics::layout(text_, font_, limits);
}

Size Label::sizeThatFits(Size size) const {
    TextLayout l = layoutWithin(size.width, size.height);
    return {std::ceil(l.size.width - 1e-9), std::ceil(l.size.height - 1e-9)};
}

Size Label::intrinsicContentSize() const {
    TextLayout l = layoutWithin(numberOfLines_ == 1 ? 0 : preferredMaxLayoutWidth_, 0);
    return {std::ceil(l.size.width - 1e-9), std::ceil(l.size.height - 1e-9)};
}

TextLayout Label::displayedLayout() const { return layoutWithin(bounds().size.width, bounds().size.height); }

}  // namespace ui
