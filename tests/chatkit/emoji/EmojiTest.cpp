/*
 * Tests the emoji helpers against a 35-row table that is written out here, apart from the code. It
 * covers conversion in both directions between emoji and bracket codes, and non-text input. It
 * also covers wire-text edge cases, and checks that each conversion gives the same result when
 * applied again. Other tests cover emojiWithCode's UTF-8 output over every Unicode scalar value,
 * the panel's emoji order, and emoji detection. The named-emoticon accessors are checked against
 * ICU character names.
 */
#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <cctype>
#include <string>
#include <vector>

#include "chat-kit/emoji/ParleConvertToCommonEmoticonsHelper.h"
#include "chat-kit/emoji/ParleEmoji.h"
#include "chat-kit/emoji/ParleEmojiEmoticons.h"
#include "chatkit/emoji/NamedEmoticons.h"
#include "foundation/Utf16.h"
#include "foundation/Value.h"

namespace dravo {
namespace {

using Helper = ParleConvertToCommonEmoticonsHelper;

// One table row pairs the emoji as shown with the bracket code sent for it.
struct Row {
    const char* emoji;
    const char* code;
};

// The wire table as peers know it, written out independently of the code.
const Row kRows[35] = {
    {"\U0001F60A", "[):]"},  {"\U0001F603", "[:D]"},  {"\U0001F609", "[;)]"},  {"\U0001F62E", "[:-o]"},
    {"\U0001F60B", "[:p]"},  {"\U0001F60E", "[(H)]"}, {"\U0001F621", "[:@]"},  {"\U0001F616", "[:s]"},
    {"\U0001F633", "[:$]"},  {"\U0001F61E", "[:(]"},  {"\U0001F62D", "[:'(]"}, {"\U0001F610", "[:|]"},
    {"\U0001F607", "[(a)]"}, {"\U0001F62C", "[8o|]"}, {"\U0001F606", "[8-|]"}, {"\U0001F631", "[+o(]"},
    {"\U0001F385", "[<o)]"}, {"\U0001F634", "[|-)]"}, {"\U0001F615", "[*-)]"}, {"\U0001F637", "[:-#]"},
    {"\U0001F62F", "[:-*]"}, {"\U0001F60F", "[^o)]"}, {"\U0001F611", "[8-)]"}, {"\U0001F496", "[(|)]"},
    {"\U0001F494", "[(u)]"}, {"\U0001F319", "[(S)]"}, {"\U0001F31F", "[(*)]"}, {"\U0001F31E", "[(#)]"},
    {"\U0001F308", "[(R)]"}, {"\U0001F61A", "[(})]"}, {"\U0001F60D", "[({)]"}, {"\U0001F48B", "[(k)]"},
    {"\U0001F339", "[(F)]"}, {"\U0001F342", "[(W)]"}, {"\U0001F44D", "[(D)]"},
};

TEST(EmojiCodes, EveryRowConvertsBothWaysInsideText) {
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.code);
        // Each emoji is placed twice among multi-byte and ASCII text. This checks that every
        // occurrence is replaced and the text around it is left alone.
        const std::string shown = std::string("我a") + row.emoji + "b" + row.emoji;
        const std::string sent = std::string("我a") + row.code + "b" + row.code;
        EXPECT_EQ(Helper::convertToCommonEmoticons(shown), sent);
        EXPECT_EQ(Helper::convertToSystemEmoticons(fnd::Value(sent)), shown);
    }
    std::string allShown, allSent;
    for (const auto& row : kRows) {
        allShown += row.emoji;
        allSent += row.code;
    }
    // All 35 codes run together with no separators, to check that neighbouring codes never merge
    // or split wrongly.
    EXPECT_EQ(Helper::convertToCommonEmoticons(allShown), allSent);
    EXPECT_EQ(Helper::convertToSystemEmoticons(fnd::Value(allSent)), allShown);
}

