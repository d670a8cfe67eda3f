#pragma once
// Frame geometry and border lines for any view. Main thread only.
#include <memory>

#include "ui/Color.h"
#include "ui/Geometry.h"
#include "ui/View.h"

namespace dravo::ETView {

// The old fixed content area, (0, 0, 320, 416).
ui::Rect mainFrame();
// A view of type T (a ui::View) with mainFrame().
template <class T = ui::View> std::shared_ptr<T> initWithMainFrame() { return std::make_shared<T>(mainFrame()); }

double left(const ui::View& view);    // origin x
double right(const ui::View& view);   // origin x + width
double top(const ui::View& view);     // origin y
double bottom(const ui::View& view);  // origin y + height
double width(const ui::View& view);
double height(const ui::View& view);
// The midpoint of the frame. It is the platform's centre as long as the layer's
// anchor stays in the middle, which nothing in the app changes.
ui::Point center(const ui::View& view);

// Move the centre along one axis; the other coordinate is kept from center().
void setCenterX(ui::View& view, double x);
void setCenterY(ui::View& view, double y);
// Each setter changes one part of the frame and keeps the rest.
void setLeft(ui::View& view, double x);
void setTop(ui::View& view, double y);
void setRight(ui::View& view, double right);    // origin x = right - width
void setBottom(ui::View& view, double bottom);  // origin y = bottom - height
void setWidth(ui::View& view, double width);
void setHeight(ui::View& view, double height);
void setSize(ui::View& view, ui::Size size);
void setOrigin(ui::View& view, ui::Point origin);

// Clips the view to its bounds, masks it with a rounded-rectangle outline over
// its bounds (the corners are ui::RectCorner bits; stroke in the colour, 0.5 pt,
// no fill) and gives its layer that background colour.
void setRoundBorder(ui::View& view, unsigned byRoundingCorners, const ui::Color& borderColor, ui::Size cornerRadii);

// Border side: 0 top, 1 left, 2 bottom, 3 right (other values add nothing).
// A line of the given thickness in the colour along that side, as a plain
// subview that keeps to the side when the view is resized.
void addViewBorder(ui::View& view, int type, const ui::Color& borderColor, double width);
// As addViewBorder; a top or bottom line stops xLeft and xRight points short of
// the left and right edges (whole points, rounded).
void addLineBorder(ui::View& view, int type, const ui::Color& borderColor, double xLeft, double xRight, double width);

}  // namespace dravo::ETView
