// The progress views' drawing, recorded, at the thresholds where it changes.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "common/hud/VxBarProgressView.h"
#include "common/hud/VxRoundProgressView.h"
#include "foundation/Dispatch.h"
#include "support/Harness.h"
#include "ui/GraphicsContext.h"

namespace dravo::test {
namespace {

using Kind = ui::PathElement::Kind;
using Op = ui::DrawOperation;
constexpr double kPi = std::numbers::pi;

class ProgressViewTest : public PlatformTest {};

// Path elements, spelled as the drawing code adds them.
ui::PathElement moveTo(double x, double y) {
    ui::PathElement e;
    e.kind = Kind::MoveTo;
    e.point = {x, y};
    return e;
}
ui::PathElement lineTo(double x, double y) {
    // lineTo reuses moveTo and changes only the kind, so every other field keeps the default that
    // the drawn elements are compared against.
    auto e = moveTo(x, y);
    e.kind = Kind::LineTo;
    return e;
}
// An ArcToPoint element rounds a corner using the two tangent points and the radius.
ui::PathElement cornerTo(double x1, double y1, double x2, double y2, double r) {
    ui::PathElement e;
    e.kind = Kind::ArcToPoint;
    e.point = {x1, y1};
    e.point2 = {x2, y2};
    e.radius = r;
    return e;
}
ui::PathElement arcAround(double x, double y, double r, double start, double end, bool clockwise) {
    ui::PathElement e;
    e.kind = Kind::Arc;
    e.point = {x, y};
    e.radius = r;
    e.startAngle = start;
    e.endAngle = end;
    e.clockwise = clockwise;
    return e;
}

// The arcs of a path, in order.
std::vector<ui::PathElement> arcs(const ui::Path& path) {
    // Only the Arc elements are kept, so a test can count the arcs in a stroked path.
    std::vector<ui::PathElement> out;
    for (const auto& e : path)
        if (e.kind == Kind::Arc) out.push_back(e);
    return out;
}

TEST_F(ProgressViewTest, PieFillsAWhiteWedgeClockwiseFromTheTop) {
    struct Case {
        double progress;
        double endAngle;
    };
    // The end angle is -π/2 + progress × 2π: progress 0 gives -π/2 at the top, 0.25 gives 0, 0.5
    // gives π/2, and 1 gives 3π/2.
    for (const auto& c : {Case{0, -kPi / 2}, Case{0.25, 0}, Case{0.5, kPi / 2}, Case{1, 3 * kPi / 2}}) {
        SCOPED_TRACE(c.progress);
        auto pie = std::make_shared<VxRoundProgressView>();
        EXPECT_EQ(pie->bounds(), ui::Rect(0, 0, 37, 37));
        pie->setProgress(c.progress);
        // renderDrawing records the draw operations, so they can be inspected in order.
        const auto ops = pie->renderDrawing()->operations();
        ASSERT_EQ(ops.size(), 3u);
        // The background circle, filled faintly and outlined in the tint.
        EXPECT_EQ(ops[0].kind, Op::Kind::Fill);
        EXPECT_EQ(ops[0].color, ui::Color::colorWithWhite(1, 0.1));
        ASSERT_EQ(ops[0].path.size(), 1u);
        EXPECT_EQ(ops[0].path[0].kind, Kind::Ellipse);
        // The circle is inset by 2 on each side, for the 2 pt outline: 37 - 4 = 33.
        EXPECT_EQ(ops[0].path[0].rect, ui::Rect(2, 2, 33, 33));
        EXPECT_EQ(ops[1].kind, Op::Kind::Stroke);
        EXPECT_EQ(ops[1].color, ui::Color::whiteColor());
        EXPECT_EQ(ops[1].lineWidth, 2);
        EXPECT_EQ(ops[1].path, ops[0].path);
        // The wedge from the centre.
        EXPECT_EQ(ops[2].kind, Op::Kind::Fill);
        EXPECT_EQ(ops[2].color, ui::Color::whiteColor());
        ASSERT_EQ(ops[2].path.size(), 3u);
        EXPECT_EQ(ops[2].path[0].kind, Kind::MoveTo);
        // The centre sits at 37 / 2 = 18.5 on both axes.
        EXPECT_EQ(ops[2].path[0].point, (ui::Point{18.5, 18.5}));
        const auto& arc = ops[2].path[1];
        EXPECT_EQ(arc.kind, Kind::Arc);
        EXPECT_EQ(arc.point, (ui::Point{18.5, 18.5}));
        // The wedge's radius is 33 / 2, the same as the background circle's.
        EXPECT_DOUBLE_EQ(arc.radius, 16.5);
        EXPECT_DOUBLE_EQ(arc.startAngle, -kPi / 2);
        EXPECT_NEAR(arc.endAngle, c.endAngle, 1e-12);
        EXPECT_FALSE(arc.clockwise) << "growing angles: clockwise on screen";
        EXPECT_EQ(ops[2].path[2].kind, Kind::Close);
    }
}

TEST_F(ProgressViewTest, RingStrokesTheTrackThenTheArc) {
    auto ring = std::make_shared<VxRoundProgressView>();
    ring->setProgress(0.5);
    ring->setProgressTintColor(ui::Color::redColor());
    ring->displayIfNeeded();
    // While the view is not annular it still draws the pie's three operations.
    ASSERT_EQ(ring->lastDrawing()->operations().size(), 3u) << "a pie until annular is set";

    ring->setAnnular(true);
    // Turning on annular marks the view for redisplay by itself.
    EXPECT_TRUE(ring->needsDisplay());
    ring->displayIfNeeded();
    const auto ops = ring->lastDrawing()->operations();
    ASSERT_EQ(ops.size(), 2u);
    for (const auto& op : ops) {
        EXPECT_EQ(op.kind, Op::Kind::Stroke);
        EXPECT_EQ(op.lineWidth, 5);
        EXPECT_EQ(op.lineCap, ui::LineCap::Round);
        ASSERT_EQ(arcs(op.path).size(), 1u);
        EXPECT_EQ(op.path[0].point, (ui::Point{18.5, 18.5}));
        // The radius is (37 - 5) / 2 = 16, which keeps the 5 pt stroke inside the bounds.
        EXPECT_DOUBLE_EQ(op.path[0].radius, 16);
        EXPECT_DOUBLE_EQ(op.path[0].startAngle, -kPi / 2);
        EXPECT_FALSE(op.path[0].clockwise);
    }
    EXPECT_EQ(ops[0].color, ui::Color::colorWithWhite(1, 0.1));
    // The track covers the full circle. The progress arc for 0.5 ends at -π/2 + π = π/2.
    EXPECT_DOUBLE_EQ(ops[0].path[0].endAngle, 3 * kPi / 2);
    EXPECT_EQ(ops[1].color, ui::Color::redColor());
    EXPECT_DOUBLE_EQ(ops[1].path[0].endAngle, kPi / 2);
}

TEST_F(ProgressViewTest, BarOutlineIsARoundedRectangleFilledThenStroked) {
    auto bar = std::make_shared<VxBarProgressView>();
    EXPECT_EQ(bar->bounds(), ui::Rect(0, 0, 120, 20));
    const auto ops = bar->renderDrawing()->operations();
    // At progress 0 only the clear fill and the white outline are drawn.
    ASSERT_EQ(ops.size(), 2u) << "progress 0: the outline only";
    EXPECT_EQ(ops[0].kind, Op::Kind::Fill);
    EXPECT_EQ(ops[0].color, ui::Color::clearColor());
    EXPECT_EQ(ops[1].kind, Op::Kind::Stroke);
    EXPECT_EQ(ops[1].color, ui::Color::whiteColor());
    EXPECT_EQ(ops[1].lineWidth, 2);
    EXPECT_EQ(ops[1].path, ops[0].path);
    // r = 20 / 2 - 2 = 8
    const ui::Path outline = {
        moveTo(2, 10),
        cornerTo(2, 2, 10, 2, 8),
        lineTo(110, 2),
        cornerTo(118, 2, 118, 10, 8),
        cornerTo(118, 18, 110, 18, 8),
        lineTo(10, 18),
        cornerTo(2, 18, 2, 10, 8),
    };
    // The outline is inset by 2, to (2,2)–(118,18), with r = 8. It starts at the left middle,
    // rounds each corner, and finishes back at (2,10) with the last corner, without a closing
    // line.
    EXPECT_EQ(ops[0].path, outline);
}

TEST_F(ProgressViewTest, BarFillFollowsTheProgressThroughBothRoundedEnds) {
    // 120 x 20: r2 = 6, so the straight part runs from a = 10 to a = 110.
    const double endArc = std::acos(4.0 / 6.0);  // a = 114: 4 pt into the right end
    struct Case {
        const char* name;
        double progress;
        ui::Path fill;  // empty: no fill drawn
    };
    // Each half of the fill is its own subpath from (4,10), drawn top then bottom. Even at 6 pt
    // the whole left rounded end is drawn. At 1, the end at 120 lies 10 pt past 110, beyond the
    // radius of 6.
    const Case cases[] = {
        {"nothing yet", 0, {}},
        {"inside the left end",
         0.05,
         {moveTo(4, 10),
          cornerTo(4, 4, 10, 4, 6),
          lineTo(10, 10),
          moveTo(4, 10),
          cornerTo(4, 16, 10, 16, 6),
          lineTo(10, 10)}},
        {"at the start of the straight part",
         10.0 / 120,
         {moveTo(4, 10),
          cornerTo(4, 4, 10, 4, 6),
          lineTo(10, 4),
          lineTo(10, 10),
          moveTo(4, 10),
          cornerTo(4, 16, 10, 16, 6),
          lineTo(10, 16),
          lineTo(10, 10)}},
        {"half",
         0.5,
         {moveTo(4, 10),
          cornerTo(4, 4, 10, 4, 6),
          lineTo(60, 4),
          lineTo(60, 10),
          moveTo(4, 10),
          cornerTo(4, 16, 10, 16, 6),
          lineTo(60, 16),
          lineTo(60, 10)}},
        {"into the right end",
         0.95,
         {moveTo(4, 10),
          cornerTo(4, 4, 10, 4, 6),
          lineTo(110, 4),
          arcAround(110, 10, 6, kPi, -endArc, false),
          lineTo(114, 10),
          moveTo(4, 10),
          cornerTo(4, 16, 10, 16, 6),
          lineTo(110, 16),
          arcAround(110, 10, 6, -kPi, endArc, true),
          lineTo(114, 10)}},
        {"full: past the arc's reach the angle is 0",
         1,
         {moveTo(4, 10),
          cornerTo(4, 4, 10, 4, 6),
          lineTo(110, 4),
          arcAround(110, 10, 6, kPi, 0, false),
          lineTo(120, 10),
          moveTo(4, 10),
          cornerTo(4, 16, 10, 16, 6),
          lineTo(110, 16),
          arcAround(110, 10, 6, -kPi, 0, true),
          lineTo(120, 10)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bar = std::make_shared<VxBarProgressView>();
        bar->setProgressColor(ui::Color::greenColor());
        bar->setProgress(c.progress);
        const auto ops = bar->renderDrawing()->operations();
        if (c.fill.empty()) {
            EXPECT_EQ(ops.size(), 2u);
            continue;
        }
        ASSERT_EQ(ops.size(), 3u);
        EXPECT_EQ(ops[2].kind, Op::Kind::Fill);
        EXPECT_EQ(ops[2].color, ui::Color::greenColor());
        // Points and angles are compared with a tolerance because the arcs come from acos; point2
        // and radius are compared exactly.
        ASSERT_EQ(ops[2].path.size(), c.fill.size());
        for (std::size_t i = 0; i < c.fill.size(); ++i) {
            const auto& got = ops[2].path[i];
            const auto& want = c.fill[i];
            EXPECT_EQ(got.kind, want.kind) << "element " << i;
            EXPECT_NEAR(got.point.x, want.point.x, 1e-9) << "element " << i;
            EXPECT_NEAR(got.point.y, want.point.y, 1e-9) << "element " << i;
            EXPECT_EQ(got.point2, want.point2) << "element " << i;
            EXPECT_EQ(got.radius, want.radius) << "element " << i;
            EXPECT_NEAR(got.startAngle, want.startAngle, 1e-12) << "element " << i;
            EXPECT_NEAR(got.endAngle, want.endAngle, 1e-12) << "element " << i;
            EXPECT_EQ(got.clockwise, want.clockwise) << "element " << i;
        }
    }
}

TEST_F(ProgressViewTest, AChangeFromAnotherThreadAsksForRedisplayOnTheMainQueue) {
    auto bar = std::make_shared<VxBarProgressView>();
    auto round = std::make_shared<VxRoundProgressView>();
    // Both views are drawn first, so needsDisplay starts out false.
    bar->displayIfNeeded();
    round->displayIfNeeded();
    fnd::dispatch::globalQueue().async([bar, round] {
        bar->setProgress(0.5);
        round->setAnnular(true);
    });
    // runOne runs only the block queued on the global queue; the main queue has not run yet.
    ASSERT_TRUE(fnd::VirtualTime::runOne(fnd::dispatch::globalQueue()));
    EXPECT_DOUBLE_EQ(bar->progress(), 0.5);
    // The progress is stored at once, but the redisplay request is only queued.
    EXPECT_FALSE(bar->needsDisplay());
    EXPECT_FALSE(round->needsDisplay());
    runUntilIdle();
    // Once the main queue runs, both views ask to be redrawn.
    EXPECT_TRUE(bar->needsDisplay());
    EXPECT_TRUE(round->needsDisplay());
}

}  // namespace
}  // namespace dravo::test
