/*
 * Builds named fonts, marking them bold by name suffix, and takes their line height from
 * TextMetrics.
 */
#include "ui/Font.h"

#include "ui/TextMetrics.h"

namespace ui {

Font Font::fontWithName(const std::string& name, double size) {
    // The suffix test is case-sensitive, so "Helvetica-Bold" counts as bold and "helvetica-bold"
    // does not.
    auto endsWith = [&](const std::string& suffix) {
        return name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    return Font{name, size, endsWith("Bold") || endsWith("-Semibold") || endsWith("-Bold")};
}

double Font::lineHeight() const { return TextMetrics::lineHeight(*this); }

}  // namespace ui
