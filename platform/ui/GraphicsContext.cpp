/*
 * Records drawing as data instead of rasterising it. Path calls append PathElements to the current
 * path. drawPath turns that path into Fill and Stroke operations, each holding a copy of the path
 * and of the state then in force. saveGState and restoreGState keep a stack of those states. A
 * thread-local stack of contexts answers current() while a drawRect runs. roundedRectPath reuses
 * the same path building in a scratch context.
 */
#include "ui/GraphicsContext.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {
// Per thread: each thread sees only the contexts it pushed itself, and callers must pair push with
// pop.
thread_local std::vector<GraphicsContext*> contextStack;
}

GraphicsContext* GraphicsContext::current() { return contextStack.empty() ? nullptr : contextStack.back(); }
void GraphicsContext::push(GraphicsContext* c) { contextStack.push_back(c); }
// Popping an empty stack does nothing.
void GraphicsContext::pop() {
    if (!contextStack.empty()) contextStack.pop_back();
}

void GraphicsContext::restoreGState() {
    // An unbalanced restore leaves the state as it is.
    if (saved_.empty()) return;
    state_ = saved_.back();
    saved_.pop_back();
}

void GraphicsContext::moveToPoint(double x, double y) {
    PathElement e;
    e.kind = PathElement::Kind::MoveTo;
    e.point = {x, y};
    path_.push_back(e);
}

void GraphicsContext::addLineToPoint(double x, double y) {
    PathElement e;
    e.kind = PathElement::Kind::LineTo;
    e.point = {x, y};
    path_.push_back(e);
}

void GraphicsContext::addArc(double x, double y, double radius, double startAngle, double endAngle, bool clockwise) {
    PathElement e;
    e.kind = PathElement::Kind::Arc;
    e.point = {x, y};
    e.radius = radius;
    e.startAngle = startAngle;
    e.endAngle = endAngle;
    e.clockwise = clockwise;
    path_.push_back(e);
}

void GraphicsContext::addArcToPoint(double x1, double y1, double x2, double y2, double radius) {
    PathElement e;
    e.kind = PathElement::Kind::ArcToPoint;
    e.point = {x1, y1};
    e.point2 = {x2, y2};
    e.radius = radius;
    path_.push_back(e);
}

void GraphicsContext::addEllipseInRect(const Rect& r) {
    PathElement e;
    e.kind = PathElement::Kind::Ellipse;
    e.rect = r;
    path_.push_back(e);
}

void GraphicsContext::addRect(const Rect& r) {
    PathElement e;
    e.kind = PathElement::Kind::Rect;
    e.rect = r;
    path_.push_back(e);
}

void GraphicsContext::closePath() {
    PathElement e;
    e.kind = PathElement::Kind::Close;
    path_.push_back(e);
}

void GraphicsContext::drawPath(PathDrawingMode mode) {
    // Every mode except Stroke fills. FillStroke and EOFillStroke record two operations, the fill
    // first.
    const bool fill = mode != PathDrawingMode::Stroke;
    const bool stroke = mode == PathDrawingMode::Stroke || mode == PathDrawingMode::FillStroke ||
                        mode == PathDrawingMode::EOFillStroke;
    const bool evenOdd = mode == PathDrawingMode::EOFill || mode == PathDrawingMode::EOFillStroke;
    if (!path_.empty()) {
        // Each operation copies the path and the colour in force, so later state changes do not
        // reach recorded operations.
        if (fill) ops_.push_back({DrawOperation::Kind::Fill, path_, state_.fill, state_.lineWidth, state_.lineCap, evenOdd});
        if (stroke)
            ops_.push_back({DrawOperation::Kind::Stroke, path_, state_.stroke, state_.lineWidth, state_.lineCap, evenOdd});
    }
    // The path is consumed even when nothing was recorded.
    path_.clear();
}

void GraphicsContext::fillRect(const Rect& r) {
    // The current path is set aside and put back, so these one-shot draws leave a path under
    // construction intact.
    Path saved = std::move(path_);
    path_.clear();
    addRect(r);
    drawPath(PathDrawingMode::Fill);
    path_ = std::move(saved);
}

void GraphicsContext::strokeRect(const Rect& r) {
    Path saved = std::move(path_);
    path_.clear();
    addRect(r);
    drawPath(PathDrawingMode::Stroke);
    path_ = std::move(saved);
}

void GraphicsContext::fillEllipseInRect(const Rect& r) {
    Path saved = std::move(path_);
    path_.clear();
    addEllipseInRect(r);
    drawPath(PathDrawingMode::Fill);
    path_ = std::move(saved);
}

void GraphicsContext::strokeEllipseInRect(const Rect& r) {
    Path saved = std::move(path_);
    path_.clear();
    addEllipseInRect(r);
    drawPath(PathDrawingMode::Stroke);
    path_ = std::move(saved);
}

Path roundedRectPath(const Rect& rect, unsigned corners, Size radii) {
    GraphicsContext c;
    const Rect r = rect.standardized();
    // The radius is clamped to between 0 and half the width. Only radii.width is used.
    const double rx = std::min(std::max(radii.width, 0.0), r.size.width / 2);
    auto radius = [&](unsigned corner) { return (corners & corner) ? rx : 0.0; };
    const double x0 = r.minX(), y0 = r.minY(), x1 = r.maxX(), y1 = r.maxY();
    // The path starts on the top edge just past the top-left corner and runs right, down, left,
    // then up. Each rounded corner is an arc through the corner point toward the next edge. For
    // (0,0,100,40) with radius 10 on all corners: moveTo(10,0), lineTo(90,0), arc via (100,0) to
    // (100,10), lineTo(100,30), and so on.
    c.moveToPoint(x0 + radius(RectCorner::TopLeft), y0);
    c.addLineToPoint(x1 - radius(RectCorner::TopRight), y0);
    if (radius(RectCorner::TopRight) > 0) c.addArcToPoint(x1, y0, x1, y0 + rx, rx);
    c.addLineToPoint(x1, y1 - radius(RectCorner::BottomRight));
    if (radius(RectCorner::BottomRight) > 0) c.addArcToPoint(x1, y1, x1 - rx, y1, rx);
    c.addLineToPoint(x0 + radius(RectCorner::BottomLeft), y1);
    if (radius(RectCorner::BottomLeft) > 0) c.addArcToPoint(x0, y1, x0, y1 - rx, rx);
    c.addLineToPoint(x0, y0 + radius(RectCorner::TopLeft));
    // The last arc ends at (x0 + rx, y0), the start point, before the path is closed.
    if (radius(RectCorner::TopLeft) > 0) c.addArcToPoint(x0, y0, x0 + rx, y0, rx);
    c.closePath();
    return c.currentPath();
}

}  // namespace ui
