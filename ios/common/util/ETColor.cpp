/*
 * Turns hexadecimal RGB into ui::Color values, each of red, green and blue scaled from 0–255 to
 * 0–1. colorWithHex masks bytes out of a packed integer. colorWithHexString normalises the text
 * (trim, upper-case, prefix removal), requires six units, and reads each pair through scanPair,
 * which uses hexDigit.
 */
#include "common/util/ETColor.h"

#include <string>

#include "foundation/Utf16.h"

namespace dravo::ETColor {

namespace {

// Returns -1 for anything not a hex digit, which is where scanPair stops reading a pair.
int hexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return -1;
}

bool isScannerSkipped(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

// A two-unit component read the way a hex scanner reads it: blanks skipped,
// then as many hex digits as there are.
unsigned scanPair(std::u16string_view pair) {
    std::size_t i = 0;
    while (i < pair.size() && isScannerSkipped(pair[i])) ++i;
    unsigned value = 0;
    for (; i < pair.size(); ++i) {
        int d = hexDigit(pair[i]);
        if (d < 0) break;
        value = value * 16 + static_cast<unsigned>(d);
    }
    return value;
}

}  // namespace

ui::Color colorWithHex(std::uint32_t hex, double alpha) {
    // Bits above the low 24 are masked off: 0x23C0B1 gives red 0x23 = 35/255, green 0xC0 = 192/255
    // and blue 0xB1 = 177/255.
    return ui::Color::colorWithRed(((hex >> 16) & 0xFF) / 255.0, ((hex >> 8) & 0xFF) / 255.0, (hex & 0xFF) / 255.0,
                                   alpha);
}

ui::Color colorWithHexString(std::string_view text) {
    std::u16string s = fnd::utf16::fromUtf8(fnd::utf16::uppercase(fnd::utf16::trimWhitespaceAndNewlines(text)));
    if (s.size() < 6) return ui::Color::blackColor();
    // Upper-casing came first, so this test also catches "0x".
    if (s.starts_with(u"0X")) s.erase(0, 2);
    if (s.starts_with(u"#")) s.erase(0, 1);
    if (s.size() != 6) return ui::Color::blackColor();
    std::u16string_view v(s);
    return ui::Color::colorWithRed(scanPair(v.substr(0, 2)) / 255.0, scanPair(v.substr(2, 2)) / 255.0,
                                   scanPair(v.substr(4, 2)) / 255.0, 1);
}

}  // namespace dravo::ETColor
