// Emoji and emotion escaping of message text: codes and emoji convert into
// each other without loss, and the emotion escape keeps every piece of text
// between the codes it replaces.
#include "FuzzTarget.h"
#include "chat-kit/emoji/ParleConvertToCommonEmoticonsHelper.h"
#include "chat-kit/emoji/ParleEmoji.h"
#include "chat-kit/emoji/ParleEmotionEscape.h"

namespace dravo::fuzz {

namespace {

bool holdsACode(const std::string& s) {
    for (const auto& row : kParleEmoticonTable)
        if (s.find(row.code) != std::string::npos) return true;
    return false;
}

bool holdsATableEmoji(const std::string& s) {
    for (const auto& row : kParleEmoticonTable)
        if (s.find(ParleEmoji::emojiWithCode(static_cast<int>(row.codePoint))) != std::string::npos) return true;
    return false;
}

// "[" + anything without brackets + "]": what the escape's pattern below finds.
std::string expectedEscape(const std::string& s) {
    std::string out;
    std::size_t i = 0;
    while (i < s.size()) {
        if (s[i] == '[') {
            std::size_t end = s.find_first_of("[]", i + 1);
            if (end != std::string::npos && s[end] == ']' && end > i + 1) {
                out += "[表情]";
                i = end + 1;
                continue;
            }
        }
        out += s[i++];
    }
    return out;
}

}  // namespace

int emojiEscape(const std::uint8_t* data, std::size_t size) {
    const std::string input(text(data, size));
    using Helper = ParleConvertToCommonEmoticonsHelper;

    const std::string coded = Helper::convertToCommonEmoticons(input);
    check(!holdsATableEmoji(coded), "every table emoji is sent as its code");
    if (!holdsACode(input)) check(Helper::convertToSystemEmoticons(fnd::Value(coded)) == input, "codes turn back into the emoji they stand for");
    const std::string shown = Helper::convertToSystemEmoticons(fnd::Value(input));
    check(!holdsACode(shown), "every code is shown as its emoji");
    if (!holdsATableEmoji(input)) check(Helper::convertToCommonEmoticons(shown) == input, "emoji turn back into the codes they came from");

    if (!isValidUtf8(input)) return 0;
    auto& escape = ParleEmotionEscape::sharedInstance();
    escape.setParleEmotionEscapePattern(std::string(R"(\[[^\[\]]+\])"));
    escape.setParleEmotionEscapeDictionary(std::nullopt);
    // Without images or a word map, every code becomes the placeholder and the
    // text around it stays as it was.
    const std::string escaped = escape.attributtedStringFromText(input).string();
    escape.setParleEmotionEscapePattern(std::nullopt);
    check(escaped == expectedEscape(input), "the text between emotion codes is kept");
    return 0;
}

}  // namespace dravo::fuzz
