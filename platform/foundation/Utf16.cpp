/*
 * Measures and slices UTF-8 text by UTF-16 code units. Most functions convert their input with
 * fromUtf8, work on the units, often through ICU, and convert back with toUtf8. Ill-formed input
 * becomes U+FFFD in both directions, so indices refer to the converted text rather than to the
 * input bytes. Composed character sequences come from an ICU character break iterator on the root
 * locale.
 */
#include "foundation/Utf16.h"

#include <algorithm>
#include <climits>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

namespace fnd::utf16 {

namespace {

constexpr UChar32 kReplacement = 0xFFFD;

// The end of range r within a string of `size` units, safe against overflow.
std::size_t clampedEnd(Range r, std::size_t size) {
    // Size 10 with {8, 5} gives 10, and a huge length cannot overflow location + length.
    if (r.location >= size) return size;
    return r.length > size - r.location ? size : r.location + r.length;
}

std::unique_ptr<icu::BreakIterator> characterIterator(const icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // Null on failure; callers then treat each unit as its own character.
    if (U_FAILURE(status) || !it) return nullptr;
    it->setText(text);
    return it;
}

icu::UnicodeString unicodeOf(const std::u16string& units) {
    return icu::UnicodeString(units.data(), static_cast<int32_t>(units.size()));
}

// Characters of the platform's whitespace set: tab and the space separators.
bool isWhitespace(UChar32 c) { return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR; }

// Adds LF, VT, FF, CR, NEL and the line and paragraph separators to the whitespace set.
bool isWhitespaceOrNewline(UChar32 c) {
    if (isWhitespace(c)) return true;
    if (c >= 0x0A && c <= 0x0D) return true;
    if (c == 0x85) return true;
    auto type = u_charType(c);
    return type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

// Walks whole code points from both ends, so a surrogate pair is tested as one character; the
// backward walk stops at begin, never crossing it.
template <class Pred> std::string trim(std::string_view s, Pred isSpace) {
    std::u16string units = fromUtf8(s);
    std::size_t begin = 0, end = units.size();
    while (begin < end) {
        UChar32 c;
        std::size_t next = begin;
        U16_NEXT(units.data(), next, end, c);
        if (!isSpace(c)) break;
        begin = next;
    }
    while (end > begin) {
        UChar32 c;
        std::size_t prev = end;
        U16_PREV(units.data(), begin, prev, c);
        if (!isSpace(c)) break;
        end = prev;
    }
    return toUtf8(std::u16string_view(units).substr(begin, end - begin));
}

}  // namespace

std::u16string fromUtf8(std::string_view s) {
    // Empty and oversized input give empty output, since ICU takes int32 lengths.
    if (s.empty() || s.size() > static_cast<std::size_t>(INT32_MAX / 2)) return {};
    // A UTF-8 text never needs more UTF-16 units than it has bytes.
    std::u16string out(s.size(), u'\0');
    int32_t written = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &written, s.data(),
                         static_cast<int32_t>(s.size()), kReplacement, nullptr, &status);
    if (U_FAILURE(status)) return {};
    out.resize(static_cast<std::size_t>(written));
    return out;
}

std::string toUtf8(std::u16string_view s) {
    // One UTF-16 unit needs at most three UTF-8 bytes, and a surrogate pair needs four for two
    // units.
    if (s.empty() || s.size() > static_cast<std::size_t>(INT32_MAX / 3)) return {};
    std::string out(s.size() * 3, '\0');
    int32_t written = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &written, s.data(),
                       static_cast<int32_t>(s.size()), kReplacement, nullptr, &status);
    if (U_FAILURE(status)) return {};
    out.resize(static_cast<std::size_t>(written));
    return out;
}

// U+00E9 gives 0xC3 0xA9: the top bits go to a 0xC0 lead byte and the low six to a 0x80
// continuation byte.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::size_t length(std::string_view s) {
    // "é" counts 1 and a character outside the BMP counts 2.
    return fromUtf8(s).size();
}

