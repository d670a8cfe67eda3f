#pragma once
// Styled text (NSAttributedString): runs of text with a font and colours, and
// attachments (an image with bounds) that stand in the text as U+FFFC.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/Color.h"
#include "ui/Font.h"
#include "foundation/Range.h"
#include "ui/Geometry.h"

namespace ui {

class Image;

struct TextAttributes {
    std::optional<Font> font;
    std::optional<Color> foregroundColor;
    std::optional<Color> backgroundColor;
    bool operator==(const TextAttributes&) const = default;
};

// An inline image (NSTextAttachment). Subclasses may size themselves by the
// line they sit in: text layout asks every attachment for its bounds with the
// line fragment proposed for it (the container's width, 0 when unlimited, and
// the line height of the attachment's font).
struct TextAttachment {
    virtual ~TextAttachment() = default;
    std::shared_ptr<Image> image;
    Rect bounds;  // zero size: the image's size, else one em square

    virtual Rect attachmentBoundsForTextContainer(const Rect& proposedLineFragment) const {
        (void)proposedLineFragment;
        return bounds;
    }
};

inline constexpr const char* kAttachmentCharacter = "\xEF\xBF\xBC";  // U+FFFC

class AttributedString {
public:
    struct Run {
        std::string text;
        TextAttributes attributes;
        std::shared_ptr<TextAttachment> attachment;  // set for an attachment run ("\uFFFC")
    };

    AttributedString() = default;
    explicit AttributedString(std::string text, TextAttributes attributes = {});
    static AttributedString attributedStringWithAttachment(std::shared_ptr<TextAttachment> attachment);

    void append(const AttributedString& other);
    // Sets attributes on the whole text (fields left empty are kept).
    void addAttributes(const TextAttributes& attributes);

    std::string string() const;
    std::size_t length() const;  // UTF-16 units
    const std::vector<Run>& runs() const { return runs_; }
    bool empty() const { return runs_.empty(); }

    // --- Editing (NSMutableAttributedString). Ranges count UTF-16 units and are
    // cut to the text; a range that would split an attachment or a surrogate
    // pair is widened to whole characters, so no edit corrupts the text.
    AttributedString attributedSubstringFromRange(fnd::Range range) const;
    void replaceCharactersInRange(fnd::Range range, const AttributedString& with);
    void insertAttributedString(const AttributedString& s, std::size_t index) {
        replaceCharactersInRange(fnd::Range{index, 0}, s);
    }
    void deleteCharactersInRange(fnd::Range range) { replaceCharactersInRange(range, AttributedString()); }
    // The attachments with their ranges (one unit each), in text order.
    std::vector<std::pair<fnd::Range, std::shared_ptr<TextAttachment>>> attachments() const;

private:
    std::vector<Run> runs_;
};

}  // namespace ui
