/*
 * Draws a 37 pt round progress indicator: either a pie wedge over a filled disc, or a tinted arc
 * over a full background ring. Progress, both tints and the annular flag share one mutex. Setters
 * store a value under it and then ask for a redraw on the main thread. drawRect copies all four
 * values under the lock before drawing.
 */
#include "common/hud/VxRoundProgressView.h"

#include <cmath>
#include <numbers>

#include "foundation/Dispatch.h"
#include "ui/GraphicsContext.h"

namespace dravo {

VxRoundProgressView::VxRoundProgressView() : ui::View(ui::Rect(0, 0, 37, 37)) {
    setBackgroundColor(ui::Color::clearColor());
    setOpaque(false);
}

double VxRoundProgressView::progress() const {
    std::lock_guard lock(lock_);
    return progress_;
}

void VxRoundProgressView::setProgress(double progress) {
    {
        std::lock_guard lock(lock_);
        progress_ = progress;
    }
    // The lock is released before the redraw request, so it is never held while calling into the
    // view or the main queue.
    propertyDidChange();
}

ui::Color VxRoundProgressView::progressTintColor() const {
    std::lock_guard lock(lock_);
    return progressTintColor_;
}

void VxRoundProgressView::setProgressTintColor(const ui::Color& color) {
    {
        std::lock_guard lock(lock_);
        progressTintColor_ = color;
    }
    propertyDidChange();
}

ui::Color VxRoundProgressView::backgroundTintColor() const {
    std::lock_guard lock(lock_);
    return backgroundTintColor_;
}

void VxRoundProgressView::setBackgroundTintColor(const ui::Color& color) {
    {
        std::lock_guard lock(lock_);
        backgroundTintColor_ = color;
    }
    propertyDidChange();
}

bool VxRoundProgressView::isAnnular() const {
    std::lock_guard lock(lock_);
    return annular_;
}

void VxRoundProgressView::setAnnular(bool annular) {
    {
        std::lock_guard lock(lock_);
        annular_ = annular;
    }
    propertyDidChange();
}

// A change may come from any thread, but the view tree belongs to the main
// thread: from elsewhere the redisplay request travels there.
void VxRoundProgressView::propertyDidChange() {
    if (fnd::dispatch::isMainThread()) {
        setNeedsDisplay();
        return;
    }
    // The block captures the view weakly, so a view freed before the block runs is skipped.
    fnd::dispatch::mainQueue().async([weak = weakSelf<VxRoundProgressView>()] {
        if (auto self = weak.lock()) self->setNeedsDisplay();
    });
}

void VxRoundProgressView::drawRect(const ui::Rect&) {
    auto* context = ui::GraphicsContext::current();
    if (!context) return;
    double progress;
    ui::Color tint, background;
    bool annular;
    {
        std::lock_guard lock(lock_);
        progress = progress_;
        tint = progressTintColor_;
        background = backgroundTintColor_;
        annular = annular_;
    }
    const ui::Rect all = bounds();
    const ui::Point center{all.size.width / 2, all.size.height / 2};
    const double startAngle = -std::numbers::pi / 2;
    // Angles start at the top and sweep progress times a full turn: progress 0.25 gives endAngle
    // 0, a quarter circle.
    const double endAngle = progress * 2 * std::numbers::pi + startAngle;
    // The context's arc flag is in its own y-up sense: "not clockwise" turns
    // clockwise on screen.
    constexpr bool kClockwiseOnScreen = false;

    if (annular) {
        const double lineWidth = 5;
        // The radius is inset by half the 5 pt line so the stroke's outer edge meets the bounds:
        // for width 37 the radius is 16.
        const double radius = (all.size.width - lineWidth) / 2;
        context->setLineWidth(lineWidth);
        context->setLineCap(ui::LineCap::Round);
        context->beginPath();
        // The full-turn background ring is stroked first, so the tinted arc lies on top of it.
        context->addArc(center.x, center.y, radius, startAngle, startAngle + 2 * std::numbers::pi, kClockwiseOnScreen);
        context->setStrokeColor(background);
        context->strokePath();
        context->beginPath();
        context->addArc(center.x, center.y, radius, startAngle, endAngle, kClockwiseOnScreen);
        context->setStrokeColor(tint);
        context->strokePath();
        return;
    }

    // The disc is inset 2 pt (33 x 33 at the default size) so its 2 pt stroke stays inside the
    // bounds.
    const ui::Rect circle = all.insetBy(2, 2);
    context->setStrokeColor(tint);
    context->setFillColor(background);
    context->setLineWidth(2);
    context->fillEllipseInRect(circle);
    context->strokeEllipseInRect(circle);
    // This is the same radius as the inset disc, 16.5 for width 37; the wedge runs out from the
    // centre, is closed back to it and is filled white.
    const double radius = (all.size.width - 4) / 2;
    context->setFillColor(ui::Color::whiteColor());
    context->beginPath();
    context->moveToPoint(center.x, center.y);
    context->addArc(center.x, center.y, radius, startAngle, endAngle, kClockwiseOnScreen);
    context->closePath();
    context->fillPath();
}

}  // namespace dravo
