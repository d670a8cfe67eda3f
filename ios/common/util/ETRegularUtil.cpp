/*
 * Checks form text with ICU regular expressions, decides whether fnd::Value fields count as empty,
 * and formats money with ICU's decimal formatter for the current locale. isEmail and isMobile pass
 * fixed patterns to regular, which compiles the pattern afresh on every call. The money functions
 * first round the value through printf text, then hand that number to formatDecimal with the same
 * number of fraction digits.
 */
#include "common/util/ETRegularUtil.h"

#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "foundation/Date.h"
#include "foundation/Utf16.h"

namespace dravo {

namespace {

// printf's rounding to a fixed number of decimals, read back as a number: the
// figure shown is the one rounded once, not the raw double.
double roundedThroughText(double value, int decimals) {
    char buf[64];
    // Reading the printed digits back gives the double nearest the rounded decimal, so
    // formatDecimal, pinned to the same digit count, shows that figure instead of rounding the raw
    // value again.
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    return std::strtod(buf, nullptr);
}

std::string formatDecimal(double value, int fractionDigits) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale(fnd::Locale::currentLocale().c_str());
    std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(locale, UNUM_DECIMAL, status));
    // When ICU cannot build a formatter, the plain printf text is returned without group
    // separators.
    if (U_FAILURE(status) || !format) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*f", fractionDigits, value);
        return buf;
    }
    // Equal minimum and maximum pin the digit count: 12 with 2 digits shows "12.00", and 0 digits
    // drops the fraction.
    format->setMinimumFractionDigits(fractionDigits);
    format->setMaximumFractionDigits(fractionDigits);
    icu::UnicodeString text;
    format->format(value, text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace

bool ETRegularUtil::isEmail(const std::string& text) {
    return regular(R"(\b([a-zA-Z0-9%_.+\-]+)@([a-zA-Z0-9.\-]+?\.[a-zA-Z]{2,6})\b)", text);
}

bool ETRegularUtil::isMobile(const std::string& text) {
    return regular("^((13[0-9])|(15[0-35-9])|(18[0-9]))[0-9]{8}$", text);
}

bool ETRegularUtil::regular(const std::string& pattern, const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), 0, parseError, status));
    // A pattern that does not compile yields false instead of reporting the error.
    if (U_FAILURE(status) || !compiled) return false;
    icu::UnicodeString input = icu::UnicodeString::fromUTF8(text);
    std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(input, status));
    if (U_FAILURE(status) || !matcher) return false;
    // find looks for a match anywhere, so a pattern that must cover the whole text needs its own ^
    // and $ anchors, as isMobile's has.
    bool found = matcher->find(status);
    return U_SUCCESS(status) && found;
}

bool ETRegularUtil::isEmptyString(const fnd::Value& value) {
    if (value.isNil()) return true;
    const std::string* s = value.asString();
    return fnd::utf16::trimWhitespace(s ? *s : value.description()).empty();
}

bool ETRegularUtil::isEmptyNumberString(const fnd::Value& value) {
    if (value.isNil()) return true;
    if (const std::string* s = value.asString()) return fnd::utf16::trimWhitespace(*s).empty();
    return false;
}

std::string ETRegularUtil::isNullString(const fnd::Value& value) {
    if (isEmptyString(value)) return {};
    if (const std::string* s = value.asString()) return *s;
    return value.description();
}

bool ETRegularUtil::isEmptyArray(const fnd::Value& value) { return value.isNil() || value.count() == 0; }

bool ETRegularUtil::stringLength(const std::string& text, long max, long min) {
    long n = static_cast<long>(fnd::utf16::length(text));
    // For "abc" (n = 3): max 2 gives false; max 0 with min 4 gives false; max 5 with min 3 gives
    // true.
    if (max >= 1 && n > max) return false;
    return min <= 0 || n >= min;
}

std::string ETRegularUtil::setMoney(double value, bool isFlag) {
    // The division comes before rounding: 5000 becomes 0.5 and shows as "0.50万". In the other
    // branch, 999.6 prints as "1000".
    if (isFlag) return formatDecimal(roundedThroughText(value / 10000, 2), 2) + "万";
    return formatDecimal(roundedThroughText(value, 0), 0) + "元";
}

std::string ETRegularUtil::setAmounts(double value) { return formatDecimal(roundedThroughText(value, 2), 2); }

}  // namespace dravo
