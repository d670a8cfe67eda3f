/*
 * Implements the base view: geometry kept as bounds, center and transform; a subview tree owned
 * through shared pointers with weak superview links; and flags for layout and drawing. Frame is
 * derived: setFrame writes the center and, only without a transform, the bounds size, whose change
 * calls boundsSizeDidChange to autoresize children and ask for layout. insertAt and
 * removeFromSuperview run hooks in a fixed order and resign a first responder leaving its window.
 * setNeedsLayout and setNeedsDisplay only set flags and ask the window to schedule an update;
 * layoutIfNeeded and displayIfNeeded do the work top-down.
 */
#include "ui/View.h"

#include <algorithm>
#include <cmath>

#include "foundation/Log.h"
#include "ui/Appearance.h"
#include "ui/GestureRecognizer.h"
#include "ui/LayoutConstraint.h"
#include "ui/Keyboard.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

namespace ui {

View::View() = default;

View::View(const Rect& frame) {
    // standardized turns negative sizes positive; the bounds origin starts at zero.
    const Rect f = frame.standardized();
    bounds_ = Rect(Point{}, f.size);
    center_ = f.center();
}

View::~View() = default;

// ---- geometry

Rect View::frame() const {
    const Size s = bounds_.size;
    // Bounds 100x50 with center (60,40) and no transform gives the frame (10,15,100,50).
    const Rect local(-s.width / 2, -s.height / 2, s.width, s.height);
    const Rect r = transform_.isIdentity() ? local : transform_.apply(local);
    return r.offsetBy(center_.x, center_.y);
}

void View::setFrame(const Rect& frame) {
    const Rect f = frame.standardized();
    center_ = f.center();
    // With a non-identity transform only the center moves and the size is ignored.
    if (transform_.isIdentity() && f.size != bounds_.size) {
        const Size old = bounds_.size;
        bounds_.size = f.size;
        boundsSizeDidChange(old);
    }
}

void View::setBounds(const Rect& bounds) {
    const Size old = bounds_.size;
    bounds_ = bounds.standardized();
    // Only a size change notifies; moving the bounds origin, as scrolling does, does not relayout.
    if (old != bounds_.size) boundsSizeDidChange(old);
}

void View::setCenter(Point c) { center_ = c; }

void View::setTransform(const AffineTransform& t) { transform_ = t; }

void View::boundsSizeDidChange(Size oldSize) {
    if (autoresizesSubviews_) {
        // Iterates a copy so hooks that add or remove subviews don't break the loop.
        auto subs = subviews_;
        for (auto& s : subs) autoresize(*s, oldSize, bounds_.size);
    }
    setNeedsLayout();
    if (contentMode_ == ContentMode::Redraw) setNeedsDisplay();
}

void View::autoresize(View& v, Size oldSize, Size newSize) {
    const unsigned m = v.autoresizingMask_;
    if (m == Autoresizing::None) return;
    Rect f = v.frame();
    // Along one axis: the margin before, the size and the margin after share the
    // change in proportion to their current lengths (equally when all are 0).
    auto axis = [](double& origin, double& length, double oldTotal, double newTotal, bool flexBefore,
                   bool flexSize, bool flexAfter) {
        const double delta = newTotal - oldTotal;
        if (delta == 0 || !(flexBefore || flexSize || flexAfter)) return;
        // Example: old width 300, child at x 50 width 100 leaves 150 after it; with flexible width
        // and right margin and a new width 400, delta 100 splits over 0, 100 and 150 as 0, 40 and
        // 60, giving width 140 at the same x.
        const double before = origin, after = oldTotal - origin - length;
        double parts[3] = {flexBefore ? before : 0, flexSize ? length : 0, flexAfter ? after : 0};
        const bool flex[3] = {flexBefore, flexSize, flexAfter};
        double sum = parts[0] + parts[1] + parts[2];
        int count = int(flexBefore) + int(flexSize) + int(flexAfter);
        double share[3];
        for (int i = 0; i < 3; ++i)
            share[i] = !flex[i] ? 0 : (sum != 0 ? delta * parts[i] / sum : delta / count);
        origin += share[0];
        length += share[1];
        // A large shrink can make the size negative; it is held at 0.
        if (length < 0) length = 0;
    };
    axis(f.origin.x, f.size.width, oldSize.width, newSize.width, m & Autoresizing::FlexibleLeftMargin,
         m & Autoresizing::FlexibleWidth, m & Autoresizing::FlexibleRightMargin);
    axis(f.origin.y, f.size.height, oldSize.height, newSize.height, m & Autoresizing::FlexibleTopMargin,
         m & Autoresizing::FlexibleHeight, m & Autoresizing::FlexibleBottomMargin);
    // setFrame on the child may change its size and so autoresize its own children in turn.
    v.setFrame(f);
}

// ---- tree

std::shared_ptr<Window> View::window() const {
    const View* v = this;
    while (v) {
        // The first ancestor that is a window wins; a detached chain yields null.
        if (auto* w = const_cast<View*>(v)->asWindow()) return w->sharedSelf<Window>();
        auto s = v->superview_.lock();
        if (!s) return nullptr;
        v = s.get();
    }
    return nullptr;
}

bool View::isDescendantOfView(const View* view) const {
    if (!view) return false;
    // A view counts as its own descendant.
    if (this == view) return true;
    for (auto s = superview_.lock(); s; s = s->superview_.lock())
        if (s.get() == view) return true;
    return false;
}

void View::notifyWillMoveToWindow(Window* w) {
    willMoveToWindow(w);
    auto subs = subviews_;
    for (auto& s : subs) s->notifyWillMoveToWindow(w);
}

void View::notifyDidMoveToWindow(bool entered) {
    if (entered) {
        // Appearance is applied once per view, and layout is marked needed without scheduling,
        // since the window's update reaches it anyway.
        applyAppearanceIfNeeded();
        needsLayout_ = true;
    }
    didMoveToWindow();
    auto subs = subviews_;
    for (auto& s : subs) s->notifyDidMoveToWindow(entered);
}

void View::insertAt(const std::shared_ptr<View>& view, std::size_t index) {
    if (!view || view.get() == this) return;
    // Adding an ancestor would make a cycle in the tree, so it is refused.
    if (isDescendantOfView(view.get())) {
        fnd::log("ui: refusing to add a view to its own subview");
        return;
    }
    auto self = sharedSelf<View>();
    // sharedSelf returns null unless a shared_ptr owns this view, and the weak superview link
    // needs one.
    if (!self) {
        fnd::log("ui: addSubview on a view that is not owned by a shared_ptr");
        return;
    }
    auto keep = view;  // the old superview may hold the last reference
    auto oldSuper = view->superview_.lock();
    // Reordering within the same parent runs no hooks; the index drops by one past the old slot
    // because the erase shifted later items: [A,B,C] with A to index 3 gives [B,C,A].
    if (oldSuper.get() == this) {
        auto it = std::find(subviews_.begin(), subviews_.end(), view);
        std::size_t old = static_cast<std::size_t>(it - subviews_.begin());
        subviews_.erase(it);
        if (index > old) --index;
        subviews_.insert(subviews_.begin() + static_cast<long>(std::min(index, subviews_.size())), view);
        setNeedsLayout();
        return;
    }
    auto oldWindow = view->window();
    auto newWindow = window();
    view->willMoveToSuperview(this);
    // Window notices go out only when the window actually changes.
    if (oldWindow != newWindow) view->notifyWillMoveToWindow(newWindow.get());
    if (oldSuper) {
        if (oldWindow != newWindow && oldWindow) {
            // A first responder inside the moving subtree resigns before it leaves its window.
            if (auto fr = oldWindow->firstResponder(); fr && fr->isDescendantOfView(view.get())) fr->resignFirstResponder();
        }
        oldSuper->willRemoveSubview(view.get());
        auto& s = oldSuper->subviews_;
        s.erase(std::remove(s.begin(), s.end(), view), s.end());
    }
    subviews_.insert(subviews_.begin() + static_cast<long>(std::min(index, subviews_.size())), view);
    // The link is set after insertion so didMoveToWindow and later hooks see the new superview and
    // window.
    view->superview_ = self;
    // Recognisers added while the view was being built (before a shared_ptr owned it) learn their view now.
    for (auto& g : view->gestureRecognizers_)
        if (!g->view()) g->attachTo(view);
    for (auto& c : view->constraints_)
        if (!c->holder()) c->setHolder(view);
    // entered is true only when the new window exists.
    if (oldWindow != newWindow) view->notifyDidMoveToWindow(newWindow != nullptr);
    view->didMoveToSuperview();
    didAddSubview(view.get());
    view->setNeedsLayout();
    setNeedsLayout();
}

void View::addSubview(const std::shared_ptr<View>& view) { insertAt(view, subviews_.size()); }

void View::insertSubview(const std::shared_ptr<View>& view, long index) {
    // Negative indexes become 0; too large ones are clamped to the end in insertAt.
    insertAt(view, index < 0 ? 0 : static_cast<std::size_t>(index));
}

void View::insertSubviewBelow(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling) {
    auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
    // An unknown sibling falls back to appending on top.
    if (it == subviews_.end()) return addSubview(view);
    insertAt(view, static_cast<std::size_t>(it - subviews_.begin()));
}

void View::insertSubviewAbove(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling) {
    auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
    if (it == subviews_.end()) return addSubview(view);
    insertAt(view, static_cast<std::size_t>(it - subviews_.begin()) + 1);
}

void View::bringSubviewToFront(const std::shared_ptr<View>& view) {
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    if (it == subviews_.end()) return;
    subviews_.erase(it);
    // Front and back moves only reorder: no hooks and no layout request.
    subviews_.push_back(view);
}

void View::sendSubviewToBack(const std::shared_ptr<View>& view) {
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    if (it == subviews_.end()) return;
    subviews_.erase(it);
    subviews_.insert(subviews_.begin(), view);
}

void View::exchangeSubviewAtIndex(long a, long b) {
    const long n = static_cast<long>(subviews_.size());
    // Any index out of range makes the call do nothing.
    if (a < 0 || b < 0 || a >= n || b >= n) return;
    std::swap(subviews_[static_cast<std::size_t>(a)], subviews_[static_cast<std::size_t>(b)]);
}

void View::removeFromSuperview() {
    auto sup = superview_.lock();
    if (!sup) return;
    // The parent may hold the last reference, and the hooks below still use this view.
    auto self = sharedSelf<View>();  // keep alive until the hooks have run
    auto oldWindow = window();
    if (oldWindow) {
        // The first responder resigns before any hook runs, while the view is still in the window.
        if (auto fr = oldWindow->firstResponder(); fr && fr->isDescendantOfView(this)) fr->resignFirstResponder();
    }
    willMoveToSuperview(nullptr);
    if (oldWindow) notifyWillMoveToWindow(nullptr);
    sup->willRemoveSubview(this);
    auto& s = sup->subviews_;
    s.erase(std::remove_if(s.begin(), s.end(), [this](const std::shared_ptr<View>& v) { return v.get() == this; }),
            s.end());
    superview_.reset();
    // Sent after the link is cleared, so didMoveToWindow sees no window.
    if (oldWindow) notifyDidMoveToWindow(false);
    didMoveToSuperview();
    sup->setNeedsLayout();
}

std::shared_ptr<View> View::viewWithTag(long tag) {
    // Depth-first, this view first, then subviews in order; the first match wins.
    if (tag_ == tag) return sharedSelf<View>();
    for (auto& s : subviews_)
        if (auto v = s->viewWithTag(tag)) return v;
    return nullptr;
}

// ---- look

std::optional<Color> View::tintColor() const {
    if (tintColor_) return tintColor_;
    // With no own tint the nearest ancestor's is used; none at all gives nullopt.
    if (auto s = superview_.lock()) return s->tintColor();
    return std::nullopt;
}

bool View::isVisibleOnScreen() const {
    const View* v = this;
    std::shared_ptr<View> hold;
    while (v) {
        // Hidden or nearly transparent anywhere up to the window means not visible; a chain with
        // no window is never visible.
        if (v->hidden_ || v->alpha_ < 0.01) return false;
        if (const_cast<View*>(v)->asWindow()) return true;
        hold = v->superview_.lock();
        // hold keeps the superview alive while v points into it.
        v = hold.get();
    }
    return false;
}

// ---- layout and display

void View::scheduleWindowUpdate() {
    if (auto w = window()) w->scheduleUpdate();
}

void View::setNeedsLayout() {
    needsLayout_ = true;
    scheduleWindowUpdate();
}

void View::layoutIfNeeded() {
    auto self = sharedSelf<View>();
    updateConstraintsIfNeeded();
    // The flag clears before layoutSubviews so a request made during layout starts a new pass.
    if (needsLayout_) {
        needsLayout_ = false;
        auto vc = viewController_.lock();
        if (vc) vc->viewWillLayoutSubviews();
        // Constraints solve before layoutSubviews, between the controller's will and did calls.
        if (!constraints_.empty()) solveConstraints(*this);
        layoutSubviews();
        if (vc) vc->viewDidLayoutSubviews();
    }
    auto subs = subviews_;
    // Subviews are visited even when this view needed no layout.
    for (auto& s : subs) s->layoutIfNeeded();
}

void View::sizeToFit() {
    // The current bounds size is the proposal; the frame origin is kept.
    const Size s = sizeThatFits(bounds_.size);
    Rect f = frame();
    f.size = s;
    setFrame(f);
}

void View::setNeedsDisplay() {
    needsDisplay_ = true;
    ++setNeedsDisplayCount_;
    scheduleWindowUpdate();
}

std::shared_ptr<GraphicsContext> View::renderDrawing() {
    auto ctx = std::make_shared<GraphicsContext>();
    // drawRect draws into the pushed context, which is popped before returning.
    GraphicsContext::push(ctx.get());
    drawRect(bounds_);
    GraphicsContext::pop();
    ++drawCount_;
    return ctx;
}

void View::displayIfNeeded() {
    if (!needsDisplay_) return;
    needsDisplay_ = false;
    // The last drawing is replaced only when a redraw was requested.
    lastDrawing_ = renderDrawing();
}

// ---- hit-testing and coordinates

bool View::pointInside(Point p) const { return bounds_.contains(p); }

std::shared_ptr<View> View::hitTest(Point p) {
    // Hidden, disabled and nearly transparent views hide their whole subtree from hits.
    if (hidden_ || !userInteractionEnabled_ || alpha_ < 0.01) return nullptr;
    if (!pointInside(p)) return nullptr;
    auto subs = subviews_;
    // The last subview is frontmost, so it is tried first.
    for (auto it = subs.rbegin(); it != subs.rend(); ++it)
        if (auto hit = (*it)->hitTest((*it)->fromSuperview(p))) return hit;
    return sharedSelf<View>();
}

Point View::toSuperview(Point p) const {
    const Point bc{bounds_.origin.x + bounds_.size.width / 2, bounds_.origin.y + bounds_.size.height / 2};
    // Offset from the bounds center, transformed, then placed at the center: bounds (0,0,100,50),
    // center (60,40) maps (0,0) to (10,15).
    const Point d = transform_.apply(Point{p.x - bc.x, p.y - bc.y});
    return {center_.x + d.x, center_.y + d.y};
}

Point View::fromSuperview(Point p) const {
    const Point bc{bounds_.origin.x + bounds_.size.width / 2, bounds_.origin.y + bounds_.size.height / 2};
    const Point d = transform_.invert().apply(Point{p.x - center_.x, p.y - center_.y});
    return {bc.x + d.x, bc.y + d.y};
}

Point View::toRoot(Point p, const View** root) const {
    const View* v = this;
    std::shared_ptr<View> hold;
    while (true) {
        // Climbs to the window or the topmost view and reports it through root.
        if (const_cast<View*>(v)->asWindow()) break;
        auto s = v->superview_.lock();
        if (!s) break;
        p = v->toSuperview(p);
        hold = s;
        v = s.get();
    }
    *root = v;
    return p;
}

Point View::fromRoot(Point p, const View* root) const {
    std::vector<const View*> chain;
    const View* v = this;
    std::vector<std::shared_ptr<View>> hold;
    while (v && v != root) {
        chain.push_back(v);
        auto s = v->superview_.lock();
        hold.push_back(s);
        v = s.get();
    }
    // Applies the inverse steps from the top of the chain down.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) p = (*it)->fromSuperview(p);
    return p;
}

Point View::convertPointToView(Point p, const View* view) const {
    const View* root = nullptr;
    Point r = toRoot(p, &root);
    // A null view or one in the same root returns root coordinates; a view under another root also
    // gets these unchanged.
    if (!view || view == root) return r;
    const View* otherRoot = nullptr;
    view->toRoot(Point{}, &otherRoot);
    if (otherRoot != root) return r;
    return view->fromRoot(r, root);
}

Point View::convertPointFromView(Point p, const View* view) const {
    // A null view means the point is in this view's root coordinates.
    if (!view) {
        const View* root = nullptr;
        toRoot(Point{}, &root);
        return fromRoot(p, root);
    }
    return view->convertPointToView(p, this);
}

Rect View::convertRectToView(const Rect& r, const View* view) const {
    Point a = convertPointToView(r.origin, view);
    Point b = convertPointToView(Point{r.origin.x + r.size.width, r.origin.y + r.size.height}, view);
    // The rect is rebuilt from its two converted corners with non-negative width and height.
    return Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y));
}

