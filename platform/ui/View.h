#pragma once
// Views (UIView), headless: geometry, an ordered tree, visibility, autoresizing,
// layout and recorded drawing, hit-testing and first-responder handling.
//
// Views live in std::shared_ptr; a view holds its subviews and refers to its
// superview weakly. Layout and drawing that a view asks for with setNeedsLayout
// and setNeedsDisplay happen in one pass on the main queue, once per run-loop
// turn, for views in a window (or at once with layoutIfNeeded/displayIfNeeded).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/Animation.h"
#include "ui/Color.h"
#include "ui/GraphicsContext.h"
#include "ui/Geometry.h"
#include "ui/Responder.h"

namespace ui {

class Window;
class ViewController;
class GestureRecognizer;
class LayoutConstraint;

// UIViewAutoresizing
namespace Autoresizing {
inline constexpr unsigned None = 0;
inline constexpr unsigned FlexibleLeftMargin = 1 << 0;
inline constexpr unsigned FlexibleWidth = 1 << 1;
inline constexpr unsigned FlexibleRightMargin = 1 << 2;
inline constexpr unsigned FlexibleTopMargin = 1 << 3;
inline constexpr unsigned FlexibleHeight = 1 << 4;
inline constexpr unsigned FlexibleBottomMargin = 1 << 5;
}  // namespace Autoresizing

enum class ContentMode {
    ScaleToFill = 0, ScaleAspectFit = 1, ScaleAspectFill = 2, Redraw = 3, Center = 4,
    Top = 5, Bottom = 6, Left = 7, Right = 8, TopLeft = 9, TopRight = 10, BottomLeft = 11, BottomRight = 12
};

// A shape layer used as a mask (CAShapeLayer): a path with its stroke and fill.
struct ShapeLayer {
    Path path;
    std::optional<Color> strokeColor;
    std::optional<Color> fillColor = Color::blackColor();
    double lineWidth = 1;
};

// The view's layer (CALayer): the look that the view itself does not carry.
class Layer {
public:
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double r) { cornerRadius_ = r; }
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double w) { borderWidth_ = w; }
    Color borderColor() const { return borderColor_; }
    void setBorderColor(const Color& c) { borderColor_ = c; }
    bool masksToBounds() const { return masksToBounds_; }
    void setMasksToBounds(bool m) { masksToBounds_ = m; }
    std::optional<Color> backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<Color> c) { backgroundColor_ = c; }
    std::shared_ptr<ShapeLayer> mask() const { return mask_; }
    void setMask(std::shared_ptr<ShapeLayer> m) { mask_ = std::move(m); }
    Color shadowColor() const { return shadowColor_; }
    void setShadowColor(const Color& c) { shadowColor_ = c; }
    double shadowOpacity() const { return shadowOpacity_; }
    void setShadowOpacity(double o) { shadowOpacity_ = o; }
    Size shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(Size s) { shadowOffset_ = s; }
    double shadowRadius() const { return shadowRadius_; }
    void setShadowRadius(double r) { shadowRadius_ = r; }

private:
    double cornerRadius_ = 0;
    double borderWidth_ = 0;
    Color borderColor_ = Color::blackColor();
    bool masksToBounds_ = false;
    std::optional<Color> backgroundColor_;
    std::shared_ptr<ShapeLayer> mask_;
    Color shadowColor_ = Color::blackColor();
    double shadowOpacity_ = 0;
    Size shadowOffset_{0, -3};
    double shadowRadius_ = 3;
};

class View : public Responder {
public:
    UI_CLASS("UIView", Responder)

    View();
    explicit View(const Rect& frame);
    ~View() override;

    // --- Geometry. The frame derives from center, bounds and transform. Setting
    // the frame of a transformed view moves its center only, as its size is
    // then undefined on the phone.
    Rect frame() const;
    virtual void setFrame(const Rect& frame);
    Rect bounds() const { return bounds_; }
    virtual void setBounds(const Rect& bounds);
    Point center() const { return center_; }
    void setCenter(Point c);
    AffineTransform transform() const { return transform_; }
    void setTransform(const AffineTransform& t);

    // --- The tree.
    std::shared_ptr<View> superview() const { return superview_.lock(); }
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    // The window the view is in, or nullptr.
    std::shared_ptr<Window> window() const;
    virtual Window* asWindow() { return nullptr; }

