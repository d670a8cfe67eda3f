#include "common/util/InputExcerpt.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <utility>

namespace dravo {

namespace {

// The code point starting at `at` and its length in bytes; a negative code
// point for bytes that are not well-formed UTF-8 there (overlong, a
// surrogate, past U+10FFFF, cut short), with the length of those bytes.
std::pair<UChar32, std::size_t> decodeAt(std::string_view s, std::size_t at) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(s.data() + at);
    const auto available = static_cast<int32_t>(std::min<std::size_t>(s.size() - at, U8_MAX_LENGTH));
    int32_t length = 0;
    UChar32 cp = 0;
    U8_NEXT(bytes, length, available, cp);
    return {cp, static_cast<std::size_t>(length)};
}

// Characters that show nothing yet change how the text around them reads:
// C1 controls, zero-width marks, line and paragraph separators, the
// bidirectional embeddings, overrides and isolates, and the byte order mark.
bool invisible(UChar32 cp) {
    return (cp >= 0x80 && cp <= 0x9F) || cp == 0x061C || (cp >= 0x200B && cp <= 0x200F) ||
           (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x2069) || cp == 0xFEFF ||
           (cp >= 0xFFF9 && cp <= 0xFFFB);
}

}  // namespace

std::string inputExcerpt(std::string_view input) {
    std::string body;
    bool quote = input.empty();
    std::size_t at = 0, characters = 0;
    char escape[16];
    while (at < input.size() && characters < kInputExcerptCharacters) {
        const auto [cp, length] = decodeAt(input, at);
        ++characters;
        if (cp < 0) {
            for (std::size_t i = 0; i < length; ++i) {
                std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(input[at + i]));
                body += escape;
            }
            quote = true;
            at += length;
            continue;
        }
        switch (cp) {
        case '"': body += "\\\""; quote = true; break;
        case '\\': body += "\\\\"; quote = true; break;
        case '\n': body += "\\n"; quote = true; break;
        case '\r': body += "\\r"; quote = true; break;
        case '\t': body += "\\t"; quote = true; break;
        case ' ': body += ' '; quote = true; break;
        default:
            if (cp < 0x20 || cp == 0x7F) {
                std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(cp));
                body += escape;
                quote = true;
            } else if (invisible(cp)) {
                std::snprintf(escape, sizeof escape, "\\u{%04X}", static_cast<unsigned>(cp));
                body += escape;
                quote = true;
            } else {
                body.append(input.substr(at, length));
            }
        }
        at += length;
    }
    if (at < input.size()) return "\"" + body + "\"... (" + std::to_string(input.size()) + " bytes)";
    return quote ? "\"" + body + "\"" : body;
}

}  // namespace dravo
