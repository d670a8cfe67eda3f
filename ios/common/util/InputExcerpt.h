#pragma once
// How a message quotes what it was given (a line of a steps file, an argument,
// a settings key, a path): at most a short excerpt, and only as text a
// terminal shows as such. Whatever could move the cursor, recolour the
// terminal or turn the text around (control characters, bytes that are not
// UTF-8, bidirectional overrides) is written as an escape; a long input is
// cut and says how long it was, so that a message stays one short line
// however large the input.
#include <cstddef>
#include <string>
#include <string_view>

namespace dravo {

// The characters of the input an excerpt keeps at most.
inline constexpr std::size_t kInputExcerptCharacters = 64;

// The input as it is when it is short, printable and holds no space or quote;
// otherwise between double quotes, with `\"`, `\\`, `\n`, `\r`, `\t`, `\xNN`
// (a control character or a byte that is not UTF-8) and `\u{XXXX}` (an
// invisible formatting character) for what cannot show as itself, cut after
// kInputExcerptCharacters characters with "... (N bytes)" after it. An empty
// input reads `""`.
std::string inputExcerpt(std::string_view input);

}  // namespace dravo
