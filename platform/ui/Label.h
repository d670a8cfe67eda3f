#pragma once
// Labels (UILabel): text or attributed text, laid out by TextMetrics within the
// label's width, its number of lines and its height.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/AttributedString.h"
#include "ui/Font.h"
#include "ui/TextMetrics.h"
#include "ui/View.h"

namespace ui {

enum class TextAlignment { Left = 0, Center = 1, Right = 2, Justified = 3, Natural = 4 };

class Label : public View {
public:
    UI_CLASS("UILabel", View)

    Label();
    explicit Label(const Rect& frame);

    const std::string& text() const { return text_; }
    // Setting the text replaces any attributed text.
    void setText(const std::string& text);
    const std::optional<AttributedString>& attributedText() const { return attributedText_; }
    void setAttributedText(std::optional<AttributedString> text);
    Font font() const { return font_; }
    void setFont(const Font& f);
    Color textColor() const { return textColor_; }
    void setTextColor(const Color& c) { textColor_ = c; setNeedsDisplay(); }
    std::optional<Color> highlightedTextColor() const { return highlightedTextColor_; }
    void setHighlightedTextColor(std::optional<Color> c) { highlightedTextColor_ = c; }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a) { alignment_ = a; setNeedsDisplay(); }
    long numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(long n);
    LineBreakMode lineBreakMode() const { return lineBreakMode_; }
    void setLineBreakMode(LineBreakMode m);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool h) { highlighted_ = h; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; }
    double preferredMaxLayoutWidth() const { return preferredMaxLayoutWidth_; }
    void setPreferredMaxLayoutWidth(double w) { preferredMaxLayoutWidth_ = w; }
    bool adjustsFontSizeToFitWidth() const { return adjustsFontSizeToFitWidth_; }
    void setAdjustsFontSizeToFitWidth(bool a) { adjustsFontSizeToFitWidth_ = a; }

    // The size the text needs within `size` (its width and height limit; 0: none)
    // and the label's number of lines, rounded up to whole points.
    Size sizeThatFits(Size size) const override;
    Size intrinsicContentSize() const override;
    // The lines as shown in the label's current bounds (truncated as the label truncates).
    TextLayout displayedLayout() const;
    std::vector<std::string> displayedLines() const { return displayedLayout().lines; }

private:
    // The text laid out within a width and height limit. Layouts are kept per
    // limit until the text or the way it is laid out changes: the constraint
    // solver and a table's height pass ask for the same limits many times, and
    // a long text costs much to lay out. (An attachment changed in place inside
    // the attributed text shows once the text is set again.)
    const TextLayout& layoutWithin(double width, double height) const;
    void forgetLayouts();
    TextLayout measure(double width, double height) const;

    static constexpr std::size_t kKeptLayouts = 4;
    mutable std::vector<std::pair<Size, TextLayout>> layouts_;  // the most recently used last

    std::string text_;
    std::optional<AttributedString> attributedText_;
    Font font_ = Font::systemFontOfSize(17);
    Color textColor_ = Color::blackColor();
    std::optional<Color> highlightedTextColor_;
    TextAlignment alignment_ = TextAlignment::Natural;
    long numberOfLines_ = 1;
    LineBreakMode lineBreakMode_ = LineBreakMode::TruncatingTail;
    bool highlighted_ = false;
    bool enabled_ = true;
    double preferredMaxLayoutWidth_ = 0;
    bool adjustsFontSizeToFitWidth_ = false;
};

}  // namespace ui