Rect View::convertRectFromView(const Rect& r, const View* view) const {
    Point a = convertPointFromView(r.origin, view);
    Point b = convertPointFromView(Point{r.origin.x + r.size.width, r.origin.y + r.size.height}, view);
    return Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y));
}

// ---- first responder

bool View::isFirstResponder() const {
    auto w = window();
    return w && w->firstResponder().get() == this;
}

bool View::becomeFirstResponder() {
    if (!canBecomeFirstResponder()) return false;
    auto w = window();
    if (!w) return false;
    Keyboard::Deferral moving;  // from one input to the next the keyboard stays up
    // The current responder must resign first; a refusal leaves it in place.
    if (auto current = w->firstResponder(); current && current.get() != this && !current->resignFirstResponder())
        return false;
    w->setFirstResponder(sharedSelf<View>());
    return true;
}

bool View::resignFirstResponder() {
    auto w = window();
    // Always succeeds; it only clears the window's responder when it is this view.
    if (w && w->firstResponder().get() == this) w->setFirstResponder(nullptr);
    return true;
}

bool View::endEditing(bool force) {
    auto w = window();
    if (!w) return true;
    auto fr = w->firstResponder();
    if (!fr || !fr->isDescendantOfView(this)) return true;
    bool resigned = fr->resignFirstResponder();
    // force clears the responder even after a refusal.
    if (!resigned && force) {
        w->setFirstResponder(nullptr);
        resigned = true;
    }
    return resigned;
}

