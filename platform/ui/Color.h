#pragma once
// Colours (UIColor) as RGBA components from 0 to 1.
#include <cstdint>
#include <string>

namespace ui {

struct Color {
    double red = 0, green = 0, blue = 0, alpha = 1;

    static Color colorWithRed(double r, double g, double b, double a = 1) { return {r, g, b, a}; }
    static Color colorWithWhite(double white, double a = 1) { return {white, white, white, a}; }
    // 0xRRGGBB; each byte divided by 255.
    static Color fromHex(std::uint32_t rgb, double a = 1);

    static Color blackColor() { return {0, 0, 0, 1}; }
    static Color whiteColor() { return {1, 1, 1, 1}; }
    static Color clearColor() { return {0, 0, 0, 0}; }
    static Color grayColor() { return colorWithWhite(0.5); }
    static Color lightGrayColor() { return colorWithWhite(2.0 / 3.0); }
    static Color darkGrayColor() { return colorWithWhite(1.0 / 3.0); }
    static Color redColor() { return {1, 0, 0, 1}; }
    static Color greenColor() { return {0, 1, 0, 1}; }
    static Color blueColor() { return {0, 0, 1, 1}; }
    static Color yellowColor() { return {1, 1, 0, 1}; }
    static Color orangeColor() { return {1, 0.5, 0, 1}; }

    Color colorWithAlphaComponent(double a) const { return {red, green, blue, a}; }
    // 0xRRGGBB, each component rounded to the nearest byte.
    std::uint32_t hex() const;
    std::string description() const;  // "UIDeviceRGBColorSpace r g b a"

    bool operator==(const Color&) const = default;
    bool nearlyEquals(const Color& o, double eps = 1e-6) const;
};

}  // namespace ui
