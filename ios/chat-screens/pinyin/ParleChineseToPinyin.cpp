/*
 * Turns text into upper-case pinyin by encoding it as GB 18030 and walking the bytes, looking each
 * two-byte GB2312 character up in the syllable table. It also picks a section letter for a name
 * from its first UTF-16 unit, through the first-letter table.
 */
#include "chat-screens/pinyin/ParleChineseToPinyin.h"

#include <algorithm>
#include <cstdint>

#include "chat-screens/pinyin/ParleChineseToPinyinTables.h"
#include "foundation/StringEncoding.h"
#include "foundation/Utf16.h"

namespace dravo {

namespace {

// Lower-case ASCII letters (and the few bytes after them) become capitals.
char raised(std::uint8_t b) { return static_cast<char>(b > 0x5F ? b - 32 : b); }

}  // namespace

// Level 1 is found by binary search over its runs, level 2 by direct index; codes in neither range
// give "".
std::string_view ParleChineseToPinyin::syllableOfGbCode(int code) {
    using namespace pinyin;
    const int cell = code % 100;
    // Cells run from 1 to 94, so 1600 (cell 0) or 1695 (cell 95) never reaches a table.
    if (cell < 1 || cell > 94) return {};
    if (code >= kLevel1First && code <= kLevel1Last) {
        const auto& runs = gbCodeSyllable.level1;
        // This finds the first run whose last code is at or after the code, which needs the runs
        // sorted and not overlapping. A code before that run's first code lies in a gap and has no
        // syllable.
        auto run = std::partition_point(runs.begin(), runs.end(), [code](const GbSyllableRun& r) { return r.last < code; });
        if (run != runs.end() && run->first <= code) return run->syllable;
        return {};
    }
    if (code >= kLevel2First && code <= kLevel2Last) {
        const int row = code / 100 - kLevel2First / 100;
        // From row 56 on, each row fills 94 slots: 5601 is slot 0, and 8794 is slot 31 x 94 + 93 =
        // 3007, the last of the 3008.
        return gbCodeSyllable.level2[static_cast<std::size_t>(row * 94 + cell - 1)];
    }
    return {};
}

std::optional<std::string> ParleChineseToPinyin::pinyinFromChineseString(std::string_view text) {
    if (text.empty()) return std::nullopt;
    const auto encoded = fnd::encoding::gb18030(text);
    if (!encoded) return std::string();
    const auto& bytes = encoded->bytes;
    std::string result;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::uint8_t lead = bytes[i];
        if (lead < 0x80) {
            result += raised(lead);
            ++i;
            continue;
        }
        if (lead == 0x80 || i + 1 >= bytes.size()) {  // not a lead byte, or cut short: nothing to read
            ++i;
            continue;
        }
        const std::uint8_t second = bytes[i + 1];
        // A four-byte sequence is skipped whole; if it is cut short, i passes the end and the loop
        // stops.
        if (second >= 0x30 && second <= 0x39) {  // four-byte character: never a GB2312 one
            i += 4;
            continue;
        }
        // Both bytes from 0xA1 make the code: 0xB0 0xA1 gives 16 x 100 + 1 = 1601, and a lead of
        // 0xFF gives 95xx, which no range accepts. Other two-byte characters are stepped over and
        // add nothing.
        if (lead >= 0xA1 && second >= 0xA1) result += syllableOfGbCode((lead - 0xA0) * 100 + (second - 0xA0));
        i += 2;
    }
    return result;
}

char ParleChineseToPinyin::sortSectionTitle(std::string_view text) {
    if (text.empty()) return '#';
    // A character outside the Basic Multilingual Plane gives a surrogate unit here; it matches
    // neither range and yields '#'.
    const char16_t c = fnd::utf16::characterAtIndex(text, 0);
    char letter = '#';
    if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) {
        letter = static_cast<char>(c);
    } else if (c >= pinyin::kHanziFirst && c <= pinyin::kHanziLast) {
        // The table letters are lower case. raised turns them, and lower-case ASCII, into
        // capitals, while '#' (below 0x60) passes unchanged.
        letter = pinyin::hanziFirstLetter[c - pinyin::kHanziFirst];
    }
    return raised(static_cast<std::uint8_t>(letter));
}

}  // namespace dravo
