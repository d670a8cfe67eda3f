/*
 * Draws a horizontal progress bar: a rounded outline whose inner track fills from the left in
 * proportion to progress. The progress and the three colors share one mutex. Setters store a value
 * under it, release it, then ask for a redraw that always lands on the main thread. drawRect
 * copies all four values under the same lock before drawing, so one frame never mixes old and new
 * values.
 */
#include "common/hud/VxBarProgressView.h"

#include <cmath>
#include <numbers>

#include "foundation/Dispatch.h"
#include "ui/GraphicsContext.h"

namespace dravo {

VxBarProgressView::VxBarProgressView() : ui::View(ui::Rect(0, 0, 120, 20)) {
    setBackgroundColor(ui::Color::clearColor());
    setOpaque(false);
}

double VxBarProgressView::progress() const {
    std::lock_guard lock(lock_);
    return progress_;
}

void VxBarProgressView::setProgress(double progress) {
    {
        std::lock_guard lock(lock_);
        progress_ = progress;
    }
    // The lock is dropped before the redraw request, so it is never held while calling into the
    // view or the main queue.
    propertyDidChange();
}

ui::Color VxBarProgressView::lineColor() const {
    std::lock_guard lock(lock_);
    return lineColor_;
}

void VxBarProgressView::setLineColor(const ui::Color& color) {
    {
        std::lock_guard lock(lock_);
        lineColor_ = color;
    }
    propertyDidChange();
}

ui::Color VxBarProgressView::progressRemainingColor() const {
    std::lock_guard lock(lock_);
    return progressRemainingColor_;
}

void VxBarProgressView::setProgressRemainingColor(const ui::Color& color) {
    {
        std::lock_guard lock(lock_);
        progressRemainingColor_ = color;
    }
    propertyDidChange();
}

ui::Color VxBarProgressView::progressColor() const {
    std::lock_guard lock(lock_);
    return progressColor_;
}

void VxBarProgressView::setProgressColor(const ui::Color& color) {
    {
        std::lock_guard lock(lock_);
        progressColor_ = color;
    }
    propertyDidChange();
}

// A change may come from any thread, but the view tree belongs to the main
// thread: from elsewhere the redisplay request travels there.
void VxBarProgressView::propertyDidChange() {
    if (fnd::dispatch::isMainThread()) {
        setNeedsDisplay();
        return;
    }
    // The block holds the view only weakly: a view freed before the block runs is skipped rather
    // than kept alive.
    fnd::dispatch::mainQueue().async([weak = weakSelf<VxBarProgressView>()] {
        if (auto self = weak.lock()) self->setNeedsDisplay();
    });
}

void VxBarProgressView::drawRect(const ui::Rect& rect) {
    auto* context = ui::GraphicsContext::current();
    if (!context) return;
    double progress;
    ui::Color line, remaining, filled;
    {
        std::lock_guard lock(lock_);
        progress = progress_;
        line = lineColor_;
        remaining = progressRemainingColor_;
        filled = progressColor_;
    }
    const double w = rect.size.width;
    const double h = rect.size.height;

    // The outline, traced once to fill and once more to stroke.
    context->setLineWidth(2);
    context->setStrokeColor(line);
    context->setFillColor(remaining);
    // Corner radius is half the height less the 2 pt inset, so each end is a full semicircle; for
    // h 20, r is 8 and the outline spans y 2 to 18.
    const double r = h / 2 - 2;
    auto outline = [&] {
        context->moveToPoint(2, h / 2);
        context->addArcToPoint(2, 2, r + 2, 2, r);
        context->addLineToPoint(w - r - 2, 2);
        context->addArcToPoint(w - 2, 2, w - 2, h / 2, r);
        context->addArcToPoint(w - 2, h - 2, w - r - 2, h - 2, r);
        context->addLineToPoint(r + 2, h - 2);
        context->addArcToPoint(2, h - 2, 2, h / 2, r);
    };
    context->beginPath();
    outline();
    context->fillPath();
    context->beginPath();
    outline();
    context->strokePath();

    context->setFillColor(filled);
    // The fill sits 2 pt inside the outline with radius r2 = h / 2 - 4, so r2 + 4 is always the
    // vertical middle; each branch fills the top and bottom halves as two subpaths. For w 120 and
    // h 20, r2 is 6 and a is progress times 120.
    const double r2 = r - 2;
    const double a = progress * w;
    context->beginPath();
    // This is the straight-edged case, with a past the left cap and short of the right one;
    // progress 0.5 gives a 60, between 10 and 110.
    if (a >= r2 + 4 && a <= w - r2 - 4) {
        context->moveToPoint(4, h / 2);
        context->addArcToPoint(4, 4, r2 + 4, 4, r2);
        context->addLineToPoint(a, 4);
        context->addLineToPoint(a, r2 + 4);
        context->moveToPoint(4, h / 2);
        context->addArcToPoint(4, h - 4, r2 + 4, h - 4, r2);
        context->addLineToPoint(a, h - 4);
        context->addLineToPoint(a, r2 + 4);
        context->fillPath();
    } else if (a > r2 + 4) {
        // The fill reaches into the rounded right end: close it along the end's arc.
        const double e = w - r2 - 4;
        const double x = a - e;
        double angle = std::acos(x / r2);
        // acos returns NaN once x exceeds r2, that is when a passes e + r2; progress 1 gives a
        // 120, x 10 and 10 / 6 above 1, so angle 0 ends the arc at the cap's rightmost point.
        if (std::isnan(angle)) angle = 0;
        context->moveToPoint(4, h / 2);
        context->addArcToPoint(4, 4, r2 + 4, 4, r2);
        context->addLineToPoint(e, 4);
        context->addArc(e, h / 2, r2, std::numbers::pi, -angle, false);
        context->addLineToPoint(a, h / 2);
        context->moveToPoint(4, h / 2);
        context->addArcToPoint(4, h - 4, r2 + 4, h - 4, r2);
        context->addLineToPoint(e, h - 4);
        context->addArc(e, h / 2, r2, -std::numbers::pi, angle, true);
        context->addLineToPoint(a, h / 2);
        context->fillPath();
    } else if (a > 0 && a < r2 + 4) {
        context->moveToPoint(4, h / 2);
        context->addArcToPoint(4, 4, r2 + 4, 4, r2);
        context->addLineToPoint(r2 + 4, h / 2);
        context->moveToPoint(4, h / 2);
        context->addArcToPoint(4, h - 4, r2 + 4, h - 4, r2);
        context->addLineToPoint(r2 + 4, h / 2);
        context->fillPath();
    }
}

}  // namespace dravo
