/*
 * Tests ETRegularUtil's checks on server values and form text. They cover emptiness of values,
 * e-mail and mobile patterns, free regex search, length bounds counted in UTF-16 units, and money
 * texts formatted for the current locale. Table cases carry their input or a name in the failure
 * message, so a failing row identifies itself. The money tests set the process locale for each
 * case and run under the platform fixture.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/util/ETRegularUtil.h"
#include "foundation/Date.h"
#include "support/Harness.h"

namespace dravo {
namespace {

TEST(ETRegularUtil, EmptinessOfServerFieldsAndFormInput) {
    struct Case {
        const char* name;
        fnd::Value value;
        bool emptyString;
        bool emptyNumberString;
    };
    // Only spaces, tabs and the full-width space count as blank here. A text holding a line feed
    // or carriage return is not empty, and a number, even 0, is not either.
    const Case cases[] = {
        {"nil", fnd::Value(), true, true},
        {"null", fnd::Value::null(), true, true},
        {"empty text", fnd::Value(""), true, true},
        {"three spaces", fnd::Value("   "), true, true},
        {"tabs and spaces", fnd::Value("\t \t"), true, true},
        {"full-width space", fnd::Value("\u3000"), true, true},
        {"line feed only", fnd::Value("\n"), false, false},
        {"spaces around a line break", fnd::Value(" \r\n "), false, false},
        {"text with spaces around", fnd::Value("  张三 "), false, false},
        {"number zero", fnd::Value(0), false, false},
        {"number", fnd::Value(1368), false, false},
        {"text of a number", fnd::Value("0"), false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ETRegularUtil::isEmptyString(c.value), c.emptyString) << c.name;
        EXPECT_EQ(ETRegularUtil::isEmptyNumberString(c.value), c.emptyNumberString) << c.name;
    }
}

TEST(ETRegularUtil, NullStringKeepsTextUntrimmedAndBlanksTheEmpty) {
    // Non-blank text comes back unchanged, spaces kept. Blank text, null and nil give an empty
    // string, and a number gives its decimal text.
    EXPECT_EQ(ETRegularUtil::isNullString(fnd::Value(" 李 ")), " 李 ");
    EXPECT_EQ(ETRegularUtil::isNullString(fnd::Value("  ")), "");
    EXPECT_EQ(ETRegularUtil::isNullString(fnd::Value::null()), "");
    EXPECT_EQ(ETRegularUtil::isNullString(fnd::Value()), "");
    EXPECT_EQ(ETRegularUtil::isNullString(fnd::Value(42)), "42");
}

TEST(ETRegularUtil, EmptyArrayCountsElements) {
    // Arrays and dictionaries are both counted. An array holding one null still has one element,
    // so it is not empty.
    EXPECT_TRUE(ETRegularUtil::isEmptyArray(fnd::Value()));
    EXPECT_TRUE(ETRegularUtil::isEmptyArray(fnd::Value::null()));
    EXPECT_TRUE(ETRegularUtil::isEmptyArray(fnd::Value(fnd::Array{})));
    EXPECT_TRUE(ETRegularUtil::isEmptyArray(fnd::Value(fnd::Dictionary{})));
    EXPECT_FALSE(ETRegularUtil::isEmptyArray(fnd::Value(fnd::Array{fnd::Value::null()})));
    EXPECT_FALSE(ETRegularUtil::isEmptyArray(fnd::Value(fnd::Dictionary{{"cid", 7}})));
}

TEST(ETRegularUtil, EmailIsFoundAnywhereBetweenWordBoundaries) {
    struct Case {
        const char* text;
        bool isEmail;
    };
    const Case cases[] = {
        {"li@example.com", true},
        {"请发到 li.wei+law@mail.example.cn 谢谢", true},
        {"邮箱：li@example.com。", true},
        {"MIXED_case%1@Sub-Domain.Example.ORG", true},
        // Chinese letters are word characters: no boundary before the address.
        {"联系li@example.com", false},
        {"a@b.c", false},
        {"li@example.c", false},
        {"li@example.", false},
        {"li@@example.com", false},
        {"li example.com", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ETRegularUtil::isEmail(c.text), c.isEmail) << c.text;
}

TEST(ETRegularUtil, MobileNumbersAreElevenAsciiDigitsWithKnownPrefixes) {
    struct Case {
        const char* text;
        bool isMobile;
    };
    // These cases accept numbers starting 130, 139, 150, 159, 180 and 189, and refuse 154, 128 and
    // 170. The whole text must match: a leading space, ten or twelve digits, a letter or
    // full-width digits all fail.
    const Case cases[] = {
        {"13012345678", true},
        {"13912345678", true},
        {"15012345678", true},
        {"15912345678", true},
        {"18012345678", true},
        {"18912345678", true},
        {"15412345678", false},
        {"18,12345678", false},  // a comma in the third place is not a digit
        {"15,12345678", false},
        {"12812345678", false},
        {"17012345678", false},
        {"1381234567", false},
        {"138123456789", false},
        {"1381234567a", false},
        {" 13812345678", false},
        {"\uFF11\uFF13\uFF18\uFF11\uFF12\uFF13\uFF14\uFF15\uFF16\uFF17\uFF18", false},  // full-width digits
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ETRegularUtil::isMobile(c.text), c.isMobile) << c.text;
}

TEST(ETRegularUtil, RegularMatchesAnywhereAndInvalidPatternsMatchNothing) {
    // The pattern is searched for anywhere in the text, so only an anchored pattern is tied to the
    // start. A pattern that does not compile gives false.
    EXPECT_TRUE(ETRegularUtil::regular("合同", "审核合同中"));
    EXPECT_FALSE(ETRegularUtil::regular("^合同", "审核合同中"));
    EXPECT_FALSE(ETRegularUtil::regular("(", "("));
    EXPECT_FALSE(ETRegularUtil::regular("[a-", "a"));
}

TEST(ETRegularUtil, StringLengthBoundsInUtf16Units) {
    struct Case {
        const char* text;
        long max, min;
        bool ok;
    };
    // Examples: abcdef with max 0 and min 2 passes, so a max of 0 lifts the upper bound. With max
    // -1 and min 7 it fails, because 6 is below 7.
    const Case cases[] = {
        {"", 0, 0, true},
        {"任何长度的文字都可以", 0, 0, true},
        {"a", 5, 2, false},
        {"ab", 5, 2, true},
        {"abcde", 5, 2, true},
        {"abcdef", 5, 2, false},
        {"张三", 5, 2, true},
        {"😀", 5, 2, true},      // one emoji is two units
        {"😀😀😀", 5, 2, false},  // six units
        {"abcdef", 0, 2, true},
        {"abcdef", -1, 7, false},
        {"a", 5, -3, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ETRegularUtil::stringLength(c.text, c.max, c.min), c.ok)
            << c.text << " max " << c.max << " min " << c.min;
    }
}

class ETRegularUtilMoney : public dravo::test::PlatformTest {};

TEST_F(ETRegularUtilMoney, MoneyTextsFollowTheCurrentLocale) {
    struct Case {
        const char* locale;
        double value;
        bool isFlag;
        const char* text;
    };
    // With the flag the value is divided by ten thousand and shown with two decimals and 万: 123456
    // becomes 12.3456, printed 12.35, and 5 becomes 0.0005, printed 0.00. Without the flag the
    // value is rounded to a whole number, grouped and followed by 元, so 999.6 prints 1,000. de_DE
    // groups with dots and uses a decimal comma, while en_US matches zh_CN.
    const Case cases[] = {
        {"zh_CN", 123456, true, "12.35万"},
        {"zh_CN", 123456, false, "123,456元"},
        {"zh_CN", 0, true, "0.00万"},
        {"zh_CN", 0, false, "0元"},
        {"zh_CN", 5, true, "0.00万"},
        {"zh_CN", 1234567890, false, "1,234,567,890元"},
        {"zh_CN", 1234567890, true, "123,456.79万"},
        {"zh_CN", -123456, false, "-123,456元"},
        {"zh_CN", 999.6, false, "1,000元"},
        {"en_US", 123456, false, "123,456元"},
        {"de_DE", 123456, false, "123.456元"},
        {"de_DE", 123456, true, "12,35万"},
    };
    for (const auto& c : cases) {
        fnd::Locale::setCurrentLocale(c.locale);
        EXPECT_EQ(ETRegularUtil::setMoney(c.value, c.isFlag), c.text)
            << c.locale << " " << c.value << (c.isFlag ? " YES" : " NO");
    }
}

TEST_F(ETRegularUtilMoney, AmountsHaveTwoDecimalsAndGroupSeparators) {
    struct Case {
        const char* locale;
        double value;
        const char* text;
    };
    // The value always has two decimals after rounding, so 99.999 carries over to 100.00. The sign
    // is kept for -0.5, and de_DE swaps the grouping and decimal marks.
    const Case cases[] = {
        {"zh_CN", 0, "0.00"},
        {"zh_CN", 2.5, "2.50"},
        {"zh_CN", 1234567.891, "1,234,567.89"},
        {"zh_CN", 99.999, "100.00"},
        {"zh_CN", -0.5, "-0.50"},
        {"de_DE", 1234.5, "1.234,50"},
    };
    for (const auto& c : cases) {
        fnd::Locale::setCurrentLocale(c.locale);
        EXPECT_EQ(ETRegularUtil::setAmounts(c.value), c.text) << c.locale << " " << c.value;
    }
}

}  // namespace
}  // namespace dravo
