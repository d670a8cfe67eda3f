/*
 * Checks the conversion of Chinese text to pinyin and the tables behind it. It covers whole-text
 * conversion to upper-case syllables with ASCII folding, one-character section titles for sorting,
 * syllable lookup by GB2312 code, and invariants of the level-1 run table, the level-2 codes and
 * the per-character first-letter table. Codes are written as row times 100 plus cell, so a valid
 * cell is 1 to 94, and the code after cell 94 of a row is cell 1 of the next row. Each
 * table-driven failure names its case or code.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "chat-screens/pinyin/ParleChineseToPinyin.h"
#include "chat-screens/pinyin/ParleChineseToPinyinTables.h"

using dravo::ParleChineseToPinyin;
namespace py = dravo::pinyin;

namespace {

// True when the last two digits are a cell from 1 to 94. For example, 1601 and 1694 pass, while
// 1600 and 1695 do not.
bool isCell(int code) { return code % 100 >= 1 && code % 100 <= 94; }

// Requires a non-empty string of 'A' to 'Z' only, so an empty syllable fails.
bool upperAscii(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < 'A' || c > 'Z') return false;
    return true;
}

// Hanzi become upper-case syllables with no separators, and other characters follow each case's
// rule. Text that maps to nothing gives an empty string, and invalid UTF-8 makes the whole result
// empty. Only empty input gives no value at all.
TEST(ParleChineseToPinyin, PinyinOfText) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> pinyin;
    };
    const Case cases[] = {
        {"hanzi then ASCII letters", "中文abc", "ZHONGWENABC"},
        {"space and digit pass through", "李 1", "LI 1"},
        {"braces lowered to brackets", "a{b}", "A[B]"},
        {"backquote, bar, tilde and DEL lowered by 32", "`|~\x7F", "@\\^_"},
        {"bytes up to 0x5F unchanged", "A_[]^@!", "A_[]^@!"},
        {"full-width punctuation only", "\uFF0C\u3002\uFF01\uFF1F", ""},
        {"polyphonic character reads as GB2312 files it", "沈", "SHEN"},
        {"长 filed under CHANG", "长江", "CHANGJIANG"},
        {"level-2 character", "亍", "CHU"},
        {"last level-2 character", "\u9F44", "ZHA"},
        {"hanzi outside GB2312 adds nothing", "a丂b", "AB"},
        {"emoji adds no digits", "x\U0001F600" "1", "X1"},
        {"kana adds nothing", "\u3042\u30AB", ""},
        {"invalid UTF-8", "中\xFF", ""},
        {"lone surrogate in UTF-8 form", "a\xED\xA0\x80", ""},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ParleChineseToPinyin::pinyinFromChineseString(c.text), c.pinyin) << c.name;
}

// The title is an upper-case letter or '#', taken from the first character only. A Latin letter
// gives itself upper-cased; a hanzi from U+4E00 to U+9FA5 gives its entry in the first-letter
// table, which can differ from the syllable's initial ("沈" gives 'C' here but SHEN above).
// Anything else, including a surrogate pair, gives '#'.
TEST(ParleChineseToPinyin, SectionTitles) {
    struct Case {
        const char* name;
        std::string text;
        char title;
    };
    const Case cases[] = {
        {"capital", "Zhang", 'Z'},
        {"lower case", "zhang", 'Z'},
        {"hanzi name", "张三", 'Z'},
        {"fixed letter over the syllable", "沈", 'C'},
        {"other fixed letters", "重庆", 'Z'},
        {"digits", "123", '#'},
        {"empty", "", '#'},
        {"first of the block", "\u4E00", 'Y'},
        {"last of the block", "\u9FA5", 'Y'},
        {"just before the block", "\u4DFF", '#'},
        {"just after the block", "\u9FA6", '#'},
        {"kana", "\u3042", '#'},
        {"first unit a surrogate", "\U00020000", '#'},
        {"punctuation", "_abc", '#'},
        {"hand-given letter of a character without a reading", "\u5159", 'S'},
    };
    for (const auto& c : cases) EXPECT_EQ(ParleChineseToPinyin::sortSectionTitle(c.text), c.title) << c.name;
}

// Every code in a case's range must give its syllable. For whole runs, the codes just before and
// just after must not, which pins both ends. 4182 is checked alone because it lies inside a longer
// run.
TEST(PinyinTables, TellingSyllables) {
    struct Case {
        int first, last;
        const char* syllable;
        bool wholeRun;  // the codes around it read otherwise
    };
    const Case cases[] = {
        {1601, 1602, "A", true},    {1603, 1615, "AI", true},  {1616, 1624, "AN", true},
        {1625, 1627, "ANG", true},  {1628, 1636, "AO", true},  {1637, 1654, "BA", true},
        {5582, 5589, "ZUO", true},  {5601, 5601, "CHU", true}, {5603, 5603, "WU", true},
        {5604, 5604, "GAI", true},  {8794, 8794, "ZHA", true}, {4182, 4182, "SHEN", false},  // 沈 inside the SHEN run
    };
    for (const auto& c : cases) {
        for (int code = c.first; code <= c.last; ++code)
            EXPECT_EQ(ParleChineseToPinyin::syllableOfGbCode(code), c.syllable) << code;
        if (!c.wholeRun) continue;
        EXPECT_NE(ParleChineseToPinyin::syllableOfGbCode(c.first - 1), c.syllable) << c.first - 1;
        EXPECT_NE(ParleChineseToPinyin::syllableOfGbCode(c.last + 1), c.syllable) << c.last + 1;
    }
}

// These ranges must all give the empty string.
TEST(PinyinTables, CodesWithoutSyllable) {
    struct Case {
        const char* name;
        int first, last;
    };
    const Case cases[] = {
        {"symbol and letter rows", 101, 1600},
        {"end of row 55", 5590, 5600},
        {"after level 2", 8795, 9494},
    };
    for (const auto& c : cases)
        for (int code = c.first; code <= c.last; ++code)
            EXPECT_EQ(ParleChineseToPinyin::syllableOfGbCode(code), "") << c.name << " " << code;
}

// Level-1 runs must be in strictly rising syllable order, each a valid cell range with an
// upper-case syllable. Together they must cover kLevel1First to kLevel1Last with no gap or
// overlap.
TEST(PinyinTables, Level1RunsCoverLevel1InAlphabeticalOrder) {
    const auto& runs = py::gbCodeSyllable.level1;
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs.front().first, py::kLevel1First);
    EXPECT_EQ(runs.back().last, py::kLevel1Last);
    EXPECT_GT(runs.size(), 350u);  // about 400 syllables, one run each
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const auto& r = runs[i];
        EXPECT_TRUE(upperAscii(r.syllable)) << r.first;
        EXPECT_TRUE(isCell(r.first) && isCell(r.last) && r.first <= r.last) << r.first;
        if (i == 0) continue;
        const auto& before = runs[i - 1];
        EXPECT_LT(std::string_view(before.syllable), std::string_view(r.syllable)) << r.first;
        // The next run starts at the next code, or at cell 1 of the next row.
        const int next = before.last % 100 == 94 ? (before.last / 100 + 1) * 100 + 1 : before.last + 1;
        EXPECT_EQ(r.first, next) << r.first;
    }
}

// Non-cells such as x00 and x95 to x99 are skipped; every real cell in the level-2 range needs an
// upper-case syllable.
TEST(PinyinTables, EveryLevel2CodeHasASyllable) {
    for (int code = py::kLevel2First; code <= py::kLevel2Last; ++code) {
        if (!isCell(code)) continue;
        EXPECT_TRUE(upperAscii(ParleChineseToPinyin::syllableOfGbCode(code))) << code;
    }
}

TEST(PinyinTables, FirstLetters) {
    // One letter per code point from kHanziFirst. The fixed cases index from 0x4E00, and 0x9FA5 -
    // 0x4E00 + 1 = 20902 entries.
    ASSERT_EQ(py::hanziFirstLetter.size(), 20902u);
    for (std::size_t i = 0; i < py::hanziFirstLetter.size(); ++i) {
        const char c = py::hanziFirstLetter[i];
        // Each entry must be lower-case and never 'i', 'u' or 'v'.
        EXPECT_TRUE(c >= 'a' && c <= 'z' && c != 'i' && c != 'u' && c != 'v') << std::hex << 0x4E00 + i << " " << c;
    }
    struct Case {
        char16_t cp;
        char letter;
    };
    const Case fixed[] = {
        {0x4E00, 'y'}, {0x4E2D, 'z'}, {0x957F, 'z'}, {0x91CD, 'z'}, {0x884C, 'x'},
        {0x4E50, 'l'}, {0x66FE, 'c'}, {0x6C88, 'c'}, {0x5355, 'd'}, {0x9FA5, 'y'},
    };
    // The index is the code point minus kHanziFirst; for example, 0x4E2D gives index 45.
    for (const auto& c : fixed) EXPECT_EQ(py::hanziFirstLetter[c.cp - py::kHanziFirst], c.letter) << std::hex << static_cast<int>(c.cp);
}

}  // namespace
