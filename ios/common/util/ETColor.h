#pragma once
// Colours from hexadecimal RGB, as the app's theme and server-sent colours are written.
#include <cstdint>
#include <string_view>

#include "ui/Color.h"

namespace dravo::ETColor {

// 0xRRGGBB, each byte divided by 255, with the given alpha.
ui::Color colorWithHex(std::uint32_t hex, double alpha);

// "#23c0b1", "0X23C0B1", " 23C0B1 ": white space and line breaks around the
// text are ignored, then a leading "0x" and then a leading "#". Exactly six
// characters must remain; each pair reads its leading hex digits (a pair
// without any reads 0). Anything else gives opaque black.
ui::Color colorWithHexString(std::string_view text);

}  // namespace dravo::ETColor
