#pragma once
// Text helpers used across the app's screens: cleaning, counting, sizing and
// hashing. Lengths and positions are in UTF-16 units, as the platform's strings
// count them. Free of shared state: safe on any thread.
#include <optional>
#include <string>
#include <string_view>

#include "ui/Font.h"
#include "ui/Geometry.h"

namespace dravo::ETString {

// Only the ASCII letters and digits, in order.
std::string stringByDeletingInlegalCharacters(std::string_view text);

// 1 for each UTF-16 unit up to U+00FF, 2 for each above: a Chinese character
// counts 2, a Latin letter 1 (and a character outside the BMP, two units, 4).
unsigned ASCIILength(std::string_view text);

bool isEmpty(std::string_view text);

// Fewer than two UTF-16 units: the whole text upper-cased. Otherwise the first
// unit upper-cased and the rest unchanged; a first character outside the BMP
// (a surrogate pair) has no case of its own to change and is kept as it is.
std::string ucfirst(std::string_view text);

// The single-line size of the text in the font; zero for empty text.
ui::Size safelySizeWithFont(const std::string& text, const ui::Font& font);
// The bounding size within `size`, wrapped (line-fragment origin and font
// leading); zero for empty text.
ui::Size safelySizeWithFont(const std::string& text, const ui::Font& font, ui::Size constrainedToSize);
// As above with the caller's drawing options (ui::StringDrawing).
ui::Size safelySizeWithFont(const std::string& text, const ui::Font& font, ui::Size constrainedToSize, long options);

// The MD5 of the text's UTF-8 bytes up to the first zero byte (a C string's
// bytes, as the app has always hashed them), as 32 lower-case hex digits.
std::string md5(std::string_view text);

}  // namespace dravo::ETString

namespace dravo::MD5Addition {

// As ETString::md5, but nothing for an empty text.
std::optional<std::string> stringFromMD5(std::string_view text);

}  // namespace dravo::MD5Addition

namespace dravo::Valid {

// One or more characters, every one from U+4E00 to U+9FA5.
bool isChinese(std::string_view text);

}  // namespace dravo::Valid
