/*
 * Swaps emoji and bracket codes in both directions with one literal replace-all per table row, in
 * table order. The replacements are built in a fresh buffer and swapped in only when something
 * matched.
 */
#include "chat-kit/emoji/ParleConvertToCommonEmoticonsHelper.h"

#include <string_view>

#include "chat-kit/emoji/ParleEmoji.h"

namespace dravo {

namespace {

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    // An empty pattern would match everywhere, so it changes nothing.
    if (from.empty()) return;
    std::string out;
    std::size_t start = 0;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, start)) {
        // For example, "a[:D]b" with "[:D]": "a" is copied, the emoji appended, and start moves to
        // 5, after which "b" is copied.
        out.append(text, start, at - start);
        out.append(to);
        start = at + from.size();
    }
    // Since the pattern is never empty, start stays 0 only when nothing matched, and the text is
    // then left untouched.
    if (start == 0) return;
    out.append(text, start, std::string::npos);
    text.swap(out);
}

}  // namespace

std::string ParleConvertToCommonEmoticonsHelper::convertToCommonEmoticons(const std::string& text) {
    std::string result = text;
    for (const auto& row : kParleEmoticonTable) {
        replaceAll(result, ParleEmoji::emojiWithCode(static_cast<int>(row.codePoint)), row.code);
    }
    return result;
}

std::string ParleConvertToCommonEmoticonsHelper::convertToSystemEmoticons(const fnd::Value& text) {
    const std::string* s = text.asString();
    // A non-text value and an empty text both give "".
    if (!s || s->empty()) return "";
    std::string result = *s;
    for (const auto& row : kParleEmoticonTable) {
        replaceAll(result, row.code, ParleEmoji::emojiWithCode(static_cast<int>(row.codePoint)));
    }
    return result;
}

}  // namespace dravo
