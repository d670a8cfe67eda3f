/*
 * Checks ETView's static frame helpers, its fixed main frame, its border lines and round border
 * mask, and MoreView::removeAllSubview, each against plain ui::View objects. Every test builds its
 * own views, so nothing is shared between tests. The setter cases reset one view to the same frame
 * before each change, so each expected frame is measured from (10, 20, 100, 50).
 */
#include <gtest/gtest.h>

#include <memory>

#include "common/util/ETView.h"
#include "common/util/MoreView.h"
#include "support/Harness.h"
#include "ui/GraphicsContext.h"
#include "ui/View.h"

namespace dravo {
namespace {

class ETViewTest : public dravo::test::PlatformTest {};

// The getters derive from the frame: right is 10 + 100 = 110, bottom is 20 + 50 = 70, and the
// center is (10 + 100 / 2, 20 + 50 / 2) = (60, 45).
TEST_F(ETViewTest, FrameGettersAndSettersKeepTheRestOfTheFrame) {
    auto view = std::make_shared<ui::View>(ui::Rect(10, 20, 100, 50));
    EXPECT_EQ(ETView::left(*view), 10);
    EXPECT_EQ(ETView::right(*view), 110);
    EXPECT_EQ(ETView::top(*view), 20);
    EXPECT_EQ(ETView::bottom(*view), 70);
    EXPECT_EQ(ETView::width(*view), 100);
    EXPECT_EQ(ETView::height(*view), 50);
    EXPECT_EQ(ETView::center(*view), (ui::Point{60, 45}));

    struct Case {
        const char* name;
        void (*change)(ui::View&);
        ui::Rect frame;
    };
    // The edge and center setters move the view and keep its size. setRight 200 gives x = 200 −
    // 100 = 100. setBottom 100 gives y = 100 − 50 = 50. setCenterX 0 gives x = 0 − 50 = −50, and
    // setCenterY 100 gives y = 100 − 25 = 75.
    const Case cases[] = {
        {"setRight 200", [](ui::View& v) { ETView::setRight(v, 200); }, ui::Rect(100, 20, 100, 50)},
        {"setBottom 100", [](ui::View& v) { ETView::setBottom(v, 100); }, ui::Rect(10, 50, 100, 50)},
        {"setLeft 0", [](ui::View& v) { ETView::setLeft(v, 0); }, ui::Rect(0, 20, 100, 50)},
        {"setTop 64", [](ui::View& v) { ETView::setTop(v, 64); }, ui::Rect(10, 64, 100, 50)},
        {"setWidth 30", [](ui::View& v) { ETView::setWidth(v, 30); }, ui::Rect(10, 20, 30, 50)},
        {"setHeight 5", [](ui::View& v) { ETView::setHeight(v, 5); }, ui::Rect(10, 20, 100, 5)},
        {"setSize", [](ui::View& v) { ETView::setSize(v, {1, 2}); }, ui::Rect(10, 20, 1, 2)},
        {"setOrigin", [](ui::View& v) { ETView::setOrigin(v, {-5, 7}); }, ui::Rect(-5, 7, 100, 50)},
        {"setCenterX 0", [](ui::View& v) { ETView::setCenterX(v, 0); }, ui::Rect(-50, 20, 100, 50)},
        {"setCenterY 100", [](ui::View& v) { ETView::setCenterY(v, 100); }, ui::Rect(10, 75, 100, 50)},
    };
    for (const auto& c : cases) {
        // Resetting the frame keeps each case independent of the change made by the case before
        // it.
        view->setFrame(ui::Rect(10, 20, 100, 50));
        c.change(*view);
        EXPECT_EQ(view->frame(), c.frame) << c.name;
        // ETView::center must agree with the view's own center after every kind of change.
        EXPECT_EQ(ETView::center(*view), view->center()) << c.name;
    }
}

TEST_F(ETViewTest, MainFrameIsTheOldContentArea) {
    // The main frame is expected to be a fixed 320 x 416 rect at the origin, and initWithMainFrame
    // builds a view with exactly that frame.
    EXPECT_EQ(ETView::mainFrame(), ui::Rect(0, 0, 320, 416));
    EXPECT_EQ(ETView::initWithMainFrame()->frame(), ui::Rect(0, 0, 320, 416));
}

TEST_F(ETViewTest, BorderLinesFollowTheirSideWhenTheViewResizes) {
    const ui::Color red = ui::Color::redColor();
    struct Case {
        int side;
        double xLeft, xRight;
        bool insets;
        ui::Rect before, after;  // the view is 200 x 100, then 300 x 150
    };
    // The expected frames show sides 0 to 3 as top, left, bottom and right. The bottom line sits
    // at y = 100 − 1 = 99. The inset top line starts at x 15 and is 200 − 15 − 10 = 175 wide. In
    // the fractional case, 15.4 becomes 15 and the width is 200 − 15.4 − 9.6 = 175.
    const Case cases[] = {
        {0, 0, 0, false, ui::Rect(0, 0, 200, 1), ui::Rect(0, 0, 300, 1)},
        {1, 0, 0, false, ui::Rect(0, 0, 1, 100), ui::Rect(0, 0, 1, 150)},
        {2, 0, 0, false, ui::Rect(0, 99, 200, 1), ui::Rect(0, 149, 300, 1)},
        {3, 0, 0, false, ui::Rect(199, 0, 1, 100), ui::Rect(299, 0, 1, 150)},
        {0, 15, 10, true, ui::Rect(15, 0, 175, 1), ui::Rect(15, 0, 275, 1)},
        {2, 15.4, 9.6, true, ui::Rect(15, 99, 175, 1), ui::Rect(15, 149, 275, 1)},  // whole points
        {1, 15, 10, true, ui::Rect(0, 0, 1, 100), ui::Rect(0, 0, 1, 150)},        // insets are for lines across
        {3, 15, 10, true, ui::Rect(199, 0, 1, 100), ui::Rect(299, 0, 1, 150)},
    };
    for (const auto& c : cases) {
        auto view = std::make_shared<ui::View>(ui::Rect(0, 0, 200, 100));
        // Only addLineBorder takes left and right insets; addViewBorder always spans the whole
        // side.
        if (c.insets) ETView::addLineBorder(*view, c.side, red, c.xLeft, c.xRight, 1);
        else ETView::addViewBorder(*view, c.side, red, 1);
        // Each border call must add exactly one subview, and that subview is the line.
        ASSERT_EQ(view->subviews().size(), 1u) << "side " << c.side;
        auto line = view->subviews().front();
        EXPECT_EQ(line->frame(), c.before) << "side " << c.side;
        EXPECT_EQ(line->backgroundColor(), red);
        // After growing the parent, the bottom line moves from y 99 to 149 and the inset line
        // grows to 300 − 25 = 275, so lines keep their edge and insets through a resize.
        view->setFrame(ui::Rect(0, 0, 300, 150));
        EXPECT_EQ(line->frame(), c.after) << "side " << c.side << (c.insets ? " with insets" : "");
    }

    // A side outside 0 to 3 (4 or −1) must add no line at all.
    auto view = std::make_shared<ui::View>(ui::Rect(0, 0, 200, 100));
    ETView::addViewBorder(*view, 4, red, 1);
    ETView::addLineBorder(*view, -1, red, 0, 0, 1);
    EXPECT_TRUE(view->subviews().empty());
}

// The mask path is built from the bounds (0, 0, 80, 40), not from the frame's (5, 5) origin. The
// mask is stroked in the theme colour at 0.5 with no fill, and the layer background takes the same
// colour.
TEST_F(ETViewTest, RoundBorderMasksTheViewWithAnOutline) {
    auto view = std::make_shared<ui::View>(ui::Rect(5, 5, 80, 40));
    const ui::Color theme = ui::Color::fromHex(0x23C0B1);
    unsigned corners = ui::RectCorner::TopLeft | ui::RectCorner::TopRight;
    ETView::setRoundBorder(*view, corners, theme, ui::Size{6, 6});

    EXPECT_TRUE(view->clipsToBounds());
    auto mask = view->layer().mask();
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->path, ui::roundedRectPath(ui::Rect(0, 0, 80, 40), corners, ui::Size{6, 6}));
    EXPECT_EQ(mask->strokeColor, theme);
    EXPECT_FALSE(mask->fillColor.has_value());
    EXPECT_DOUBLE_EQ(mask->lineWidth, 0.5);
    EXPECT_EQ(view->layer().backgroundColor(), theme);
}

// removeAllSubview detaches only the direct children: a grandchild stays under its own parent, and
// the emptied view stays in its superview.
TEST_F(ETViewTest, RemoveAllSubviewEmptiesTheViewOnly) {
    auto parent = std::make_shared<ui::View>();
    auto view = std::make_shared<ui::View>();
    parent->addSubview(view);
    auto a = std::make_shared<ui::View>(), b = std::make_shared<ui::View>(), c = std::make_shared<ui::View>();
    auto grandchild = std::make_shared<ui::View>();
    b->addSubview(grandchild);
    for (auto& v : {a, b, c}) view->addSubview(v);

    MoreView::removeAllSubview(*view);
    EXPECT_TRUE(view->subviews().empty());
    for (auto& v : {a, b, c}) EXPECT_EQ(v->superview(), nullptr);
    EXPECT_EQ(grandchild->superview(), b);
    EXPECT_EQ(view->superview(), parent);

    MoreView::removeAllSubview(*view);  // nothing left: nothing happens
    EXPECT_TRUE(view->subviews().empty());
}

}  // namespace
}  // namespace dravo