TEST(EmojiCodes, SystemConversionOfNothingOrANonTextIsEmpty) {
    // Only non-empty text converts: default, null, number, bool, empty string, array and
    // dictionary all give "", even when they contain a valid code.
    const fnd::Value notTexts[] = {fnd::Value(), fnd::Value::null(), fnd::Value(5), fnd::Value(true), fnd::Value(""),
                                   fnd::Value(fnd::Array{fnd::Value("[):]")}),
                                   fnd::Value(fnd::Dictionary{{"[):]", fnd::Value("[):]")}})};
    for (const auto& v : notTexts) {
        EXPECT_EQ(Helper::convertToSystemEmoticons(v), "") << v.description();
    }
    EXPECT_EQ(Helper::convertToCommonEmoticons(""), "");
}

TEST(EmojiCodes, EdgeCasesOfTheWireText) {
    struct Case {
        const char* name;
        std::string sent;
        std::string shown;
    };
    // Matching is case-sensitive and exact, so "[:S]" passes unchanged. Extra brackets around a
    // code survive: "[[:D]]" becomes "[" followed by the emoji and then "]". An unterminated "[:D"
    // is left as it is. Every case must come back unchanged through the reverse conversion.
    const Case cases[] = {
        {"two letters then a smile", "ab[):]", "ab\U0001F60A"},
        {"codes are case-sensitive", "[:S][(s)][:d]", "[:S][(s)][:d]"},
        {"an emoji outside the table passes", "\U0001F600", "\U0001F600"},
        {"a code twice in a row", "[:D][:D]", "\U0001F603\U0001F603"},
        {"a code inside more brackets", "[[:D]]", "[\U0001F603]"},
        {"half a code", "[:D", "[:D"},
        {"plain text", "hello, 世界", "hello, 世界"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Helper::convertToSystemEmoticons(fnd::Value(c.sent)), c.shown);
        EXPECT_EQ(Helper::convertToCommonEmoticons(c.shown), c.sent);
    }
}

TEST(EmojiCodes, ApplyingEitherDirectionAgainChangesNothing) {
    // The input mixes codes, table emoji, an emoji outside the table, a code inside extra brackets
    // and a half code. Both conversions must return the same result when applied again, and going
    // to system form directly or by way of codes must agree.
    const std::string mixed = "[:s]x\U0001F60Ay[(S)]\U0001F44D[[(D)]]\U0001F600[:D";
    const std::string sent = Helper::convertToCommonEmoticons(mixed);
    EXPECT_EQ(Helper::convertToCommonEmoticons(sent), sent);
    const std::string shown = Helper::convertToSystemEmoticons(fnd::Value(mixed));
    EXPECT_EQ(Helper::convertToSystemEmoticons(fnd::Value(shown)), shown);
    EXPECT_EQ(Helper::convertToSystemEmoticons(fnd::Value(sent)), shown);
}

TEST(EmojiCodes, EmojiWithCodeIsValidUtf8ForEveryCodePoint) {
    struct Case {
        int code;
        std::string text;
    };
    // The expected text grows from one to four UTF-8 bytes. Surrogates, -1 and values past
    // U+10FFFF all give the replacement character U+FFFD.
    const Case cases[] = {
        {0x41, "A"},           {0xE9, "\u00E9"},         {0x4E2D, "\u4E2D"},      {0x1F60A, kRows[0].emoji},
        {0x1D11E, "\U0001D11E"}, {0x40000, "\U00040000"}, {0x10FFFF, "\U0010FFFF"}, {0xD800, "\uFFFD"},
        {0xDFFF, "\uFFFD"},      {-1, "\uFFFD"},           {0x110000, "\uFFFD"},
    };
    for (const auto& c : cases) EXPECT_EQ(ParleEmoji::emojiWithCode(c.code), c.text) << std::hex << c.code;

    // Every scalar value: strict UTF-8 that decodes back to that one code point.
    for (UChar32 cp = 0; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        const std::string s = ParleEmoji::emojiWithCode(cp);
        UChar buffer[4];
        int32_t length = 0;
        UErrorCode status = U_ZERO_ERROR;
        u_strFromUTF8(buffer, 4, &length, s.data(), static_cast<int32_t>(s.size()), &status);
        UChar32 back = length == 1 ? buffer[0] : (length == 2 ? U16_GET_SUPPLEMENTARY(buffer[0], buffer[1]) : -1);
        // ASSERT stops at the first bad code point instead of reporting across the whole range.
        ASSERT_TRUE(U_SUCCESS(status) && back == cp && s.size() == static_cast<std::size_t>(U8_LENGTH(cp)))
            << "U+" << std::hex << cp;
    }
}