// ---- layout constraints

void View::addConstraint(const std::shared_ptr<LayoutConstraint>& c) {
    if (!c) return;
    // A constraint has one holder: it leaves the old view first.
    if (auto old = c->holder(); old && old.get() != this) old->removeConstraint(c);
    if (std::find(constraints_.begin(), constraints_.end(), c) == constraints_.end()) constraints_.push_back(c);
    c->setHolder(sharedSelf<View>());
    setNeedsLayout();
    if (auto s = superview()) s->setNeedsLayout();  // it solves this view's own size
}

void View::addConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& cs) {
    for (const auto& c : cs) addConstraint(c);
}

void View::removeConstraint(const std::shared_ptr<LayoutConstraint>& c) {
    auto it = std::find(constraints_.begin(), constraints_.end(), c);
    if (it == constraints_.end()) return;
    constraints_.erase(it);
    // Only clears the holder when it is still this view.
    if (c->holder().get() == this) c->setHolder(nullptr);
    setNeedsLayout();
    if (auto s = superview()) s->setNeedsLayout();
}

void View::removeConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& cs) {
    for (const auto& c : cs) removeConstraint(c);
}

void View::setNeedsUpdateConstraints() {
    needsUpdateConstraints_ = true;
    setNeedsLayout();
}

