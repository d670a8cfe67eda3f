/*
 * Implements rectangle arithmetic in which a null rectangle (infinite origin) means no rectangle
 * and negative sizes are standardized before edges are read. It also formats points, sizes and
 * rectangles as strings, and builds, composes, inverts and applies affine transforms. Operations
 * that take two rectangles return null, or the other operand, when one of them is null.
 */
#include "ui/Geometry.h"

#include <algorithm>
#include <limits>
#include <sstream>

namespace ui {

Rect Rect::null() {
    const double inf = std::numeric_limits<double>::infinity();
    return Rect(inf, inf, 0, 0);
}

Rect Rect::standardized() const {
    Rect r = *this;
    if (r.size.width < 0) { r.origin.x += r.size.width; r.size.width = -r.size.width; }
    if (r.size.height < 0) { r.origin.y += r.size.height; r.size.height = -r.size.height; }
    return r;
}

bool Rect::contains(Point p) const {
    if (isNull()) return false;
    // The far edges are excluded: in (0,0,10,10), the point (9.99, 5) is inside but (10, 5) is
    // not.
    return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
}

bool Rect::contains(const Rect& r) const {
    if (isNull() || r.isNull()) return false;
    return r.minX() >= minX() && r.maxX() <= maxX() && r.minY() >= minY() && r.maxY() <= maxY();
}

bool Rect::intersects(const Rect& r) const {
    auto i = intersection(r);
    // Rectangles that only touch still intersect unless one of them is empty. (0,0,10,10) and
    // (10,0,5,5) meet in the zero-width strip (10,0,0,5) and count. An empty rectangle sitting at
    // a corner does not.
    return !i.isNull() && !(i.size.width == 0 && i.size.height == 0 && (isEmpty() || r.isEmpty()));
}

Rect Rect::intersection(const Rect& r) const {
    if (isNull() || r.isNull()) return null();
    double x0 = std::max(minX(), r.minX()), y0 = std::max(minY(), r.minY());
    double x1 = std::min(maxX(), r.maxX()), y1 = std::min(maxY(), r.maxY());
    if (x1 < x0 || y1 < y0) return null();
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

Rect Rect::unionWith(const Rect& r) const {
    if (isNull()) return r;
    if (r.isNull()) return *this;
    double x0 = std::min(minX(), r.minX()), y0 = std::min(minY(), r.minY());
    double x1 = std::max(maxX(), r.maxX()), y1 = std::max(maxY(), r.maxY());
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

Rect Rect::insetBy(double dx, double dy) const {
    Rect s = standardized();
    // Each side moves in, so the size shrinks by twice the amount. (0,0,10,10) inset by 3 gives
    // (3,3,4,4); an inset of 6 would leave -2 and returns null.
    Rect r(s.origin.x + dx, s.origin.y + dy, s.size.width - 2 * dx, s.size.height - 2 * dy);
    if (r.size.width < 0 || r.size.height < 0) return null();
    return r;
}

Rect Rect::inset(const EdgeInsets& in) const {
    return Rect(origin.x + in.left, origin.y + in.top, size.width - in.left - in.right,
                size.height - in.top - in.bottom);
}

Rect Rect::offsetBy(double dx, double dy) const {
    return Rect(origin.x + dx, origin.y + dy, size.width, size.height);
}

Rect Rect::integral() const {
    if (isNull()) return *this;
    // Rounds outward so the result covers the original: (0.5,0.5,2,2) spans 0.5 to 2.5 and becomes
    // (0,0,3,3).
    double x0 = std::floor(minX()), y0 = std::floor(minY());
    double x1 = std::ceil(maxX()), y1 = std::ceil(maxY());
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

std::string toString(Point p) {
    std::ostringstream o;
    o << "{" << p.x << ", " << p.y << "}";
    return o.str();
}

std::string toString(Size s) {
    std::ostringstream o;
    o << "{" << s.width << ", " << s.height << "}";
    return o.str();
}

std::string toString(const Rect& r) { return "{" + toString(r.origin) + ", " + toString(r.size) + "}"; }

AffineTransform AffineTransform::makeRotation(double radians) {
    double s = std::sin(radians), c = std::cos(radians);
    return {c, s, -s, c, 0, 0};
}

AffineTransform AffineTransform::makeScale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }

AffineTransform AffineTransform::makeTranslation(double x, double y) { return {1, 0, 0, 1, x, y}; }

AffineTransform AffineTransform::concat(const AffineTransform& t) const {
    // Row-vector product of *this and t, so a point passes through *this first. The offset of
    // *this is carried through t's linear part, and then t's own offset is added.
    return {a * t.a + b * t.c,           a * t.b + b * t.d,           c * t.a + d * t.c,
            c * t.b + d * t.d,           tx * t.a + ty * t.c + t.tx,  tx * t.b + ty * t.d + t.ty};
}

AffineTransform AffineTransform::invert() const {
    double det = a * d - b * c;
    // A zero or non-finite determinant has no usable inverse, so the transform comes back
    // unchanged.
    if (det == 0 || !std::isfinite(det)) return *this;
    AffineTransform r;
    r.a = d / det;
    r.b = -b / det;
    r.c = -c / det;
    r.d = a / det;
    // The inverse offset is the negated offset mapped through the inverse linear part. For a
    // translation by (5, 2), det is 1 and the result is tx -5, ty -2.
    r.tx = (c * ty - d * tx) / det;
    r.ty = (b * tx - a * ty) / det;
    return r;
}

Rect AffineTransform::apply(const Rect& r) const {
    if (r.isNull()) return r;
    Rect s = r.standardized();
    // All four corners are mapped because a rotation can make any of them the extreme, and their
    // bounding box is returned.
    Point ps[4] = {apply(s.origin), apply(Point{s.origin.x + s.size.width, s.origin.y}),
                   apply(Point{s.origin.x, s.origin.y + s.size.height}),
                   apply(Point{s.origin.x + s.size.width, s.origin.y + s.size.height})};
    double x0 = ps[0].x, x1 = ps[0].x, y0 = ps[0].y, y1 = ps[0].y;
    for (auto& p : ps) {
        x0 = std::min(x0, p.x); x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y); y1 = std::max(y1, p.y);
    }
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

bool AffineTransform::nearlyEquals(const AffineTransform& o, double eps) const {
    return std::fabs(a - o.a) < eps && std::fabs(b - o.b) < eps && std::fabs(c - o.c) < eps &&
           std::fabs(d - o.d) < eps && std::fabs(tx - o.tx) < eps && std::fabs(ty - o.ty) < eps;
}

}  // namespace ui
