/*
 * Tests ETString's text helpers and Valid::isChinese. They cover MD5 hex digests of UTF-8 bytes, a
 * width count that counts wide units twice, upper-casing of the first unit, filtering down to
 * ASCII letters and digits, a CJK ideograph check and size measurement with a font.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/util/ETString.h"
#include "ui/Font.h"

namespace dravo {
namespace {

TEST(ETString, Md5MatchesTheRfc1321TestSuite) {
    struct Case {
        const char* text;
        const char* digest;
    };
    // Each digest is 32 lower-case hex digits. The last case hashes 中 as its three UTF-8 bytes.
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {"中", "aed1dfbc31703955e64806b799b67645"},  // over the UTF-8 bytes
    };
    for (const auto& c : cases) EXPECT_EQ(ETString::md5(c.text), c.digest) << c.text;

    // A C string's bytes: a zero byte ends the text that is hashed.
    EXPECT_EQ(ETString::md5(std::string("a\0b", 3)), ETString::md5("a"));
}

TEST(ETString, StringFromMd5IsNothingForEmptyText) {
    // md5 hashes the empty text, but stringFromMD5 gives no value for it.
    EXPECT_FALSE(MD5Addition::stringFromMD5("").has_value());
    EXPECT_EQ(MD5Addition::stringFromMD5("abc"), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(ETString, AsciiLengthCountsWideUnitsTwice) {
    struct Case {
        const char* text;
        unsigned length;
    };
    // Units up to U+00FF count one and wider units count two. 中文a is 2 + 2 + 1 = 5, café is 4,
    // U+0100 alone is 2, and the emoji's two UTF-16 units give 4.
    const Case cases[] = {
        {"", 0}, {"abc", 3}, {"中文a", 5}, {"caf\u00e9", 4}, {"\u0100", 2}, {"😀", 4}, {"律师 Li", 7},
    };
    for (const auto& c : cases) EXPECT_EQ(ETString::ASCIILength(c.text), c.length) << c.text;
}

TEST(ETString, UcfirstUpperCasesOnlyTheFirstUnit) {
    struct Case {
        const char* text;
        const char* result;
    };
    const Case cases[] = {
        {"", ""},
        {"a", "A"},
        {"abc", "Abc"},
        {"aBc", "ABc"},
        {"hello world", "Hello world"},
        {"\u00df", "SS"},    // a single unit is upper-cased whole
        {"\u00dfa", "SSa"},
        {"1ab", "1ab"},
        {"中a", "中a"},
        {"😀a", "😀a"},      // a surrogate pair stays whole
    };
    for (const auto& c : cases) EXPECT_EQ(ETString::ucfirst(c.text), c.result) << c.text;
}

TEST(ETString, DeletingIllegalCharactersKeepsAsciiLettersAndDigits) {
    // Only A to Z, a to z and 0 to 9 survive; hyphen, underscore, space, 中, é and ! are all
    // dropped. isEmpty looks only at length, so a single space is not empty.
    EXPECT_EQ(ETString::stringByDeletingInlegalCharacters("a-b_c 1中2\u00e9Z!"), "abc12Z");
    EXPECT_EQ(ETString::stringByDeletingInlegalCharacters("合同"), "");
    EXPECT_TRUE(ETString::isEmpty(""));
    EXPECT_FALSE(ETString::isEmpty(" "));
}

TEST(ETString, IsChineseWantsOnlyTheCommonIdeographBlock) {
    struct Case {
        const char* text;
        bool chinese;
    };
    // Every character must lie between U+4E00 and U+9FA5. One character outside that range, a
    // space, punctuation, a Latin letter or an empty text makes the result false.
    const Case cases[] = {
        {"中文", true}, {"\u4e00", true}, {"\u9fa5", true}, {"\u9fa6", false}, {"\u4dff", false},
        {"", false},    {"中a", false},   {"中 文", false}, {"中文。", false}, {"\U00020000", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Valid::isChinese(c.text), c.chinese) << c.text;
}

TEST(ETString, SafeSizesAreZeroForEmptyTextAndWrapWithinTheWidth) {
    ui::Font font = ui::Font::systemFontOfSize(10);  // ASCII 5 pt wide, lines 12 pt high
    EXPECT_EQ(ETString::safelySizeWithFont("", font), (ui::Size{0, 0}));
    EXPECT_EQ(ETString::safelySizeWithFont("", font, ui::Size{100, 100}), (ui::Size{0, 0}));
    // Four characters at 5 pt give a width of 20 and one 12-pt line of height.
    EXPECT_EQ(ETString::safelySizeWithFont("abcd", font), (ui::Size{20, 12}));
    // Wrapped at 10 pt: two characters a line.
    EXPECT_EQ(ETString::safelySizeWithFont("abcd", font, ui::Size{10, 1000}), (ui::Size{10, 24}));
    // Without the line-fragment option the text stays on one line.
    EXPECT_EQ(ETString::safelySizeWithFont("abcd", font, ui::Size{10, 1000}, 0).height, 12);
}

}  // namespace
}  // namespace dravo
