/*
 * Tests ETColor. colorWithHex splits a 24-bit number into red, green and blue bytes and passes
 * alpha through. colorWithHexString trims whitespace, drops a leading 0x or 0X and then a #, and
 * reads exactly six hex digits, falling back to black for any other length.
 */
#include <gtest/gtest.h>

#include "common/util/ETColor.h"

namespace dravo {
namespace {

TEST(ETColor, HexStringsGiveTheThemeColourOrBlack) {
    const ui::Color theme = ETColor::colorWithHex(0x23C0B1, 1);
    const ui::Color black = ui::Color::blackColor();
    struct Case {
        const char* text;
        ui::Color color;
    };
    const Case cases[] = {
        {"#23c0b1", theme},
        {"0x23c0b1", theme},
        {"0X23C0B1", theme},
        {"23C0B1", theme},
        {"  #23c0b1 \n", theme},
        {"0x#23c0b1", theme},  // "0x" is removed first, then "#"
        {"23c0b", black},
        {"#23c0b", black},
        {"#23c0b1ff", black},
        {"", black},
        {"zz00b1", ui::Color::colorWithRed(0, 0, 0xB1 / 255.0)},  // a pair without hex digits reads 0
        {"1g00b1", ui::Color::colorWithRed(1 / 255.0, 0, 0xB1 / 255.0)},
    };
    for (const auto& c : cases) EXPECT_TRUE(ETColor::colorWithHexString(c.text).nearlyEquals(c.color)) << c.text;

    // 0x23C0B1 splits into 0x23, 0xC0 and 0xB1, that is 35, 192 and 177, and each is divided by
    // 255.
    EXPECT_TRUE(theme.nearlyEquals(ui::Color::colorWithRed(35 / 255.0, 192 / 255.0, 177 / 255.0, 1)));
    EXPECT_DOUBLE_EQ(ETColor::colorWithHex(0xFFFFFF, 0.4).alpha, 0.4);
    EXPECT_EQ(ETColor::colorWithHex(0x123456, 1).hex(), 0x123456u);
}

}  // namespace
}  // namespace dravo
