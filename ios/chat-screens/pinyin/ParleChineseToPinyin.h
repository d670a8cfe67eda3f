#pragma once
// Upper-case pinyin for Chinese text and a one-letter section title for a
// name: what a contact list needs to sort names and group them by initial.
// Stateless; everything lives in two constant tables.
#include <optional>
#include <string>
#include <string_view>

namespace dravo {

class ParleChineseToPinyin {
public:
    ParleChineseToPinyin() = delete;

    // ASCII passes through (a to z and the bytes 0x60, 0x7B to 0x7F lowered by
    // 32), each GB2312 character becomes its syllable, anything else adds
    // nothing. Nothing for empty text; "" for text GB 18030 cannot encode.
    static std::optional<std::string> pinyinFromChineseString(std::string_view text);

    // 'A' to 'Z' from the first UTF-16 unit (an ASCII letter, or a hanzi from
    // U+4E00 to U+9FA5 by its first letter), else '#'.
    static char sortSectionTitle(std::string_view text);

    // The syllable of GB2312 code 100 x row + cell, "" when it has none.
    static std::string_view syllableOfGbCode(int code);
};

}  // namespace dravo
