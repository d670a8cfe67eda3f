#pragma once
// Points, sizes, rectangles, edge insets and affine transforms, in points.
// Rectangles follow the platform's rules: a negative width or height is read
// as the rectangle spanning the other way (standardized).
#include <cmath>
#include <string>

namespace ui {

struct Point {
    double x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

struct EdgeInsets {
    double top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const EdgeInsets&) const = default;
};

struct Rect {
    Point origin;
    Size size;

    Rect() = default;
    Rect(Point o, Size s) : origin(o), size(s) {}
    Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}

    static Rect zero() { return {}; }
    static Rect null();  // the platform's "no rectangle" (infinite origin)
    bool isNull() const { return std::isinf(origin.x) || std::isinf(origin.y); }

    Rect standardized() const;
    double minX() const { return standardized().origin.x; }
    double minY() const { return standardized().origin.y; }
    double maxX() const { auto r = standardized(); return r.origin.x + r.size.width; }
    double maxY() const { auto r = standardized(); return r.origin.y + r.size.height; }
    double midX() const { return (minX() + maxX()) / 2; }
    double midY() const { return (minY() + maxY()) / 2; }
    double width() const { return std::fabs(size.width); }
    double height() const { return std::fabs(size.height); }
    Point center() const { return {midX(), midY()}; }
    bool isEmpty() const { return isNull() || size.width == 0 || size.height == 0; }

    // Half-open on the far edges, as the platform's CGRectContainsPoint.
    bool contains(Point p) const;
    bool contains(const Rect& r) const;
    bool intersects(const Rect& r) const;
    Rect intersection(const Rect& r) const;  // null when they do not meet
    Rect unionWith(const Rect& r) const;
    Rect insetBy(double dx, double dy) const;
    Rect inset(const EdgeInsets& in) const;
    Rect offsetBy(double dx, double dy) const;
    Rect integral() const;

    bool operator==(const Rect&) const = default;
};

std::string toString(Point p);
std::string toString(Size s);
std::string toString(const Rect& r);

// [ a  b  0 ]
// [ c  d  0 ]   a point maps to (a x + c y + tx, b x + d y + ty)
// [ tx ty 1 ]
struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static AffineTransform identity() { return {}; }
    static AffineTransform makeRotation(double radians);
    static AffineTransform makeScale(double sx, double sy);
    static AffineTransform makeTranslation(double tx, double ty);

    bool isIdentity() const { return *this == AffineTransform{}; }
    // The transform that applies *this first and then t (CGAffineTransformConcat).
    AffineTransform concat(const AffineTransform& t) const;
    // These apply the new operation before *this, as CGAffineTransformRotate etc. do.
    AffineTransform rotate(double radians) const { return makeRotation(radians).concat(*this); }
    AffineTransform scale(double sx, double sy) const { return makeScale(sx, sy).concat(*this); }
    AffineTransform translate(double x, double y) const { return makeTranslation(x, y).concat(*this); }
    // The inverse; a transform that cannot be inverted is returned unchanged, as the platform does.
    AffineTransform invert() const;

    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    Size apply(Size s) const { return {a * s.width + c * s.height, b * s.width + d * s.height}; }
    // The smallest rectangle holding the transformed corners.
    Rect apply(const Rect& r) const;

    bool operator==(const AffineTransform&) const = default;
    // Equal within a rounding tolerance (rotations give inexact sines).
    bool nearlyEquals(const AffineTransform& o, double eps = 1e-9) const;
};

}  // namespace ui
