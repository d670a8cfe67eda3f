#pragma once
// The HUD's round progress indicator: a pie that fills clockwise from the top,
// or (annular) a ring whose arc grows clockwise from the top.
//
// Properties may be set on any thread; the view then asks to be redrawn on the
// main queue, where drawing happens.
#include <mutex>

#include "ui/Color.h"
#include "ui/View.h"

namespace dravo {

class VxRoundProgressView : public ui::View {
public:
    UI_CLASS("VxRoundProgressView", ui::View)

    // 37 x 37 pt, clear and not opaque.
    VxRoundProgressView();

    // 0 to 1.
    double progress() const;
    void setProgress(double progress);
    ui::Color progressTintColor() const;
    void setProgressTintColor(const ui::Color& color);
    ui::Color backgroundTintColor() const;
    void setBackgroundTintColor(const ui::Color& color);
    bool isAnnular() const;
    void setAnnular(bool annular);

    void drawRect(const ui::Rect& rect) override;

private:
    void propertyDidChange();

    mutable std::mutex lock_;
    double progress_ = 0;
    ui::Color progressTintColor_ = ui::Color::colorWithWhite(1, 1);
    ui::Color backgroundTintColor_ = ui::Color::colorWithWhite(1, 0.1);
    bool annular_ = false;
};

}  // namespace dravo
