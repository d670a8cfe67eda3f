#include "ui/AttributedString.h"

#include "foundation/Utf16.h"

namespace ui {

AttributedString::AttributedString(std::string text, TextAttributes attributes) {
    if (!text.empty()) runs_.push_back(Run{std::move(text), std::move(attributes), nullptr});
}

AttributedString AttributedString::attributedStringWithAttachment(std::shared_ptr<TextAttachment> attachment) {
    AttributedString s;
    s.runs_.push_back(Run{kAttachmentCharacter, {}, std::move(attachment)});
    return s;
}

void AttributedString::append(const AttributedString& other) {
    runs_.insert(runs_.end(), other.runs_.begin(), other.runs_.end());
}

void AttributedString::addAttributes(const TextAttributes& a) {
    for (auto& r : runs_) {
        if (a.font) r.attributes.font = a.font;
        if (a.foregroundColor) r.attributes.foregroundColor = a.foregroundColor;
        if (a.backgroundColor) r.attributes.backgroundColor = a.backgroundColor;
    }
}

std::string AttributedString::string() const {
    std::string s;
    for (const auto& r : runs_) s += r.text;
    return s;
}

std::size_t AttributedString::length() const { return fnd::utf16::length(string()); }

}  // namespace ui
