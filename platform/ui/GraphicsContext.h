#pragma once
// Drawing, recorded (CGContext / UIBezierPath): a view's drawRect draws into a
// context that keeps every fill and stroke with its path and its state, and
// every text drawn in a rectangle, so tests can check what was drawn without
// pixels.
#include <memory>
#include <string>
#include <vector>

#include "ui/Color.h"
#include "ui/Font.h"
#include "ui/Geometry.h"

namespace ui {

enum class TextAlignment;   // Label.h
enum class LineBreakMode;   // TextMetrics.h

enum class LineCap { Butt = 0, Round = 1, Square = 2 };
enum class PathDrawingMode { Fill = 0, EOFill = 1, Stroke = 2, FillStroke = 3, EOFillStroke = 4 };

// One element of a path. Angles are in radians; on screen (y down) growing
// angles turn clockwise.
struct PathElement {
    enum class Kind { MoveTo, LineTo, Arc, ArcToPoint, Ellipse, Rect, Close };
    Kind kind = Kind::MoveTo;
    Point point;          // MoveTo, LineTo; the corner (first tangent point) of ArcToPoint; the centre of Arc
    Point point2;         // ArcToPoint: the second tangent point
    double radius = 0;    // Arc, ArcToPoint
    double startAngle = 0, endAngle = 0;
    bool clockwise = false;  // Arc: the platform's flag, in the context's own (y up) sense
    ui::Rect rect;           // Ellipse, Rect
    bool operator==(const PathElement&) const = default;
};

using Path = std::vector<PathElement>;

// Rounded-rectangle paths as UIBezierPath builds them.
namespace RectCorner {
inline constexpr unsigned TopLeft = 1, TopRight = 2, BottomLeft = 4, BottomRight = 8, AllCorners = 15;
}
Path roundedRectPath(const Rect& rect, unsigned corners, Size radii);

struct DrawOperation {
    enum class Kind { Fill, Stroke };
    Kind kind = Kind::Fill;
    Path path;
    Color color;           // the fill or stroke colour in force
    double lineWidth = 1;  // for strokes
    LineCap lineCap = LineCap::Butt;
    bool evenOdd = false;
};

// A text drawn into a rectangle (-[NSString drawInRect:withFont:lineBreakMode:alignment:]).
struct TextDrawOperation {
    std::string text;
    Rect rect;
    Font font;
    Color color;  // the fill colour in force
    TextAlignment alignment;
    LineBreakMode lineBreakMode;
};

class GraphicsContext {
public:
    // The context of the drawRect running now (UIGraphicsGetCurrentContext), or nullptr.
    static GraphicsContext* current();
    static void push(GraphicsContext* context);
    static void pop();

    void setFillColor(const Color& c) { state_.fill = c; }
    void setStrokeColor(const Color& c) { state_.stroke = c; }
    void setLineWidth(double w) { state_.lineWidth = w; }
    void setLineCap(LineCap cap) { state_.lineCap = cap; }
    void saveGState() { saved_.push_back(state_); }
    void restoreGState();

    void beginPath() { path_.clear(); }
    void moveToPoint(double x, double y);
    void addLineToPoint(double x, double y);
    void addArc(double x, double y, double radius, double startAngle, double endAngle, bool clockwise);
    void addArcToPoint(double x1, double y1, double x2, double y2, double radius);
    void addEllipseInRect(const Rect& r);
    void addRect(const Rect& r);
    void addPath(const Path& p) { path_.insert(path_.end(), p.begin(), p.end()); }
    void closePath();

    // Each consumes the current path, as the platform does.
    void fillPath() { drawPath(PathDrawingMode::Fill); }
    void strokePath() { drawPath(PathDrawingMode::Stroke); }
    void drawPath(PathDrawingMode mode);
    void fillRect(const Rect& r);
    void strokeRect(const Rect& r);
    void fillEllipseInRect(const Rect& r);
    void strokeEllipseInRect(const Rect& r);

    // Text in the fill colour, laid out in the rectangle.
    void drawText(const std::string& text, const Rect& rect, const Font& font, TextAlignment alignment,
                  LineBreakMode lineBreakMode) {
        texts_.push_back({text, rect, font, state_.fill, alignment, lineBreakMode});
    }

    const std::vector<DrawOperation>& operations() const { return ops_; }
    const std::vector<TextDrawOperation>& texts() const { return texts_; }
    const Path& currentPath() const { return path_; }
    Color fillColor() const { return state_.fill; }
    Color strokeColor() const { return state_.stroke; }
    double lineWidth() const { return state_.lineWidth; }
    LineCap lineCap() const { return state_.lineCap; }

private:
    struct State {
        Color fill = Color::blackColor();
        Color stroke = Color::blackColor();
        double lineWidth = 1;
        LineCap lineCap = LineCap::Butt;
    };
    State state_;
    std::vector<State> saved_;
    Path path_;
    std::vector<DrawOperation> ops_;
    std::vector<TextDrawOperation> texts_;
};

}  // namespace ui
