#pragma once
// The HUD's bar progress indicator: a rounded outline filled from the left.
//
// Properties may be set on any thread; the view then asks to be redrawn on the
// main queue, where drawing happens.
#include <mutex>

#include "ui/Color.h"
#include "ui/View.h"

namespace dravo {

class VxBarProgressView : public ui::View {
public:
    UI_CLASS("VxBarProgressView", ui::View)

    // 120 x 20 pt, clear and not opaque.
    VxBarProgressView();

    // 0 to 1.
    double progress() const;
    void setProgress(double progress);
    ui::Color lineColor() const;
    void setLineColor(const ui::Color& color);
    ui::Color progressRemainingColor() const;
    void setProgressRemainingColor(const ui::Color& color);
    ui::Color progressColor() const;
    void setProgressColor(const ui::Color& color);

    void drawRect(const ui::Rect& rect) override;

private:
    void propertyDidChange();

    mutable std::mutex lock_;
    double progress_ = 0;
    ui::Color lineColor_ = ui::Color::whiteColor();
    ui::Color progressRemainingColor_ = ui::Color::clearColor();
    ui::Color progressColor_ = ui::Color::whiteColor();
};

}  // namespace dravo
