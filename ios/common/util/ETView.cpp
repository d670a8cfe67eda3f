/*
 * Geometry helpers that work on a view's frame: each setter copies the frame, changes one field
 * and writes the whole rect back, so every other field keeps its value. The centre setters go
 * through setCenter and take the unchanged axis from the frame midpoint. setRoundBorder puts a
 * rounded outline mask on the layer, built from the bounds at call time. addViewBorder and
 * addLineBorder both go through addLine, which adds one autoresizing subview along the chosen
 * side.
 */
#include "common/util/ETView.h"

#include <cmath>

namespace dravo::ETView {

ui::Rect mainFrame() { return ui::Rect(0, 0, 320, 416); }

double left(const ui::View& view) { return view.frame().origin.x; }
double right(const ui::View& view) { return view.frame().origin.x + view.frame().size.width; }
double top(const ui::View& view) { return view.frame().origin.y; }
double bottom(const ui::View& view) { return view.frame().origin.y + view.frame().size.height; }
double width(const ui::View& view) { return view.frame().size.width; }
double height(const ui::View& view) { return view.frame().size.height; }

ui::Point center(const ui::View& view) {
    ui::Rect f = view.frame();
    // Frame (10, 20, 100, 40) gives centre (60, 40).
    return {f.origin.x + f.size.width / 2, f.origin.y + f.size.height / 2};
}

// Only x changes; y is the current frame midpoint.
void setCenterX(ui::View& view, double x) { view.setCenter({x, center(view).y}); }
void setCenterY(ui::View& view, double y) { view.setCenter({center(view).x, y}); }

void setLeft(ui::View& view, double x) {
    ui::Rect f = view.frame();
    f.origin.x = x;
    view.setFrame(f);
}

void setTop(ui::View& view, double y) {
    ui::Rect f = view.frame();
    f.origin.y = y;
    view.setFrame(f);
}

void setRight(ui::View& view, double r) {
    ui::Rect f = view.frame();
    // Right 300 with width 100 puts origin x at 200. The width stays, so a later setWidth moves
    // the right edge and keeps the left.
    f.origin.x = r - f.size.width;
    view.setFrame(f);
}

void setBottom(ui::View& view, double b) {
    ui::Rect f = view.frame();
    f.origin.y = b - f.size.height;
    view.setFrame(f);
}

void setWidth(ui::View& view, double w) {
    ui::Rect f = view.frame();
    f.size.width = w;
    view.setFrame(f);
}

void setHeight(ui::View& view, double h) {
    ui::Rect f = view.frame();
    f.size.height = h;
    view.setFrame(f);
}

void setSize(ui::View& view, ui::Size size) {
    ui::Rect f = view.frame();
    f.size = size;
    view.setFrame(f);
}

void setOrigin(ui::View& view, ui::Point origin) {
    ui::Rect f = view.frame();
    f.origin = origin;
    view.setFrame(f);
}

void setRoundBorder(ui::View& view, unsigned byRoundingCorners, const ui::Color& borderColor, ui::Size cornerRadii) {
    view.layer().setMasksToBounds(true);
    auto mask = std::make_shared<ui::ShapeLayer>();
    // The path uses the bounds at call time, and nothing here rebuilds it, so a later resize keeps
    // the old outline.
    mask->path = ui::roundedRectPath(view.bounds(), byRoundingCorners, cornerRadii);
    mask->strokeColor = borderColor;
    mask->fillColor = std::nullopt;
    mask->lineWidth = 0.5;
    view.layer().setMask(std::move(mask));
    view.layer().setBackgroundColor(borderColor);
}

namespace {

// The line pinned to one side of its superview: a frame for the view's current
// size and a mask that keeps it there, the same layout pinning constraints give.
void addLine(ui::View& view, int type, const ui::Color& color, double insetLeft, double insetRight, double w) {
    using namespace ui::Autoresizing;
    // The line is placed in the view's own coordinates, so its size comes from bounds and not
    // frame.
    ui::Size size = view.bounds().size;
    ui::Rect frame;
    unsigned mask = None;
    switch (type) {
    case 0:
        // Top line: width 320, insets 15 and 15, thickness 0.5 gives (15, 0, 290, 0.5). Flexible
        // width keeps both insets when the view resizes, and a flexible bottom margin keeps the
        // line at the top.
        frame = ui::Rect(insetLeft, 0, size.width - insetLeft - insetRight, w);
        mask = FlexibleWidth | FlexibleBottomMargin;
        break;
    case 1:
        // Left and right lines ignore the insets and span the full height.
        frame = ui::Rect(0, 0, w, size.height);
        mask = FlexibleHeight | FlexibleRightMargin;
        break;
    case 2:
        // Bottom line: y is height minus thickness, and a flexible top margin keeps it on the
        // bottom edge.
        frame = ui::Rect(insetLeft, size.height - w, size.width - insetLeft - insetRight, w);
        mask = FlexibleWidth | FlexibleTopMargin;
        break;
    case 3:
        frame = ui::Rect(size.width - w, 0, w, size.height);
        mask = FlexibleHeight | FlexibleLeftMargin;
        break;
    // An unknown side returns before any subview is made.
    default:
        return;
    }
    auto line = std::make_shared<ui::View>(frame);
    line->setBackgroundColor(color);
    line->setAutoresizingMask(mask);
    // Each call adds a new subview and replaces nothing, so two calls draw two lines.
    view.addSubview(line);
}

}  // namespace

void addViewBorder(ui::View& view, int type, const ui::Color& borderColor, double width) {
    // Zero insets, so the line spans the whole side.
    addLine(view, type, borderColor, 0, 0, width);
}

void addLineBorder(ui::View& view, int type, const ui::Color& borderColor, double xLeft, double xRight, double width) {
    // nearbyint uses the current rounding mode. With the default mode, 2.6 becomes 3 and 2.5
    // becomes 2.
    addLine(view, type, borderColor, std::nearbyint(xLeft), std::nearbyint(xRight), width);
}

}  // namespace dravo::ETView
