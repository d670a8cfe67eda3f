// What a message quotes of its input: short, and nothing a terminal would act on.
#include <gtest/gtest.h>

#include <string>

#include "common/util/InputExcerpt.h"

namespace {

TEST(InputExcerpt, ShowsShortTextAsItIsAndEscapesWhatATerminalWouldActOn) {
    struct Case {
        const char* what;
        std::string input;
        std::string shown;
    };
    const Case cases[] = {
        {"a plain word", "wait", "wait"},
        {"Chinese text", "请添加备注", "请添加备注"},
        {"an emoji", "😃", "😃"},
        {"nothing", "", "\"\""},
        {"spaces", "tap a b", "\"tap a b\""},
        {"quotes and backslashes", R"(a"b\c)", R"("a\"b\\c")"},
        {"line breaks and tabs", "a\nb\r\tc", R"("a\nb\r\tc")"},
        {"a terminal escape sequence", "\x1b[2J\x1b]0;owned\x07", R"("\x1B[2J\x1B]0;owned\x07")"},
        {"a zero byte and DEL", std::string("a\0b\x7f", 4), R"("a\x00b\x7F")"},
        {"bytes that are not UTF-8", "\xff\xfe" "ab\xc3", R"("\xFF\xFEab\xC3")"},
        {"an overlong slash", "\xc0\xaf", R"("\xC0\xAF")"},
        {"an encoded surrogate", "\xed\xa0\x80", R"("\xED\xA0\x80")"},
        {"a C1 control", "a\xc2\x9b" "31m", R"("a\u{009B}31m")"},
        {"a right-to-left override", "abc\xe2\x80\xae" "fdp.exe", R"("abc\u{202E}fdp.exe")"},
        {"a byte order mark", "\xef\xbb\xbftap", R"("\u{FEFF}tap")"},
    };
    // The case's description is streamed into the failure message, so a failing case names itself.
    for (const auto& c : cases) EXPECT_EQ(dravo::inputExcerpt(c.input), c.shown) << c.what;
}

TEST(InputExcerpt, CutsALongInputAtAWholeCharacterAndSaysHowLongItWas) {
    // The one-character-more case reports 65 bytes, so an excerpt keeps 64 characters.
    const std::size_t keep = dravo::kInputExcerptCharacters;
    struct Case {
        const char* what;
        std::string input;
        std::string shown;
    };
    // 10 * 1024 * 1024 = 10485760, the exact byte count the message must report, so the reported
    // length is that of the whole input, not of the excerpt.
    const std::string tenMegabytes(10 * 1024 * 1024, 'x');
    const Case cases[] = {
        {"exactly as long as an excerpt", std::string(keep, 'x'), std::string(keep, 'x')},
        {"one character more", std::string(keep + 1, 'x'), "\"" + std::string(keep, 'x') + "\"... (65 bytes)"},
        {"ten megabytes", tenMegabytes, "\"" + std::string(keep, 'x') + "\"... (10485760 bytes)"},
        {"three-byte characters cut whole", [&] {
             std::string s;
             // keep + 1 three-byte characters make 3 * 65 = 195 bytes. The cut counts characters,
             // not bytes, so exactly keep whole characters survive.
             for (std::size_t i = 0; i <= keep; ++i) s += "字";
             return s;
         }(),
         [&] {
             std::string s = "\"";
             for (std::size_t i = 0; i < keep; ++i) s += "字";
             return s + "\"... (" + std::to_string(3 * (keep + 1)) + " bytes)";
         }()},
        {"binary bytes past the cut", std::string(keep, 'x') + "\x1b[2J", "\"" + std::string(keep, 'x') + "\"... (68 bytes)"},
    };
    // The last case reports 64 + 4 = 68 bytes, while the escape bytes past the cut never appear in
    // the excerpt.
    for (const auto& c : cases) EXPECT_EQ(dravo::inputExcerpt(c.input), c.shown) << c.what;
}

}  // namespace