    // Adding a view that is already a subview brings it to the front; adding an
    // ancestor (which would make a loop) or the view itself does nothing.
    void addSubview(const std::shared_ptr<View>& view);
    void insertSubview(const std::shared_ptr<View>& view, long index);
    void insertSubviewBelow(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling);
    void insertSubviewAbove(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling);
    void bringSubviewToFront(const std::shared_ptr<View>& view);
    void sendSubviewToBack(const std::shared_ptr<View>& view);
    void exchangeSubviewAtIndex(long a, long b);
    void removeFromSuperview();
    bool isDescendantOfView(const View* view) const;
    // The view itself or the first descendant (depth first, in order) with the tag.
    std::shared_ptr<View> viewWithTag(long tag);

    virtual void willMoveToSuperview(View* newSuperview) { (void)newSuperview; }
    virtual void didMoveToSuperview() {}
    virtual void willMoveToWindow(Window* newWindow) { (void)newWindow; }
    virtual void didMoveToWindow() {}
    virtual void didAddSubview(View* subview) { (void)subview; }
    virtual void willRemoveSubview(View* subview) { (void)subview; }

    // --- Look.
    bool isHidden() const { return hidden_; }
    virtual void setHidden(bool h) { hidden_ = h; }
    double alpha() const { return alpha_; }
    void setAlpha(double a) { alpha_ = a < 0 ? 0 : (a > 1 ? 1 : a); }
    std::optional<Color> backgroundColor() const { return layer_.backgroundColor(); }
    virtual void setBackgroundColor(std::optional<Color> c) { layer_.setBackgroundColor(c); }
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool o) { opaque_ = o; }
    long tag() const { return tag_; }
    void setTag(long t) { tag_ = t; }
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool e) { userInteractionEnabled_ = e; }
    bool clipsToBounds() const { return layer_.masksToBounds(); }
    void setClipsToBounds(bool c) { layer_.setMasksToBounds(c); }
    ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode m) { contentMode_ = m; }
    std::optional<Color> tintColor() const;  // inherited from the superviews when not set
    void setTintColor(std::optional<Color> c) { tintColor_ = c; }
    Layer& layer() { return layer_; }
    const Layer& layer() const { return layer_; }
    // True when the view and all its superviews are shown (not hidden, alpha >= 0.01) and it is in a window.
    bool isVisibleOnScreen() const;

    // --- Autoresizing and layout.
    unsigned autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(unsigned m) { autoresizingMask_ = m; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool a) { autoresizesSubviews_ = a; }

    // The room a layout of the view's content may keep free inside its edges
    // (8 pt on each side until set). Stored for the layouts that read it:
    // nothing here lays out by it, and a label draws its text where it would without.
    EdgeInsets layoutMargins() const { return layoutMargins_; }
    void setLayoutMargins(const EdgeInsets& margins) { layoutMargins_ = margins; }

    virtual void layoutSubviews() {}
    void setNeedsLayout();
    bool needsLayout() const { return needsLayout_; }
    // Lays out this view and its subviews that asked for layout, top down.
    void layoutIfNeeded();

    virtual Size sizeThatFits(Size size) const { (void)size; return bounds_.size; }
    void sizeToFit();
    virtual Size intrinsicContentSize() const { return {-1, -1}; }  // -1: no intrinsic metric

    // --- Drawing into a recording context.
    virtual void drawRect(const Rect& rect) { (void)rect; }
    void setNeedsDisplay();
    bool needsDisplay() const { return needsDisplay_; }
    // How many times setNeedsDisplay was called.
    long setNeedsDisplayCount() const { return setNeedsDisplayCount_; }
    // Draws now when display was asked for; the drawing is kept in lastDrawing().
    void displayIfNeeded();
    // Runs drawRect over the bounds into a fresh context and returns it.
    std::shared_ptr<GraphicsContext> renderDrawing();
    std::shared_ptr<const GraphicsContext> lastDrawing() const { return lastDrawing_; }
    long drawCount() const { return drawCount_; }

    // --- Hit-testing and coordinates.
    // The deepest view under the point (in this view's coordinates) that takes
    // touches: hidden views, views with user interaction off or with alpha
    // below 0.01 are skipped with their subviews.
    virtual std::shared_ptr<View> hitTest(Point point);
    virtual bool pointInside(Point point) const;
    // Converts between this view's bounds coordinates and another view's
    // (nullptr: the window's, or the top of the tree's).
    Point convertPointToView(Point p, const View* view) const;
    Point convertPointFromView(Point p, const View* view) const;
    Rect convertRectToView(const Rect& r, const View* view) const;
    Rect convertRectFromView(const Rect& r, const View* view) const;

    // --- First responder.
    bool isFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    // A text input: the keyboard is up while it is first responder.
    virtual bool showsKeyboard() const { return false; }
    // Resigns the first responder found in this view's tree; true when none is left.
    bool endEditing(bool force);

    // --- Appearance defaults: applied once, when the view first enters a window.
    // Containers that show views outside a window (table rows, later) call it
    // before the view is first shown.
    void applyAppearanceIfNeeded();
    bool appearanceApplied() const { return appearanceApplied_; }

    // --- Animations (see Animation.h).
    static void animateWithDuration(double duration, const std::function<void()>& changes,
                                    std::function<void(bool)> completion = {}) {
        Animation::animate(duration, 0, 0, changes, std::move(completion));
    }
    static void animateWithDuration(double duration, double delay, unsigned long options,
                                    const std::function<void()>& changes, std::function<void(bool)> completion = {}) {
        Animation::animate(duration, delay, options, changes, std::move(completion));
    }

    // --- Layout constraints (see LayoutConstraint.h). The view holds the
    // constraints added to it and solves them when it lays out.
    bool translatesAutoresizingMaskIntoConstraints() const { return translatesAutoresizingMask_; }
    void setTranslatesAutoresizingMaskIntoConstraints(bool t) { translatesAutoresizingMask_ = t; }
    const std::vector<std::shared_ptr<LayoutConstraint>>& constraints() const { return constraints_; }
    void addConstraint(const std::shared_ptr<LayoutConstraint>& constraint);
    void addConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);
    void removeConstraint(const std::shared_ptr<LayoutConstraint>& constraint);
    void removeConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);
    // Asks for updateConstraints before the next layout.
    void setNeedsUpdateConstraints();
    void updateConstraintsIfNeeded();
    virtual void updateConstraints() {}

    // --- Gesture recognisers (held by the view; see GestureRecognizer.h).
    void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
    void removeGestureRecognizer(const GestureRecognizer* recognizer);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return gestureRecognizers_; }

    // The controller whose view this is (set by the controller), or nullptr.
    std::shared_ptr<ViewController> viewController() const { return viewController_.lock(); }
    void setViewController(std::weak_ptr<ViewController> vc) { viewController_ = std::move(vc); }

