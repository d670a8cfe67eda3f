#pragma once
// Text measurement with a deterministic model, so that layouts are the same on
// every machine and tests can compute expected sizes by hand. (The running app
// may later measure with real fonts; layouts then differ only in numbers.)
//
// The model, with s the font's point size:
//   - Line height: 1.2 s. A line holding several fonts (attributed text) takes
//     the largest line height among them, and an attachment's height when taller.
//   - Advance of each user-perceived character (grapheme cluster):
//       ASCII printable (U+0020 to U+007E)            0.5 s
//       wide: CJK and other East Asian wide/fullwidth  1.0 s
//       emoji (extended pictographic, flags, U+FE0F)   1.25 s
//       attachment (U+FFFC)                            its bounds' width, else 1.0 s
//       tab                                            2.0 s
//       other control characters                       0
//       anything else (Latin-1, Greek, Cyrillic, ...)  0.6 s
//     Bold and regular fonts measure the same.
//   - Line breaks: "\n", "\r", "\r\n", U+2028 and U+2029 end a line. A trailing
//     line break adds no line.
//   - Wrapping (width > 0): lines break after a run of spaces and before or
//     after any wide, emoji or attachment character; a word longer than the line
//     is broken between characters. Spaces at the end of a wrapped line hang
//     (they do not count in its width). Every line holds at least one character.
//   - Limits: at most `maxLines` lines (0: no limit) and, when `maxHeight` > 0,
//     as many lines as fit in that height (at least one). When the text needs
//     more lines, it is cut there; with tail truncation the last kept line is
//     refilled with the rest of its paragraph up to the width and ends in
//     "\u2026" (advance 1.0 s). Head and middle truncation truncate the tail too.
//   - Size: the widest line, and the sum of the line heights. Empty text is 0 x 0.
//   - A width or height of 0 or less means no limit.
#include <string>
#include <string_view>
#include <vector>

#include "ui/AttributedString.h"
#include "ui/Font.h"
#include "ui/Geometry.h"

namespace ui {

enum class LineBreakMode { WordWrapping = 0, CharWrapping = 1, Clipping = 2, TruncatingHead = 3, TruncatingTail = 4, TruncatingMiddle = 5 };

// NSStringDrawingOptions
namespace StringDrawing {
inline constexpr long UsesLineFragmentOrigin = 1 << 0;  // multi-line; without it the text is one line
inline constexpr long UsesFontLeading = 1 << 1;
inline constexpr long TruncatesLastVisibleLine = 1 << 5;
}  // namespace StringDrawing

struct TextLayout {
    std::vector<std::string> lines;  // the text of each line as shown (with "\u2026" when truncated)
    std::vector<double> lineWidths;
    Size size;
    bool truncated = false;  // some text was not shown
};

struct TextLayoutLimits {
    double width = 0;
    long maxLines = 0;
    double maxHeight = 0;
    bool truncateTail = false;
    bool singleLine = false;  // no wrapping and no line breaks (line breaks measure 0)
};

class TextMetrics {
public:
    static double lineHeight(const Font& font);
    // The advance of one grapheme cluster.
    static double advance(std::string_view cluster, const Font& font);

    static TextLayout layout(const std::string& text, const Font& font, const TextLayoutLimits& limits);
    static TextLayout layout(const AttributedString& text, const Font& defaultFont, const TextLayoutLimits& limits);

    // One line per paragraph, no wrapping (sizeWithFont: / sizeWithAttributes:).
    static Size sizeWithFont(const std::string& text, const Font& font);
    // boundingRectWithSize:options:attributes: (origin 0, 0).
    static Rect boundingRect(const std::string& text, Size constraint, long options, const Font& font);
    static Rect boundingRect(const AttributedString& text, Size constraint, long options, const Font& defaultFont);
};

}  // namespace ui