std::string substring(std::string_view s, Range r) {
    std::u16string units = fromUtf8(s);
    if (r.location >= units.size()) return {};
    std::size_t end = clampedEnd(r, units.size());
    // A range that splits a surrogate pair leaves a lone surrogate, which toUtf8 turns into
    // U+FFFD.
    return toUtf8(std::u16string_view(units).substr(r.location, end - r.location));
}

std::string substringFrom(std::string_view s, std::size_t from) {
    return substring(s, Range{from, NotFound});
}

std::string substringTo(std::string_view s, std::size_t to) {
    return substring(s, Range{0, to});
}

Range rangeOfComposedCharacterSequenceAtIndex(std::string_view s, std::size_t i) {
    std::u16string units = fromUtf8(s);
    // An index past the end gives {NotFound, 0}.
    if (i >= units.size()) return Range{NotFound, 0};
    icu::UnicodeString text = unicodeOf(units);
    auto it = characterIterator(text);
    if (!it) return Range{i, 1};
    // A forward walk: preceding() first moves an index inside a surrogate pair back
    // to the pair's start and would then skip the boundary just before it.
    int32_t index = static_cast<int32_t>(i);
    int32_t start = it->first();
    int32_t end = it->next();
    // "e" followed by a combining accent and "x" has boundaries 0, 2, 3; for index 1 the walk
    // stops at end 2 and returns {0, 2}.
    while (end != icu::BreakIterator::DONE && end <= index) {
        start = end;
        end = it->next();
    }
    // With no boundary after the index, the sequence runs to the end of the text.
    if (end == icu::BreakIterator::DONE) end = static_cast<int32_t>(units.size());
    return Range{static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)};
}

std::vector<Range> composedCharacterSequences(std::string_view s) {
    std::vector<Range> out;
    std::u16string units = fromUtf8(s);
    if (units.empty()) return out;
    icu::UnicodeString text = unicodeOf(units);
    auto it = characterIterator(text);
    if (!it) {
        for (std::size_t i = 0; i < units.size(); ++i) out.push_back(Range{i, 1});
        return out;
    }
    int32_t start = it->first();
    for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next())
        out.push_back(Range{static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)});
    return out;
}

char16_t characterAtIndex(std::string_view s, std::size_t i) {
    std::u16string units = fromUtf8(s);
    // An index past the end gives 0; an index inside a surrogate pair gives that half.
    return i < units.size() ? units[i] : u'\0';
}

Range rangeOfString(std::string_view s, std::string_view needle) {
    std::u16string hay = fromUtf8(s);
    std::u16string pin = fromUtf8(needle);
    // An empty needle is never found; the location and length are in UTF-16 units.
    if (pin.empty()) return Range{NotFound, 0};
    auto pos = hay.find(pin);
    if (pos == std::u16string::npos) return Range{NotFound, 0};
    return Range{pos, pin.size()};
}

std::string trimWhitespace(std::string_view s) {
    return trim(s, isWhitespace);
}

std::string trimWhitespaceAndNewlines(std::string_view s) {
    return trim(s, isWhitespaceOrNewline);
}

std::string lowercase(std::string_view s) {
    std::u16string units = fromUtf8(s);
    icu::UnicodeString text = unicodeOf(units);
    // Root-locale casing applies no language-specific rules, and the length may change: "ß"
    // uppercases to "SS".
    text.toLower(icu::Locale::getRoot());
    return toUtf8(std::u16string_view(text.getBuffer(), static_cast<std::size_t>(text.length())));
}

std::string uppercase(std::string_view s) {
    std::u16string units = fromUtf8(s);
    icu::UnicodeString text = unicodeOf(units);
    text.toUpper(icu::Locale::getRoot());
    return toUtf8(std::u16string_view(text.getBuffer(), static_cast<std::size_t>(text.length())));
}

}  // namespace fnd::utf16