protected:
    // Hooks for subclasses (scroll views offset their bounds' origin).
    virtual void boundsSizeDidChange(Size oldSize);
    // Moves a subview's frame for a change of this view's size by its mask.
    static void autoresize(View& subview, Size oldSize, Size newSize);

private:
    void insertAt(const std::shared_ptr<View>& view, std::size_t index);
    void notifyWillMoveToWindow(Window* w);
    void notifyDidMoveToWindow(bool entered);
    Point toSuperview(Point p) const;
    Point fromSuperview(Point p) const;
    Point toRoot(Point p, const View** root) const;
    Point fromRoot(Point p, const View* root) const;
    void scheduleWindowUpdate();

    Point center_;
    Rect bounds_;
    AffineTransform transform_;
    std::weak_ptr<View> superview_;
    std::vector<std::shared_ptr<View>> subviews_;
    std::weak_ptr<ViewController> viewController_;
    Layer layer_;
    std::optional<Color> tintColor_;
    bool hidden_ = false;
    double alpha_ = 1;
    bool opaque_ = true;
    long tag_ = 0;
    bool userInteractionEnabled_ = true;
    ContentMode contentMode_ = ContentMode::ScaleToFill;
    unsigned autoresizingMask_ = Autoresizing::None;
    bool autoresizesSubviews_ = true;
    EdgeInsets layoutMargins_{8, 8, 8, 8};
    bool needsLayout_ = true;
    bool needsDisplay_ = true;
    long setNeedsDisplayCount_ = 0;
    long drawCount_ = 0;
    bool appearanceApplied_ = false;
    std::shared_ptr<const GraphicsContext> lastDrawing_;
    std::vector<std::shared_ptr<GestureRecognizer>> gestureRecognizers_;
    std::vector<std::shared_ptr<LayoutConstraint>> constraints_;
    bool translatesAutoresizingMask_ = true;
    bool needsUpdateConstraints_ = false;
};

}  // namespace ui
