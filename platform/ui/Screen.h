#pragma once
// The main screen (UIScreen): bounds in points, a scale, and the current mode's
// pixel size (none on a system that has no modes). Settable for tests; reset
// with the toolkit.
#include <optional>

#include "ui/Geometry.h"

namespace ui {

class Screen {
public:
    static Screen& mainScreen();

    Rect bounds() const { return Rect(Point{}, size_); }
    Rect applicationFrame() const { return Rect(0, 20, size_.width, size_.height - 20); }
    double scale() const { return scale_; }
    // The pixel size of the current mode; by default the bounds times the scale.
    std::optional<Size> currentModeSize() const;

    // The default is a 375 x 667 pt screen at scale 2.
    void setBoundsSize(Size size) { size_ = size; }
    void setScale(double scale) { scale_ = scale > 0 ? scale : 1; }
    // A fixed pixel size, or none for a system without screen modes.
    void setCurrentModeSize(std::optional<Size> pixels) { modeSet_ = true; mode_ = pixels; }

private:
    Size size_{375, 667};
    double scale_ = 2;
    bool modeSet_ = false;
    std::optional<Size> mode_;
};

}  // namespace ui
