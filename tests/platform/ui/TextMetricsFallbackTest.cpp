// Layout when ICU cannot open its character break iterator (its rules missing
// from the data, or no memory). This binary stands in for ICU's ubrk_open:
// while `gRefuseBreakIterator` is set it fails as ICU does, otherwise it hands
// the call on to ICU's own.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unicode/ubrk.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ui/TextMetrics.h"

namespace {
std::atomic<bool> gRefuseBreakIterator{false};

#define DRAVO_FALLBACK_STR2(x) #x
#define DRAVO_FALLBACK_STR(x) DRAVO_FALLBACK_STR2(x)
}  // namespace

// ubrk_open is a macro naming this ICU version's entry point (ubrk_open_NN):
// the definition below replaces that entry point for the whole binary.
extern "C" UBreakIterator* ubrk_open(UBreakIteratorType type, const char* locale, const UChar* text, int32_t textLength,
                                     UErrorCode* status) {
    if (gRefuseBreakIterator.load()) {
        *status = U_MISSING_RESOURCE_ERROR;
        return nullptr;
    }
    using Open = UBreakIterator* (*)(UBreakIteratorType, const char*, const UChar*, int32_t, UErrorCode*);
    static const auto icu = reinterpret_cast<Open>(dlsym(RTLD_NEXT, DRAVO_FALLBACK_STR(ubrk_open)));
    if (!icu) {
        *status = U_UNSUPPORTED_ERROR;
        return nullptr;
    }
    return icu(type, locale, text, textLength, status);
}

namespace {

using ui::Font;
using ui::TextLayout;
using ui::TextLayoutLimits;
using ui::TextMetrics;

const Font kFallbackFont = Font::systemFontOfSize(10);  // ASCII 5, wide 10, emoji 12.5

// Lays `text` out on a thread of its own: each thread keeps the iterator it
// opened first, so a fresh thread is the one that tries ubrk_open now.
TextLayout layoutOnFreshThread(const std::string& text, double width, bool refuse) {
    TextLayout out;
    gRefuseBreakIterator = refuse;
    std::thread([&] {
        TextLayoutLimits limits;
        limits.width = width;
        out = TextMetrics::layout(text, kFallbackFont, limits);
    }).join();
    gRefuseBreakIterator = false;
    return out;
}

// Where every character is one code point, stepping by code point is what the
// iterator does: the fallback lays out exactly as ICU does, astral characters
// (4 bytes of UTF-8, 2 UTF-16 units) included.
TEST(TextMetricsFallback, WithoutTheBreakIteratorCodePointsLayOutAsCharacters) {
    struct Case {
        std::string text;
        double width;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"\xF0\x9F\x98\x80" "a", 6, {"\xF0\x9F\x98\x80", "a"}},
        {"a\xF0\x9F\x98\x80" "b\xF0\x9F\x98\x80", 20, {"a\xF0\x9F\x98\x80", "b\xF0\x9F\x98\x80"}},
        {"\xF0\xA0\x80\x80\xE5\xAD\x97xy", 20, {"\xF0\xA0\x80\x80\xE5\xAD\x97", "xy"}},  // CJK ext. B, then BMP
        {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 0, {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80"}},
        {"ok \xF0\x9F\x91\x8D\nnext", 100, {"ok \xF0\x9F\x91\x8D", "next"}},
    };
    for (const auto& c : cases) {
        const TextLayout fallback = layoutOnFreshThread(c.text, c.width, true);
        const TextLayout icu = layoutOnFreshThread(c.text, c.width, false);
        EXPECT_EQ(fallback.lines, c.lines) << c.text;
        EXPECT_EQ(fallback.lines, icu.lines) << c.text;
        EXPECT_EQ(fallback.lineWidths, icu.lineWidths) << c.text;
        EXPECT_EQ(fallback.size, icu.size) << c.text;
    }
}

// A cluster of several code points falls apart without the iterator, but
// nothing is lost: every byte of the text is shown once, in order.
TEST(TextMetricsFallback, ClustersOfSeveralCodePointsKeepEveryByte) {
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
    const std::string flag = "\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3";
    for (const std::string& text : {family + "a", flag + flag, "e\xCC\x81" + family}) {
        for (double width : {0.0, 6.0, 13.0}) {
            const TextLayout l = layoutOnFreshThread(text, width, true);
            std::string shown;
            for (const auto& line : l.lines) shown += line;
            EXPECT_EQ(shown, text) << "width " << width;
        }
    }
}

}  // namespace
