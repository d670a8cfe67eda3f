/*
 * Checks fnd::encoding::gb18030, which turns UTF-8 text into GB18030 bytes and gives no result
 * when the input is not valid UTF-8. Each case is compared as spaced hex so that a failure shows
 * the exact bytes produced.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/StringEncoding.h"

namespace {

// Writes each byte as two uppercase hex digits, high nibble first, with one space between bytes.
// For the bytes {0x7B, 0x0A} it gives "7B 0A", and an empty Data gives "".
std::string hex(const fnd::Data& d) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (auto b : d.bytes) {
        if (!out.empty()) out += ' ';
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

TEST(Gb18030, EncodesOneTwoAndFourByteCharacters) {
    struct Case {
        const char* name;
        std::string text;
        const char* bytes;
    };
    const Case cases[] = {
        {"empty", "", ""},
        {"ascii kept", "a{b} 1", "61 7B 62 7D 20 31"},
        {"GB2312 hanzi", "中文", "D6 D0 CE C4"},
        {"full-width comma, two bytes", "\uFF0C", "A3 AC"},
        {"hanzi outside GB2312, second byte below A1", "\u4E02", "81 40"},  // 丂
        {"emoji, four bytes", "\U0001F600", "94 39 FC 36"},
        {"kana", "\u3042", "A4 A2"},
    };
    for (const auto& c : cases) {
        auto data = fnd::encoding::gb18030(c.text);
        // ASSERT ends the case before *data is dereferenced when the conversion gave nothing.
        ASSERT_TRUE(data) << c.name;
        EXPECT_EQ(hex(*data), c.bytes) << c.name;
    }
}

TEST(Gb18030, GivesNothingForTextThatIsNotUtf8) {
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"stray continuation byte", "a\x80z"},
        {"cut-off sequence at the end", "\xE4\xB8"},
        {"encoded lone high surrogate", "\xED\xA0\x80"},
        {"encoded lone low surrogate after text", "ab\xED\xB0\x80"},
        {"overlong slash", "\xC0\xAF"},
    };
    // Each case is malformed UTF-8 of a different kind, so the converter must check the input
    // rather than pass bytes through.
    for (const auto& c : cases) EXPECT_FALSE(fnd::encoding::gb18030(c.text)) << c.name;
}

}  // namespace
