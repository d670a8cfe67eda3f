#pragma once
// UTF-16 views of UTF-8 text, where the design counts characters, ranges and
// composed character sequences as the platform's strings do. Built on ICU.
// Invalid UTF-8 is read with U+FFFD in place of each bad sequence.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Range.h"

namespace fnd::utf16 {

std::u16string fromUtf8(std::string_view s);
std::string toUtf8(std::u16string_view s);

// Appends the UTF-8 bytes of one code point. The value is written as it comes:
// callers that read code points from outside check them first.
void appendUtf8(std::string& out, char32_t cp);

// Length in UTF-16 units ("a😀" is 3).
std::size_t length(std::string_view s);

// The text of a UTF-16 range, clamped to the string. A range that splits a
// surrogate pair keeps the half as U+FFFD.
std::string substring(std::string_view s, Range r);
std::string substringFrom(std::string_view s, std::size_t from);
std::string substringTo(std::string_view s, std::size_t to);

// The composed character sequence (grapheme cluster) that holds UTF-16 index i.
Range rangeOfComposedCharacterSequenceAtIndex(std::string_view s, std::size_t i);
// Every composed character sequence, in order.
std::vector<Range> composedCharacterSequences(std::string_view s);

// The UTF-16 unit at index i (0 when out of range).
char16_t characterAtIndex(std::string_view s, std::size_t i);

// Range of the first occurrence of needle, or {NotFound, 0}.
Range rangeOfString(std::string_view s, std::string_view needle);

// Trimming with the platform's character sets.
std::string trimWhitespace(std::string_view s);             // spaces and tabs (whitespaceCharacterSet)
std::string trimWhitespaceAndNewlines(std::string_view s);  // also line breaks

// Lower- and upper-casing of the whole string (root locale).
std::string lowercase(std::string_view s);
std::string uppercase(std::string_view s);

}  // namespace fnd::utf16
