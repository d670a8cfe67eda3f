#pragma once
// Turns emotion codes in a text into inline images, or into a word for the code
// ("[word]") or "[表情]" where no image exists. Without a pattern it hands the
// text back unchanged, as attributed text.
#include <optional>
#include <string>

#include "foundation/Object.h"
#include "foundation/Value.h"
#include "ui/AttributedString.h"
#include "ui/Font.h"

namespace dravo {

class ParleEmotionEscape : public fnd::Object {
public:
    static ParleEmotionEscape& sharedInstance();

    // The class-method variants of the conversions, which answer nil.
    struct Class {
        static std::optional<ui::AttributedString> attributtedStringFromText(const std::string& text);
        static std::optional<ui::AttributedString> attStringFromTextForChatting(const std::string& text);
        static std::optional<ui::AttributedString> attStringFromTextForInputView(const std::string& text);
    };

    ui::AttributedString attributtedStringFromText(const std::string& text) const;
    // The conversion, with the font (when given) over the whole result.
    ui::AttributedString attStringFromTextForChatting(const std::string& text, const std::optional<ui::Font>& textFont) const;
    ui::AttributedString attStringFromTextForInputView(const std::string& text, const std::optional<ui::Font>& textFont) const;

    // The map file's word for a code (Documents/"EmotionTextMapList.plist", read
    // anew on every call); nothing when the file or the entry is missing.
    std::optional<std::string> getEmojiTextByKey(const std::string& key) const;
    std::optional<std::string> getEmojiImageNameByKey(const std::string& key) const;

    void setParleEmotionEscapePattern(std::optional<std::string> pattern);
    void setParleEmotionEscapeDictionary(std::optional<fnd::Dictionary> dictionary);

    std::string className() const override { return "ParleEmotionEscape"; }

private:
    std::optional<std::string> pattern_;
    std::optional<fnd::Dictionary> dictionary_;
};

}  // namespace dravo
