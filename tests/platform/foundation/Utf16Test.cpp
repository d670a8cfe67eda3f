/*
 * Checks fnd::utf16, which measures, slices, searches, trims and case-maps UTF-8 strings in UTF-16
 * code units, the units that Range locations and lengths count. Invalid input never fails: a bad
 * UTF-8 byte, a truncated sequence or a lone surrogate each becomes U+FFFD. The composed-sequence
 * queries treat emoji sequences, flags, keycaps, skin tones and combining marks as single ranges.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/Utf16.h"

namespace u = fnd::utf16;
using fnd::NotFound;
using fnd::Range;

namespace {

// Built from code points so that each sequence is unambiguous in the source.
const std::string kGrin = "\U0001F600";                                                       // 😀, a surrogate pair
// Four surrogate pairs joined by three zero-width joiners: 4 × 2 + 3 = 11 units.
const std::string kFamily = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";     // 👨‍👩‍👧‍👦
// Two regional indicators, each a surrogate pair, make 4 units.
const std::string kFlag = "\U0001F1E8\U0001F1F3";                                             // 🇨🇳
// A digit, a variation selector and a combining keycap make 3 units, all in the Basic Multilingual
// Plane.
const std::string kKeycap = "1\uFE0F\u20E3";                                                  // 1️⃣
// A surrogate pair for the hand and another for the skin-tone modifier make 4 units.
const std::string kThumbDark = "\U0001F44D\U0001F3FF";                                        // 👍🏿
const std::string kEAcute = "e\u0301";                                                        // e + combining acute

TEST(Utf16Length, CountsUnitsNotBytesOrCharacters) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t units;
    };
    const Case cases[] = {
        {"empty", "", 0},
        {"ascii", "abc", 3},
        {"chinese", "你好", 2},
        {"a and emoji", "a" + kGrin, 3},
        {"family", kFamily, 11},
        {"flag", kFlag, 4},
        {"keycap", kKeycap, 3},
        {"skin tone", kThumbDark, 4},
        {"combining", kEAcute, 2},
        {"invalid byte becomes one replacement", std::string("a\xff") + "b", 3},
    };
    // Chinese characters count one unit each although UTF-8 uses three bytes for each. The invalid
    // 0xFF byte counts as one replacement unit.
    for (const auto& c : cases) EXPECT_EQ(u::length(c.text), c.units) << c.name;
}

TEST(Utf16Substring, RangesClampAndSplitPairs) {
    const std::string text = "我" + kGrin + "ab" + kFlag;  // units: 我 0, 😀 1-2, a 3, b 4, flag 5-8
    // The total is 1 + 2 + 1 + 1 + 4 = 9 units.
    ASSERT_EQ(u::length(text), 9u);
    struct Case {
        const char* name;
        Range range;
        std::string expected;
    };
    const Case cases[] = {
        {"first character", {0, 1}, "我"},
        {"whole pair", {1, 2}, kGrin},
        {"ascii inside", {3, 2}, "ab"},
        {"flag", {5, 4}, kFlag},
        {"half a pair becomes a replacement", {0, 2}, "我\uFFFD"},
        {"low half alone", {2, 2}, "\uFFFDa"},
        {"length past the end is clamped", {3, 100}, "ab" + kFlag},
        {"huge length does not overflow", {4, NotFound}, "b" + kFlag},
        {"location at the end", {9, 3}, ""},
        {"location past the end", {50, 1}, ""},
        {"empty range", {2, 0}, ""},
    };
    // A range that cuts a surrogate pair gives U+FFFD for the orphaned half, not raw bytes. Ranges
    // are clamped to the text, and a NotFound length does not make location + length wrap around.
    for (const auto& c : cases) EXPECT_EQ(u::substring(text, c.range), c.expected) << c.name;

    EXPECT_EQ(u::substringFrom(text, 3), "ab" + kFlag);
    EXPECT_EQ(u::substringFrom(text, 99), "");
    EXPECT_EQ(u::substringTo(text, 3), "我" + kGrin);
    EXPECT_EQ(u::substringTo(text, 99), text);
    // characterAtIndex returns a single unit: at 1 that is the emoji's high surrogate, and an
    // index past the end gives 0.
    EXPECT_EQ(u::characterAtIndex(text, 1), u'\xD83D');
    EXPECT_EQ(u::characterAtIndex(text, 3), u'a');
    EXPECT_EQ(u::characterAtIndex(text, 9), u'\0');
}

TEST(Utf16Composed, SequencesKeepEmojiWhole) {
    const std::string text = "a" + kFamily + kFlag + kKeycap + kThumbDark + kEAcute + "中";
    std::vector<Range> expected = {{0, 1}, {1, 11}, {12, 4}, {16, 3}, {19, 4}, {23, 2}, {25, 1}};
    // "a" is at 0, the family's 11 units run from 1 to 11, the flag from 12 to 15, the keycap from
    // 16 to 18, the thumb from 19 to 22, the accented e from 23 to 24, and "中" is at 25, for 26
    // units in all.
    EXPECT_EQ(u::composedCharacterSequences(text), expected);
    EXPECT_TRUE(u::composedCharacterSequences("").empty());

    // Every index inside a sequence answers the whole sequence.
    for (const Range& r : expected)
        for (std::size_t i = r.location; i < r.end(); ++i)
            EXPECT_EQ(u::rangeOfComposedCharacterSequenceAtIndex(text, i), r) << "index " << i;
    // Index 26 equals the length, so no sequence contains it.
    EXPECT_EQ(u::rangeOfComposedCharacterSequenceAtIndex(text, 26), (Range{NotFound, 0}));

    // Deleting the last composed sequence, as a backspace does, leaves no broken half.
    Range last = u::rangeOfComposedCharacterSequenceAtIndex("hi" + kFamily, u::length("hi" + kFamily) - 1);
    // The last unit of the 13-unit string is index 12, and its sequence starts at 2, so cutting
    // there removes the whole family.
    EXPECT_EQ(u::substringTo("hi" + kFamily, last.location), "hi");
}

TEST(Utf16Search, FindsUnitRanges) {
    const std::string text = kGrin + "[微笑]x[微笑]";
    // The emoji takes units 0–1, so the first bracket is found at 2 with length 4; only the first
    // occurrence is reported.
    EXPECT_EQ(u::rangeOfString(text, "[微笑]"), (Range{2, 4}));
    EXPECT_EQ(u::rangeOfString(text, "x"), (Range{6, 1}));
    EXPECT_EQ(u::rangeOfString(text, "y"), (Range{NotFound, 0}));
    // An empty needle, like an empty haystack, reports NotFound.
    EXPECT_EQ(u::rangeOfString(text, ""), (Range{NotFound, 0}));
    EXPECT_EQ(u::rangeOfString("", "a"), (Range{NotFound, 0}));
}

TEST(Utf16Trim, PlatformCharacterSets) {
    struct Case {
        std::string text;
        std::string whitespace;
        std::string withNewlines;
    };
    const Case cases[] = {
        {"  a b \t", "a b", "a b"},
        {"\n a \n", "\n a \n", "a"},
        {"\t\r\n", "\r\n", ""},
        {"\u3000全角\u3000", "全角", "全角"},  // ideographic space
        {"\u00A0x\u00A0", "x", "x"},          // no-break space
        {"\u2028x\u2029", "\u2028x\u2029", "x"},
        {"   ", "", ""},
        {"", "", ""},
        {" " + kGrin + " ", kGrin, kGrin},
        {"x", "x", "x"},
    };
    // trimWhitespace strips spaces, tabs, U+3000 and U+00A0 but not line breaks or U+2028/U+2029;
    // the second form strips those as well. For "\t\r\n" the plain trim removes only the tab,
    // because the trailing newline stays and shields the "\r" before it.
    for (const auto& c : cases) {
        EXPECT_EQ(u::trimWhitespace(c.text), c.whitespace) << '[' << c.text << ']';
        EXPECT_EQ(u::trimWhitespaceAndNewlines(c.text), c.withNewlines) << '[' << c.text << ']';
    }
}

TEST(Utf16Case, RootLocale) {
    // Root-locale mapping: "İ" lowercases to "i" plus a combining dot above, and "ß" uppercases to
    // two letters, so a result can be longer than its input. Characters without case pass through
    // unchanged.
    EXPECT_EQ(u::lowercase("ABC Ä İ"), "abc ä i\u0307");
    EXPECT_EQ(u::uppercase("straße"), "STRASSE");
    EXPECT_EQ(u::uppercase("中" + kGrin + "a"), "中" + kGrin + "A");
    EXPECT_EQ(u::lowercase(""), "");
}

TEST(Utf16Conversion, RoundTripAndReplacement) {
    const std::string text = "Hé你" + kFamily;
    EXPECT_EQ(u::toUtf8(u::fromUtf8(text)), text);
    // A truncated three-byte sequence becomes one U+FFFD, and the next byte is still read as "a".
    EXPECT_EQ(u::fromUtf8(std::string("\xe4\xbd") + "a"), u"\uFFFDa");  // truncated sequence
    std::u16string lone = u"x";
    lone += static_cast<char16_t>(0xDC00);
    // A lone low surrogate has no UTF-8 form and becomes U+FFFD.
    EXPECT_EQ(u::toUtf8(lone), "x\uFFFD");
}

TEST(Utf16Conversion, AppendsCodePointsAtEachLengthBoundary) {
    struct Case {
        char32_t cp;
        std::string bytes;
    };
    const Case cases[] = {
        {U'\0', std::string(1, '\0')},
        {0x7F, "\x7f"},
        {0x80, "\u0080"},
        {0x7FF, "\u07FF"},
        {0x800, "\u0800"},
        {0xFFFF, "\uFFFF"},
        {0x10000, "\U00010000"},
        {0x1F600, kGrin},
        {0x10FFFF, "\U0010FFFF"},
    };
    // Each code point sits at the edge of a UTF-8 length of 1, 2, 3 or 4 bytes, and appending
    // after "a" shows that the existing content is kept. The NUL case builds its expectation with
    // std::string(1, '\0') because a "\0" literal would give an empty string.
    for (const auto& c : cases) {
        std::string out = "a";
        u::appendUtf8(out, c.cp);
        EXPECT_EQ(out, "a" + c.bytes) << static_cast<unsigned long>(c.cp);
    }
}

}  // namespace
