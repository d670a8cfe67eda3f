#pragma once
// Styled text (NSAttributedString): runs of text with a font and colours, and
// attachments (an image with bounds) that stand in the text as U+FFFC.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/Color.h"
#include "ui/Font.h"
#include "ui/Geometry.h"

namespace ui {

class Image;

struct TextAttributes {
    std::optional<Font> font;
    std::optional<Color> foregroundColor;
    std::optional<Color> backgroundColor;
    bool operator==(const TextAttributes&) const = default;
};

struct TextAttachment {
    std::shared_ptr<Image> image;
    Rect bounds;  // zero size: the image's size, else one em square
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

private:
    std::vector<Run> runs_;
};

}  // namespace ui
