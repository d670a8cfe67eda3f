#pragma once
// Fonts (UIFont): the system font, the bold system font or a named font, with a
// point size. Headless: a font is its description; TextMetrics measures with it.
#include <string>

namespace ui {

struct Font {
    std::string fontName = ".SFUIText";
    double pointSize = 17;
    bool bold = false;

    static constexpr const char* kSystemFontName = ".SFUIText";
    static constexpr const char* kBoldSystemFontName = ".SFUIText-Semibold";

    static Font systemFontOfSize(double size) { return Font{kSystemFontName, size, false}; }
    static Font boldSystemFontOfSize(double size) { return Font{kBoldSystemFontName, size, true}; }
    // Any name is accepted; a name ending in "Bold" or "-Semibold" measures as bold.
    static Font fontWithName(const std::string& name, double size);
    static double systemFontSize() { return 14; }
    static double labelFontSize() { return 17; }

    Font fontWithSize(double size) const { return Font{fontName, size, bold}; }
    // The height of one line in TextMetrics' model.
    double lineHeight() const;

    bool operator==(const Font&) const = default;
};

}  // namespace ui
