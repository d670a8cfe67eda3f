/*
 * Checks stringWithFormat, which fills printf-style placeholders from a list of typed
 * FormatArgument values. The first table covers conversions that succeed, including positional %n$
 * indices, which may repeat. The second shows that a placeholder that cannot be filled from the
 * given arguments is copied to the output unchanged, and nothing is read past the list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/StringFormat.h"

using fnd::FormatArgument;
using fnd::stringWithFormat;

namespace {

TEST(StringFormat, FillsEachPlaceholderByType) {
    struct Case {
        const char* format;
        std::vector<FormatArgument> arguments;
        std::string expected;
    };
    // 2.25 is exact in binary, so %.1f rounds the tie to the even digit and gives 2.2. %@ prints a
    // number in its plain form. Arguments the format does not use are ignored.
    const Case cases[] = {
        {"%d分钟前", {5LL}, "5分钟前"},
        // A fractional count shows its whole part, toward zero.
        {"%d分钟前", {1.99}, "1分钟前"},
        {"%ld", {-2.5}, "-2"},
        {"%.1f小时", {3LL}, "3.0小时"},
        {"%.1f小时", {2.25}, "2.2小时"},
        {"%@ and %@", {std::string("昨天"), 12LL}, "昨天 and 12"},
        {"%@", {1.5}, "1.5"},
        {"%s!", {std::string("hi")}, "hi!"},
        {"%05d|%-4d|%+d", {42LL, 7LL, 3LL}, "00042|7   |+3"},
        {"%x %X %o %u", {255LL, 255LL, 8LL, 9LL}, "ff FF 10 9"},
        {"%lld%%", {100LL}, "100%"},
        {"%2$@ %1$@", {std::string("world"), std::string("hello")}, "hello world"},
        {"%1$d-%1$d", {3LL}, "3-3"},
        {"no placeholders", {1LL}, "no placeholders"},
        {"", {}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(stringWithFormat(c.format, c.arguments), c.expected) << c.format;
}

TEST(StringFormat, PlaceholdersThatCannotBeFilledStayAsWritten) {
    // A format is data (a bundle text): it may ask for other values than the
    // code passes, or for more of them. Nothing is read that was not given.
    struct Case {
        const char* format;
        std::vector<FormatArgument> arguments;
        std::string expected;
    };
    // Each case fails in a different way: too few arguments, a type that does not match the
    // conversion, conversions that are not supported, a * width, a positional index of 0 or past
    // the list, a width or precision that is too large, or a lone %. A huge double under %f
    // switches to exponent form.
    const Case cases[] = {
        {"%d and %d", {1LL}, "1 and %d"},
        {"%@ %@ %@", {}, "%@ %@ %@"},
        {"%d天", {std::string("three")}, "%d天"},
        {"%.2f", {std::string("x")}, "%.2f"},
        {"%n%p%c", {1LL, 2LL, 3LL}, "%n%p%c"},
        {"%*d", {5LL, 6LL}, "%*d"},
        {"%3$@", {std::string("a")}, "%3$@"},
        {"%0$@", {std::string("a")}, "%0$@"},
        {"%99999d", {1LL}, "%99999d"},
        {"%.5000f", {1.0}, "%.5000f"},
        {"100%", {1LL}, "100%"},
        {"%", {}, "%"},
        {"%d", {1e300}, "9200000000000000000"},
        {"%f", {1e300}, "1.000000e+300"},
    };
    for (const auto& c : cases) EXPECT_EQ(stringWithFormat(c.format, c.arguments), c.expected) << c.format;
}

}  // namespace
