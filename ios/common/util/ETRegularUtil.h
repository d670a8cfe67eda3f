#pragma once
// Validation of form input and server fields, and the money texts of the
// contract and service screens. No shared state: safe on any thread.
#include <string>

#include "foundation/Value.h"

namespace dravo {

class ETRegularUtil {
public:
    // An e-mail address anywhere in the text (the pattern is not anchored).
    // Word boundaries are Unicode-aware: an address glued to Chinese text
    // without a space or punctuation has no boundary there and is not found.
    static bool isEmail(const std::string& text);
    // 11 ASCII digits: 13x, 15x other than 154, or 18x, then 8 more.
    static bool isMobile(const std::string& text);
    // True when the pattern (ICU syntax, no options) matches somewhere in the
    // text; a pattern that does not compile matches nothing.
    static bool regular(const std::string& pattern, const std::string& text);

    // Empty: nil, null, or text with nothing left once spaces and tabs are
    // trimmed from both ends. Every Unicode space separator counts as a space,
    // so the full-width space U+3000 that Chinese keyboards type is blank too;
    // line breaks are not trimmed. Any other value (a number from the server)
    // is read by its text form, so it is never empty.
    static bool isEmptyString(const fnd::Value& value);
    // Empty for nil, null and text that isEmptyString calls empty; a number is
    // never empty, nor is any other value.
    static bool isEmptyNumberString(const fnd::Value& value);
    // The text unchanged when it is not empty (a non-text value as its text
    // form), otherwise "".
    static std::string isNullString(const fnd::Value& value);
    // Nil, null, or an array or dictionary without elements; any other value
    // holds no elements either.
    static bool isEmptyArray(const fnd::Value& value);

    // The length n in UTF-16 units: false when max >= 1 and n > max, else true
    // when min <= 0 or n >= min. A bound of 0 or less is no bound.
    static bool stringLength(const std::string& text, long max, long min);

    // Money in the current locale's decimal style, with its group separators.
    // isFlag: the value in ten-thousands with 2 decimals and "万"
    // (123456 -> "12.35万"); otherwise whole yuan and "元" ("123,456元").
    static std::string setMoney(double value, bool isFlag);
    // The value with 2 decimals in the same style, no suffix.
    static std::string setAmounts(double value);
};

}  // namespace dravo
