/*
 * Checks the view tree of the ui library through its public calls: how a parent's size change is
 * shared among subviews by their autoresizing masks, which view a point hits, how points convert
 * through transforms and bounds origins, how subviews are ordered and moved, the order of move,
 * layout and drawing callbacks, what a drawing records, first-responder resignation, and
 * appearance values replayed when a view reaches a window. Each test builds its own views, and
 * those that need a window or the run loop get one from showWindow and turn the loop with
 * runUntilIdle from the PlatformTest fixture. The small subclasses override hooks only to record
 * what the framework calls and in what order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "support/Harness.h"
#include "support/UiHarness.h"
#include "ui/Appearance.h"
#include "ui/Application.h"
#include "ui/Control.h"
#include "ui/View.h"
#include "ui/Window.h"

namespace {

using ui::Autoresizing::FlexibleBottomMargin;
using ui::Autoresizing::FlexibleHeight;
using ui::Autoresizing::FlexibleLeftMargin;
using ui::Autoresizing::FlexibleRightMargin;
using ui::Autoresizing::FlexibleTopMargin;
using ui::Autoresizing::FlexibleWidth;

class ViewTest : public dravo::test::PlatformTest {
protected:
    // Gives a window that is key and visible, so views added to it have a window for hit testing,
    // move callbacks and appearance replay.
    std::shared_ptr<ui::Window> showWindow() {
        auto w = std::make_shared<ui::Window>();
        w->makeKeyAndVisible();
        return w;
    }
};

// The parent grows by 100 in width and 50 in height. Before the resize, the child's left margin is
// 10 and its right margin is 60 (100 - 10 - 30); its top margin is 20 and its bottom margin is 40.
// Flexible parts share the change in proportion to their current sizes. Left and right margins
// together take 10/70 and 60/70 of 100, so x becomes 10 + 100 × 10 / 70. Left, width and right sum
// to 100, so each doubles, giving x 20 and width 60. A lone flexible part takes the whole change,
// as width 30 + 100 = 130.
TEST_F(ViewTest, AutoresizingSharesASizeChangeByTheMask) {
    struct Case {
        unsigned mask;
        ui::Rect expected;
    };
    // The parent goes from 100 x 100 to 200 x 150; the child starts at (10, 20, 30, 40).
    const Case cases[] = {
        {0, {10, 20, 30, 40}},
        {FlexibleWidth, {10, 20, 130, 40}},
        {FlexibleLeftMargin, {110, 20, 30, 40}},
        {FlexibleRightMargin, {10, 20, 30, 40}},
        {FlexibleLeftMargin | FlexibleRightMargin, {10 + 100.0 * 10 / 70, 20, 30, 40}},
        {FlexibleLeftMargin | FlexibleWidth | FlexibleRightMargin, {20, 20, 60, 40}},
        {FlexibleHeight, {10, 20, 30, 90}},
        {FlexibleTopMargin | FlexibleBottomMargin, {10, 20 + 50.0 * 20 / 60, 30, 40}},
        {FlexibleWidth | FlexibleHeight, {10, 20, 130, 90}},
        {FlexibleTopMargin, {10, 70, 30, 40}},
    };
    // Each case gets a fresh parent and child, so no earlier resize carries into the next
    // expectation. The mask is set before addSubview and only the later setFrame on the parent
    // drives the change.
    for (const auto& c : cases) {
        auto parent = std::make_shared<ui::View>(ui::Rect(0, 0, 100, 100));
        auto child = std::make_shared<ui::View>(ui::Rect(10, 20, 30, 40));
        child->setAutoresizingMask(c.mask);
        parent->addSubview(child);
        parent->setFrame(ui::Rect(0, 0, 200, 150));
        const auto f = child->frame();
        // Fractional expectations such as 10 + 100 × 10 / 70 are compared within 1e-9 rather than
        // for equality, and the mask is streamed so a failure names its case.
        EXPECT_NEAR(f.origin.x, c.expected.origin.x, 1e-9) << "mask " << c.mask;
        EXPECT_NEAR(f.origin.y, c.expected.origin.y, 1e-9) << "mask " << c.mask;
        EXPECT_NEAR(f.size.width, c.expected.size.width, 1e-9) << "mask " << c.mask;
        EXPECT_NEAR(f.size.height, c.expected.size.height, 1e-9) << "mask " << c.mask;
    }
}

// Widening the parent from 100 to 320 gives the FlexibleWidth child a width of 320. That growth of
// 220 is passed on again, so the grandchild with a flexible left margin moves from x 0 to 220.
TEST_F(ViewTest, AutoresizingCascadesAndCanBeSwitchedOff) {
    auto parent = std::make_shared<ui::View>(ui::Rect(0, 0, 100, 100));
    auto child = std::make_shared<ui::View>(ui::Rect(0, 0, 100, 50));
    auto grandchild = std::make_shared<ui::View>(ui::Rect(0, 0, 10, 10));
    child->setAutoresizingMask(FlexibleWidth);
    grandchild->setAutoresizingMask(FlexibleLeftMargin);
    parent->addSubview(child);
    child->addSubview(grandchild);
    parent->setFrame(ui::Rect(0, 0, 320, 100));
    EXPECT_EQ(child->frame(), ui::Rect(0, 0, 320, 50));
    EXPECT_EQ(grandchild->frame(), ui::Rect(220, 0, 10, 10));

    // With autoresizing of subviews turned off, shrinking the parent back to 100 leaves the child
    // at the width of 320 it reached before.
    parent->setAutoresizesSubviews(false);
    parent->setFrame(ui::Rect(0, 0, 100, 100));
    EXPECT_EQ(child->frame(), ui::Rect(0, 0, 320, 50));
}

// Points are given in window coordinates, and the container sits at (10, 10), so each point is 10
// less on both axes inside it. Subviews added later lie in front. Hidden views, nearly transparent
// views and views with interaction off are passed over along with their subviews, so the next view
// back or the container itself answers.
TEST_F(ViewTest, HitTestingFindsTheTopmostViewThatTakesTouches) {
    auto window = showWindow();
    auto container = std::make_shared<ui::View>(ui::Rect(10, 10, 200, 200));
    auto back = std::make_shared<ui::View>(ui::Rect(0, 0, 100, 100));
    auto front = std::make_shared<ui::View>(ui::Rect(50, 50, 100, 100));
    auto hidden = std::make_shared<ui::View>(ui::Rect(0, 0, 40, 40));
    auto faint = std::make_shared<ui::View>(ui::Rect(0, 60, 40, 40));
    auto inert = std::make_shared<ui::View>(ui::Rect(150, 0, 50, 50));
    auto inertChild = std::make_shared<ui::View>(ui::Rect(0, 0, 10, 10));
    auto outside = std::make_shared<ui::View>(ui::Rect(190, 190, 50, 50));  // sticks out of the container
    hidden->setHidden(true);
    // An alpha of 0.005 is low enough that hit testing is expected to skip the view.
    faint->setAlpha(0.005);
    inert->setUserInteractionEnabled(false);
    window->addSubview(container);
    // The order of adding sets the stacking, so outside ends up frontmost and back rearmost.
    for (auto& v : {back, front, hidden, faint, inert, outside}) container->addSubview(v);
    inert->addSubview(inertChild);

    struct Case {
        ui::Point point;  // window coordinates
        std::shared_ptr<ui::View> expected;
        const char* what;
    };
    // (70, 70) is (60, 60) in the container, inside both back and front, and front wins because it
    // was added later. (165, 15) is (155, 5), inside inert and at (5, 5) inside its child, yet the
    // container answers. (230, 230) is (220, 220), inside outside's frame but beyond the
    // container's 200 × 200, so the point falls through to the window. A subview is reached only
    // where it lies within its superview.
    const Case cases[] = {
        {{20, 20}, back, "under the hidden view"},
        {{70, 70}, front, "where back and front overlap"},
        {{20, 80}, back, "under the nearly transparent view"},
        {{165, 15}, container, "on the view with interaction off and its child"},
        {{205, 205}, outside, "inside the container, on the part of a subview"},
        {{230, 230}, window, "on the part of a subview outside its superview"},
        {{500, 500}, nullptr, "outside the window"},
    };
    for (const auto& c : cases) EXPECT_EQ(window->hitTest(c.point), c.expected) << c.what;
}

TEST_F(ViewTest, ConvertsPointsThroughTransformsAndBoundsOrigins) {
    auto window = showWindow();
    auto a = std::make_shared<ui::View>(ui::Rect(100, 100, 100, 50));
    auto b = std::make_shared<ui::View>(ui::Rect(10, 10, 20, 20));
    window->addSubview(a);
    a->addSubview(b);
    // A quarter turn of a about its centre carries b with it, so both conversions and hit tests
    // have to go through the transform.
    a->setTransform(ui::AffineTransform::makeRotation(M_PI / 2));  // turns round its centre (150, 125)
    // Passing nullptr as the target gives window coordinates. The expected (165, 85) is a's centre
    // (150, 125) plus the turned offset (15, -40).
    ui::Point p = b->convertPointToView({0, 0}, nullptr);
    // b's origin is (10, 10) in a, i.e. (-40, -15) from a's centre; turned: (15, -40).
    EXPECT_NEAR(p.x, 165, 1e-9);
    EXPECT_NEAR(p.y, 85, 1e-9);
    // Converting back through the inverse transform returns b's own origin.
    ui::Point back = b->convertPointFromView(p, nullptr);
    EXPECT_NEAR(back.x, 0, 1e-9);
    EXPECT_NEAR(back.y, 0, 1e-9);
    // b's centre (20, 20 in a) is (-30, -5) from a's centre; turned: (5, -30).
    EXPECT_EQ(window->hitTest({155, 95}), b);
    // After the turn, a covers x 125 to 175 and y 75 to 175, so (110, 110) misses it and the
    // window answers.
    EXPECT_EQ(window->hitTest({110, 110}), window);  // inside a's frame before the turn, outside after

    a->setTransform(ui::AffineTransform::identity());
    // A bounds origin of (0, 30) shifts a's content up by 30. b's origin at y 10 lies at 10 - 30 =
    // -20 in a's frame, which is 100 - 20 = 80 in the window.
    a->setBounds(ui::Rect(0, 30, 100, 50));  // scrolled by 30
    p = b->convertPointToView({0, 0}, window.get());
    EXPECT_DOUBLE_EQ(p.y, 80);
}

// subviews() is ordered back to front. insertSubview at index 0 puts c behind a and b, and
// insertSubviewAbove places a view directly over another.
TEST_F(ViewTest, SubviewOrderAndTreeChanges) {
    auto window = showWindow();
    auto root = std::make_shared<ui::View>(ui::Rect(0, 0, 10, 10));
    auto a = std::make_shared<ui::View>(), b = std::make_shared<ui::View>(), c = std::make_shared<ui::View>();
    a->setTag(1); b->setTag(2); c->setTag(3);
    root->addSubview(a);
    root->addSubview(b);
    root->insertSubview(c, 0);
    EXPECT_EQ(root->subviews(), (std::vector<std::shared_ptr<ui::View>>{c, a, b}));
    root->addSubview(c);  // already there: to the front
    EXPECT_EQ(root->subviews(), (std::vector<std::shared_ptr<ui::View>>{a, b, c}));
    root->sendSubviewToBack(b);
    // After b is sent to the back the order is b, a, c. Placing a above c then gives b, c, a.
    root->insertSubviewAbove(a, c);
    EXPECT_EQ(root->subviews(), (std::vector<std::shared_ptr<ui::View>>{b, c, a}));

    // a is root's subview, so putting root under a would make root its own ancestor. The call
    // leaves root without a superview.
    a->addSubview(root);  // would make a loop
    EXPECT_EQ(root->superview(), nullptr);
    // viewWithTag searches the views below root: tag 3 finds c, and an unused tag gives nullptr.
    EXPECT_EQ(root->viewWithTag(3), c);
    EXPECT_EQ(root->viewWithTag(99), nullptr);

    // Moving a view to another parent leaves the old one.
    auto other = std::make_shared<ui::View>();
    // A view has one superview, so adding a to other takes it out of root and leaves b and c.
    other->addSubview(a);
    EXPECT_EQ(root->subviews().size(), 2u);
    EXPECT_EQ(a->superview(), other);

    window->addSubview(root);
    // c has the window while root is in it and loses it as soon as c leaves root.
    EXPECT_EQ(c->window(), window);
    c->removeFromSuperview();
    EXPECT_EQ(c->window(), nullptr);
    EXPECT_EQ(c->superview(), nullptr);
}

// Records each move and layout callback by name, choosing the name by whether a window or
// superview is passed or present, so tests can compare the exact order. drawRect strokes a single
// red, round-capped half circle of radius 10 about the rect's centre.
class TrackingView : public ui::View {
public:
    using View::View;
    std::vector<std::string> events;
    void willMoveToWindow(ui::Window* w) override { events.push_back(w ? "willMoveToWindow" : "willMoveToNoWindow"); }
    void didMoveToWindow() override { events.push_back(window() ? "didMoveToWindow" : "didMoveToNoWindow"); }
    void willMoveToSuperview(ui::View* s) override { events.push_back(s ? "willMoveToSuperview" : "willMoveToNoSuperview"); }
    void didMoveToSuperview() override { events.push_back("didMoveToSuperview"); }
    void layoutSubviews() override { events.push_back("layoutSubviews"); }
    void drawRect(const ui::Rect& r) override {
        auto* ctx = ui::GraphicsContext::current();
        ctx->setStrokeColor(ui::Color::redColor());
        ctx->setLineWidth(5);
        ctx->setLineCap(ui::LineCap::Round);
        ctx->addArc(r.midX(), r.midY(), 10, -M_PI / 2, M_PI / 2, false);
        ctx->strokePath();
    }
};

TEST_F(ViewTest, MovesLayoutAndDrawingHappenInOrderOnTheRunLoop) {
    auto window = showWindow();
    auto holder = std::make_shared<ui::View>(ui::Rect(0, 0, 50, 50));
    auto v = std::make_shared<TrackingView>(ui::Rect(0, 0, 40, 40));
    holder->addSubview(v);
    // Adding v to a holder that is outside any window produces only the superview callbacks.
    EXPECT_EQ(v->events, (std::vector<std::string>{"willMoveToSuperview", "didMoveToSuperview"}));
    v->events.clear();

    window->addSubview(holder);
    // Adding the holder to the window gives v the window callbacks, even though v's own superview
    // does not change.
    EXPECT_EQ(v->events, (std::vector<std::string>{"willMoveToWindow", "didMoveToWindow"}));
    v->events.clear();

    // The two layout requests and one display request are only noted at this point. The next turn
    // of the run loop gives a single layoutSubviews and a single drawing.
    v->setNeedsLayout();
    v->setNeedsLayout();
    v->setNeedsDisplay();
    EXPECT_TRUE(v->events.empty());  // nothing until the run loop turns
    runUntilIdle();
    EXPECT_EQ(v->events, (std::vector<std::string>{"layoutSubviews"}));
    EXPECT_EQ(v->setNeedsDisplayCount(), 1);
    ASSERT_TRUE(v->lastDrawing());
    const auto& ops = v->lastDrawing()->operations();
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].kind, ui::DrawOperation::Kind::Stroke);
    EXPECT_EQ(ops[0].color, ui::Color::redColor());
    EXPECT_EQ(ops[0].lineWidth, 5);
    EXPECT_EQ(ops[0].lineCap, ui::LineCap::Round);
    ASSERT_EQ(ops[0].path.size(), 1u);
    EXPECT_EQ(ops[0].path[0].kind, ui::PathElement::Kind::Arc);
    // For the 40 × 40 view, the arc's recorded point is the centre (20, 20), taken from r.midX()
    // and r.midY().
    EXPECT_EQ(ops[0].path[0].point, (ui::Point{20, 20}));

    v->events.clear();
    v->removeFromSuperview();
    // On removal, both will-callbacks come before both did-callbacks, with superview before
    // window. didMoveToSuperview records the same name whether or not a superview remains.
    EXPECT_EQ(v->events, (std::vector<std::string>{"willMoveToNoSuperview", "willMoveToNoWindow",
                                                   "didMoveToNoWindow", "didMoveToSuperview"}));
}

// Draws text in gray and then fills its whole rect in red, so the test can tell which colour the
// text record took.
class CaptionView : public ui::View {
public:
    using View::View;
    void drawRect(const ui::Rect& r) override {
        auto* ctx = ui::GraphicsContext::current();
        ctx->setFillColor(ui::Color::grayColor());
        ctx->drawText("输入新消息", ui::Rect(10, 7, r.width(), r.height()), ui::Font::systemFontOfSize(16),
                      ui::TextAlignment::Center, ui::LineBreakMode::TruncatingTail);
        ctx->setFillColor(ui::Color::redColor());
        ctx->fillRect(r);
    }
};

// renderDrawing draws a view that is in no window. The text goes to texts() and the fill to
// operations(), one entry each.
TEST_F(ViewTest, TextIsRecordedWithItsRectangleFontColourAndLayout) {
    auto v = std::make_shared<CaptionView>(ui::Rect(0, 0, 200, 36));
    auto drawing = v->renderDrawing();
    ASSERT_EQ(drawing->texts().size(), 1u);
    const auto& text = drawing->texts()[0];
    EXPECT_EQ(text.text, "输入新消息");
    // The text rect keeps the (10, 7) offset together with the full 200 × 36 size passed to
    // drawText.
    EXPECT_EQ(text.rect, ui::Rect(10, 7, 200, 36));
    EXPECT_EQ(text.font, ui::Font::systemFontOfSize(16));
    // The colour in force when the text was drawn, not the one set after.
    EXPECT_EQ(text.color, ui::Color::grayColor());
    EXPECT_EQ(text.alignment, ui::TextAlignment::Center);
    EXPECT_EQ(text.lineBreakMode, ui::LineBreakMode::TruncatingTail);
    ASSERT_EQ(drawing->operations().size(), 1u);
    EXPECT_EQ(drawing->operations()[0].color, ui::Color::redColor());
}

// Default margins are 8 on every side. The label's text layout is expected not to depend on them,
// so the lines, line widths and fitting size match for both labels.
TEST_F(ViewTest, LayoutMarginsAreKeptAndALabelLaysOutItsTextAsWithout) {
    auto plain = std::make_shared<ui::Label>(ui::Rect(0, 0, 200, 42));
    auto margined = std::make_shared<ui::Label>(ui::Rect(0, 0, 200, 42));
    EXPECT_EQ(plain->layoutMargins(), (ui::EdgeInsets{8, 8, 8, 8}));
    margined->setLayoutMargins({5, 6, 7, 9});
    EXPECT_EQ(margined->layoutMargins(), (ui::EdgeInsets{5, 6, 7, 9}));

    // A name that fills the line shows the same characters, as wide, with margins or without.
    for (auto& label : {plain, margined}) label->setText(" 一份名字很长很长很长很长很长很长的合同");
    const ui::TextLayout a = plain->displayedLayout(), b = margined->displayedLayout();
    ASSERT_TRUE(a.truncated);
    EXPECT_EQ(b.lines, a.lines);
    EXPECT_EQ(b.lineWidths, a.lineWidths);
    // sizeThatFits at width 200 is also expected to give the same size with the margins and
    // without them.
    EXPECT_EQ(margined->sizeThatFits({200, 0}), plain->sizeThatFits({200, 0}));
}

// A control that can become first responder, with a switch that makes resignFirstResponder refuse
// instead of passing the call on to Control.
class FieldLike : public ui::Control {
public:
    using Control::Control;
    bool canBecomeFirstResponder() const override { return true; }
    bool refuseToResign = false;
    bool resignFirstResponder() override { return refuseToResign ? false : Control::resignFirstResponder(); }
};

TEST_F(ViewTest, EndEditingResignsTheFirstResponderInTheTree) {
    auto window = showWindow();
    auto form = std::make_shared<ui::View>(ui::Rect(0, 0, 100, 100));
    auto field = std::make_shared<FieldLike>(ui::Rect(0, 0, 10, 10));
    window->addSubview(form);
    form->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_TRUE(field->isFirstResponder());

    field->refuseToResign = true;
    // endEditing(false) asks the first responder in the tree to resign and reports its refusal.
    // endEditing(true) ends editing even while the field refuses.
    EXPECT_FALSE(form->endEditing(false));
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_TRUE(form->endEditing(true));
    EXPECT_FALSE(field->isFirstResponder());

    auto plain = std::make_shared<ui::View>();
    form->addSubview(plain);
    // A plain View does not accept first responder, so becomeFirstResponder returns false.
    EXPECT_FALSE(plain->becomeFirstResponder());
}

// --- Appearance defaults

class BubbleView : public ui::View {
public:
    UI_CLASS("BubbleView", ui::View)
    std::vector<std::string> calls;
    // Each setter records its call with the value cut to an integer, so order and value are
    // checked together. setBubbleMargin records only the top inset.
    void setLeftMargin(double v) { calls.push_back("left=" + std::to_string(static_cast<int>(v))); }
    void setRightMargin(double v) { calls.push_back("right=" + std::to_string(static_cast<int>(v))); }
    void setBubbleMargin(const ui::EdgeInsets& v) { calls.push_back("bubble=" + std::to_string(static_cast<int>(v.top))); }
    // setFill also stores the colour, so the test can see which value won.
    void setFill(const ui::Color& c) { fill = c; calls.push_back("fill"); }
    ui::Color fill = ui::Color::blackColor();
};

class FancyBubbleView : public BubbleView {
public:
    UI_CLASS("FancyBubbleView", BubbleView)
    void setSparkle(long n) { calls.push_back("sparkle=" + std::to_string(n)); }
};

// Entries keep the order in which they were first set: leftMargin, rightMargin, then bubbleMargin
// on BubbleView. Setting leftMargin again to 16 replaces its value without moving it. For
// FancyBubbleView the inherited entries come first in BubbleView's order, with its own rightMargin
// of 40 in place of 10, and its own sparkle follows them.
TEST_F(ViewTest, AppearanceReplaysInOrderSetWithSubclassOverrides) {
    auto& base = ui::Appearance::of<BubbleView>();
    base.set("leftMargin", 15.0, &BubbleView::setLeftMargin);
    base.set("rightMargin", 10.0, &BubbleView::setRightMargin);
    base.set("bubbleMargin", ui::EdgeInsets{8, 0, 8, 0}, &BubbleView::setBubbleMargin);
    auto& fancy = ui::Appearance::of<FancyBubbleView>();
    fancy.set("sparkle", 3L, &FancyBubbleView::setSparkle);
    fancy.set("rightMargin", 40.0, &BubbleView::setRightMargin);  // overrides, keeps its place
    base.set("leftMargin", 16.0, &BubbleView::setLeftMargin);     // replaced in place

    auto window = showWindow();
    auto plain = std::make_shared<BubbleView>();
    auto special = std::make_shared<FancyBubbleView>();
    // Values are applied when the view enters a window, not when it is constructed.
    EXPECT_TRUE(special->calls.empty());  // nothing before the view is shown
    window->addSubview(plain);
    window->addSubview(special);
    EXPECT_EQ(plain->calls, (std::vector<std::string>{"left=16", "right=10", "bubble=8"}));
    EXPECT_EQ(special->calls, (std::vector<std::string>{"left=16", "right=40", "bubble=8", "sparkle=3"}));

    // Once only: leaving and entering the window again applies nothing more.
    special->removeFromSuperview();
    window->addSubview(special);
    EXPECT_EQ(special->calls.size(), 4u);

    // Class methods read the values, inherited ones included.
    EXPECT_EQ(fancy.get<double>("leftMargin"), 16.0);
    EXPECT_EQ(fancy.get<double>("rightMargin"), 40.0);
    EXPECT_EQ(base.get<double>("rightMargin"), 10.0);
    EXPECT_EQ(base.get<long>("sparkle"), std::nullopt);
    EXPECT_EQ(base.get<long>("leftMargin"), std::nullopt);  // another type reads as nothing
}

// A value set on the view before it reaches a window is overwritten by the appearance value once
// the view joins the window through its holder. Joining the holder alone changes nothing.
TEST_F(ViewTest, AppearanceWinsOverValuesSetBeforeTheViewIsShown) {
    ui::Appearance::of<BubbleView>().set("fill", ui::Color::whiteColor(), &BubbleView::setFill);
    auto v = std::make_shared<BubbleView>();
    v->setFill(ui::Color::redColor());  // set while building, as the toolbar does
    EXPECT_EQ(v->fill, ui::Color::redColor());
    auto window = showWindow();
    auto holder = std::make_shared<ui::View>();
    holder->addSubview(v);
    EXPECT_EQ(v->fill, ui::Color::redColor());  // still not in a window
    window->addSubview(holder);
    EXPECT_EQ(v->fill, ui::Color::whiteColor());
}

}  // namespace
