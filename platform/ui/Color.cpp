/*
 * Converts colours between 0-to-1 RGBA components and packed 0xRRGGBB integers, formats them as
 * text, and compares them within a tolerance.
 */
#include "ui/Color.h"

#include <cmath>
#include <sstream>

namespace ui {

Color Color::fromHex(std::uint32_t rgb, double a) {
    return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, a};
}

std::uint32_t Color::hex() const {
    // Rounds first and then clamps, so components outside 0 to 1 still give one byte each. For
    // example, 1.2 rounds to 306 and becomes 255, -0.1 becomes 0, and 0.5 gives 127.5, which
    // rounds to 128.
    auto byte = [](double v) {
        long b = std::lround(v * 255.0);
        return static_cast<std::uint32_t>(b < 0 ? 0 : (b > 255 ? 255 : b));
    };
    return (byte(red) << 16) | (byte(green) << 8) | byte(blue);
}

std::string Color::description() const {
    std::ostringstream o;
    o << "UIDeviceRGBColorSpace " << red << " " << green << " " << blue << " " << alpha;
    return o.str();
}

bool Color::nearlyEquals(const Color& o, double eps) const {
    return std::fabs(red - o.red) < eps && std::fabs(green - o.green) < eps && std::fabs(blue - o.blue) < eps &&
           std::fabs(alpha - o.alpha) < eps;
}

}  // namespace ui