TEST(EmojiPanel, AllEmojiIsTheTableWithHeartEyesBeforeTheKiss) {
    std::vector<std::string> expected;
    for (const auto& row : kRows) expected.push_back(row.emoji);
    // The panel order is the table order with entries 29 and 30 swapped. The check that follows
    // confirms U+1F60D lands at 29.
    std::swap(expected[29], expected[30]);
    EXPECT_EQ(expected[29], "\U0001F60D");

    std::vector<std::string> all = ParleEmoji::allEmoji();
    EXPECT_EQ(all, expected);
    EXPECT_EQ(ParleEmojiEmoticons::allEmoticons(), expected);
    // Every panel emoji lies outside the BMP, so each is 2 UTF-16 units.
    for (const auto& e : all) EXPECT_EQ(fnd::utf16::length(e), 2u) << e;
    // A new array each time: changing one leaves the next untouched.
    all.clear();
    EXPECT_EQ(ParleEmoji::allEmoji().size(), 35u);
}

TEST(EmojiDetection, FindsEmojiByComposedSequence) {
    struct Case {
        const char* name;
        std::string text;
        bool emoji;
    };
    // Keycap "1" plus U+20E3 counts as emoji but a bare "1" does not. U+1F77F counts and U+1F780
    // does not, and invalid UTF-8 for a lone surrogate gives false.
    const Case cases[] = {
        {"smile", "\U0001F60A", true},
        {"keycap one", "1\u20E3", true},
        {"heart", "\u2764", true},
        {"copyright", "\u00A9", true},
        {"registered", "\u00AE", true},
        {"star", "\u2B50", true},
        {"wavy dash", "\u3030", true},
        {"circled secret", "\u3299", true},
        {"musical symbol", "\U0001D11E", true},
        {"last of the range", "\U0001F77F", true},
        {"emoji after text", "hello \U0001F44D", true},
        {"Latin letters", "hello", false},
        {"a Chinese character", "\u4E2D", false},
        {"empty", "", false},
        {"just past the range", "\U0001F780", false},
        {"a supplementary ideograph", "\U00020000", false},
        {"a lone surrogate in bad UTF-8", "\xED\xA0\xBD", false},
        {"digit without keycap", "1", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ParleEmoji::stringContainsEmoji(c.text), c.emoji) << c.name;
}

// Each accessor returns the character its name names: the name is the Unicode
// name in lower camel case, and the 76 run through the block in order, leaving
// out U+1F641 to U+1F644.
TEST(EmojiPanel, NamedEmoticonsMatchTheirUnicodeNames) {
    // Lower-cases every letter except the one after a space or hyphen, which is upper-cased, and
    // drops the separators. For example, "ABC DEF-GHI" becomes "abcDefGhi".
    auto camel = [](const std::string& unicodeName) {
        std::string out;
        bool upper = false;
        for (char c : unicodeName) {
            if (c == ' ' || c == '-') {
                upper = true;
                continue;
            }
            char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : lower;
            upper = false;
        }
        return out;
    };
    std::vector<UChar32> expected;
    // U+1F600 to U+1F64F is 80 code points, and leaving out the four excluded ones gives 76.
    for (UChar32 cp = 0x1F600; cp <= 0x1F64F; ++cp) {
        if (cp < 0x1F641 || cp > 0x1F644) expected.push_back(cp);
    }
    // ASSERT here keeps the indexed loop below within the accessor list.
    ASSERT_EQ(std::size(test::emoji::kNamedEmoticons), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& named = test::emoji::kNamedEmoticons[i];
        const std::string text = named.accessor();
        EXPECT_EQ(text, ParleEmoji::emojiWithCode(expected[i])) << named.name;
        char name[128];
        UErrorCode status = U_ZERO_ERROR;
        // The character's name is written into a 128-byte buffer, and a failed lookup stops the
        // test before the name is compared.
        u_charName(expected[i], U_UNICODE_CHAR_NAME, name, sizeof name, &status);
        ASSERT_TRUE(U_SUCCESS(status));
        EXPECT_EQ(camel(name), named.name) << "U+" << std::hex << expected[i];
    }
}

}  // namespace
}  // namespace dravo
