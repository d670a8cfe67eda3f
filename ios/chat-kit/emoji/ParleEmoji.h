#pragma once
// Emoji helpers for the face panel and the input toolbar's delete key.
#include <string>
#include <vector>

namespace dravo {

class ParleEmoji {
public:
    // The character as UTF-8 text. A value that is no Unicode scalar value
    // (negative, a surrogate, above U+10FFFF) gives U+FFFD.
    static std::string emojiWithCode(int code);
    // The 35 emoji of ParleEmojiEmoticons::allEmoticons, in that order.
    static std::vector<std::string> allEmoji();
    // Whether any composed character sequence of the text is an emoji: a
    // supplementary character in U+1D000..U+1F77F, one of the symbol ranges and
    // characters of the Basic Multilingual Plane, or a keycap sequence.
    static bool stringContainsEmoji(const std::string& text);
};

}  // namespace dravo
