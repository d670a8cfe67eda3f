/*
 * Turns code points into UTF-8 emoji and finds emoji in text. stringContainsEmoji converts the
 * text to UTF-16 and walks its composed character sequences. Each sequence is judged by its first
 * units: a surrogate pair is decoded and range-checked, a lone unit is checked against fixed
 * symbol ranges, and a longer sequence counts when its second unit is the keycap mark.
 */
#include "chat-kit/emoji/ParleEmoji.h"

#include <algorithm>
#include <cstdint>

#include "chat-kit/emoji/ParleEmojiEmoticons.h"
#include "foundation/Utf16.h"

namespace dravo {

namespace {

bool isHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

bool isEmojiUnit(char16_t u) {
    return (u >= 0x2100 && u <= 0x27FF) || (u >= 0x2B05 && u <= 0x2B07) || (u >= 0x2934 && u <= 0x2935) ||
           (u >= 0x3297 && u <= 0x3299) || u == 0x00A9 || u == 0x00AE || u == 0x2B1B || u == 0x2B1C ||
           u == 0x2B50 || u == 0x2B55 || u == 0x303D || u == 0x3030;
}

bool isEmojiSequence(std::u16string_view seq) {
    if (seq.empty()) return false;
    char16_t first = seq[0];
    if (isHighSurrogate(first)) {
        if (seq.size() < 2 || !isLowSurrogate(seq[1])) return false;
        // For example, D83D DE00: (0x3D << 10) + 0x200 + 0x10000 = 0x1F600.
        char32_t cp = 0x10000 + ((static_cast<char32_t>(first) - 0xD800) << 10) + (static_cast<char32_t>(seq[1]) - 0xDC00);
        return cp >= 0x1D000 && cp <= 0x1F77F;
    }
    // A lone Basic Multilingual Plane unit is checked against the symbol list.
    if (seq.size() == 1) return isEmojiUnit(first);
    // For example, "1" followed by U+20E3 counts, while other multi-unit sequences do not.
    return seq[1] == 0x20E3;  // combining enclosing keycap
}

}  // namespace

std::string ParleEmoji::emojiWithCode(int code) {
    auto c = static_cast<std::uint32_t>(code);
    // Negative values, surrogates and values above U+10FFFF become U+FFFD before encoding.
    if (code < 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    std::string s;
    fnd::utf16::appendUtf8(s, c);
    return s;
}

std::vector<std::string> ParleEmoji::allEmoji() { return ParleEmojiEmoticons::allEmoticons(); }

bool ParleEmoji::stringContainsEmoji(const std::string& text) {
    const std::u16string units = fnd::utf16::fromUtf8(text);
    for (const fnd::Range& r : fnd::utf16::composedCharacterSequences(text)) {
        // Ranges past the end of the UTF-16 text stop the walk, and the next line clamps a range
        // that overhangs the end.
        if (r.location >= units.size()) break;
        std::size_t length = std::min(r.length, units.size() - r.location);
        if (isEmojiSequence(std::u16string_view(units).substr(r.location, length))) return true;
    }
    return false;
}

}  // namespace dravo