void View::updateConstraintsIfNeeded() {
    if (!needsUpdateConstraints_) return;
    needsUpdateConstraints_ = false;
    updateConstraints();
}

// ---- gesture recognisers

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer) {
    if (!recognizer) return;
    // A recogniser belongs to one view at a time.
    if (auto old = recognizer->view(); old && old.get() != this) old->removeGestureRecognizer(recognizer.get());
    // Adding a recogniser already here does nothing.
    if (std::find(gestureRecognizers_.begin(), gestureRecognizers_.end(), recognizer) != gestureRecognizers_.end()) return;
    gestureRecognizers_.push_back(recognizer);
    recognizer->attachTo(sharedSelf<View>());
}

void View::removeGestureRecognizer(const GestureRecognizer* recognizer) {
    auto it = std::find_if(gestureRecognizers_.begin(), gestureRecognizers_.end(),
                           [recognizer](const auto& g) { return g.get() == recognizer; });
    if (it == gestureRecognizers_.end()) return;
    // Kept alive across erase so attachTo runs on a live object.
    auto keep = *it;
    gestureRecognizers_.erase(it);
    keep->attachTo(nullptr);
}

// ---- appearance

void View::applyAppearanceIfNeeded() {
    // Runs once per view, even if the view leaves and re-enters a window.
    if (appearanceApplied_) return;
    appearanceApplied_ = true;
    Appearance::applyTo(*this);
}

}  // namespace ui
