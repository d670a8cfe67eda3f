// What the HUD shows: its look, the indicator of each mode, progress, layout
// with the deterministic text metrics, orientation, and changes made on
// other threads.
#include <cmath>
#include <numbers>
#include <optional>
#include <string>

#include "common/hud/VxBarProgressView.h"
#include "common/hud/VxRoundProgressView.h"
#include "common/hud/WispboxAdd.h"
#include "common/hud/HudTestSupport.h"
#include "foundation/Dispatch.h"
#include "foundation/NotificationCenter.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/Application.h"
#include "ui/ImageView.h"

namespace dravo::test {
namespace {

// The layout uses fractional metrics such as a line height of 14.4, so frames are compared within
// 1e-9 instead of exactly.
void expectRectNear(const ui::Rect& actual, const ui::Rect& expected, const std::string& what) {
    EXPECT_NEAR(actual.origin.x, expected.origin.x, 1e-9) << what << ": " << ui::toString(actual);
    EXPECT_NEAR(actual.origin.y, expected.origin.y, 1e-9) << what << ": " << ui::toString(actual);
    EXPECT_NEAR(actual.size.width, expected.size.width, 1e-9) << what << ": " << ui::toString(actual);
    EXPECT_NEAR(actual.size.height, expected.size.height, 1e-9) << what << ": " << ui::toString(actual);
}

class WispboxContentTest : public HudTest {};

TEST_F(WispboxContentTest, TextHudShowsGreyBoldTextAndDrawsNothingBehindIt) {
    auto hud = WispboxAdd::showMessag("聊天开启中...", host);
    hud->setMode(WispboxMode::WispboxModeText);
    runUntilIdle();
    EXPECT_EQ(hud->indicator(), nullptr);
    // Text mode takes the indicator away, leaving only the two labels.
    EXPECT_EQ(hud->subviews().size(), 2u);  // the two labels only
    EXPECT_EQ(visibleTexts(hud), std::vector<std::string>{"聊天开启中..."});
    for (const auto& label : {hud->label(), hud->detailsLabel()}) {
        EXPECT_EQ(label->font(), ui::Font::boldSystemFontOfSize(12));
        EXPECT_EQ(label->textColor().hex(), 0x999999u);
        EXPECT_EQ(label->textColor().alpha, 1);
        EXPECT_EQ(label->textAlignment(), ui::TextAlignment::Center);
        EXPECT_EQ(label->backgroundColor(), ui::Color::clearColor());
    }
    EXPECT_EQ(hud->label()->numberOfLines(), 1);
    // The label keeps to one line, while the details label may wrap over any number of lines.
    EXPECT_EQ(hud->detailsLabel()->numberOfLines(), 0);
    // No box and no dimming, whatever the stored look says.
    hud->setDimBackground(true);
    hud->setColor(ui::Color::blackColor());
    // Text mode draws nothing, even after dimming and a box colour have been set.
    EXPECT_TRUE(hud->renderDrawing()->operations().empty());
    EXPECT_EQ(hud->backgroundColor(), ui::Color::clearColor());
    EXPECT_FALSE(hud->isOpaque());
}

TEST_F(WispboxContentTest, LoadingModeRebuildsTheImageSequenceFromTheSameFrames) {
    // A new HUD starts in the loading mode with an image view as its indicator.
    auto hud = Wispbox::showHUDAddedTo(host, false);
    auto first = std::dynamic_pointer_cast<ui::ImageView>(hud->indicator());
    ASSERT_TRUE(first);
    const auto frames = hud->loadingArray();
    ASSERT_EQ(frames.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(frames[i]) << "loading" << i + 1 << " is missing from the resources";
        EXPECT_NE(frames[i]->name().find("loading" + std::to_string(i + 1)), std::string::npos) << frames[i]->name();
    }

    // Setting the loading mode again builds a new image view from the same frames and takes the
    // old one out of the HUD.
    hud->setMode(WispboxMode::WispboxModeLoading);
    auto second = std::dynamic_pointer_cast<ui::ImageView>(hud->indicator());
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(first->superview(), nullptr);
    EXPECT_EQ(second->superview(), hud);
    EXPECT_EQ(second->bounds().size, (ui::Size{70, 40}));
    EXPECT_EQ(second->contentMode(), ui::ContentMode::ScaleAspectFit);
    EXPECT_EQ(second->animationImages(), frames);
    EXPECT_EQ(hud->loadingArray(), frames);
    EXPECT_DOUBLE_EQ(second->animationDuration(), 0.7);
    EXPECT_TRUE(second->isAnimating());

    // One pass through the five frames every 0.7 s, and on again.
    const struct {
        double at;
        int frame;
    } steps[] = {{0.0, 0}, {0.15, 1}, {0.3, 2}, {0.45, 3}, {0.6, 4}, {0.75, 0}, {2.25, 1}};
    double now = 0;
    for (const auto& s : steps) {
        // The clock is advanced only by the gap since the last step.
        advance(s.at - now);
        now = s.at;
        EXPECT_EQ(second->displayedImage(), frames[s.frame]) << "at " << s.at;
    }
    EXPECT_TRUE(second->isAnimating());
}

TEST_F(WispboxContentTest, ModeSwitchesPickTheirIndicator) {
    auto hud = Wispbox::showHUDAddedTo(host, false);

    hud->setMode(WispboxMode::WispboxModeRing);
    auto ring = std::dynamic_pointer_cast<VxRoundProgressView>(hud->indicator());
    ASSERT_TRUE(ring);
    EXPECT_TRUE(ring->isAnnular());
    EXPECT_EQ(ring->bounds().size, (ui::Size{37, 37}));
    hud->setMode(WispboxMode::WispboxModePie);
    // Going from the ring to the pie keeps the same round view and its annular flag.
    EXPECT_EQ(hud->indicator(), ring) << "a round view is kept";
    EXPECT_TRUE(ring->isAnnular()) << "going to the pie keeps the ring drawing";

    hud->setMode(WispboxMode::WispboxModeBar);
    auto bar = std::dynamic_pointer_cast<VxBarProgressView>(hud->indicator());
    ASSERT_TRUE(bar);
    EXPECT_EQ(ring->superview(), nullptr);
    EXPECT_EQ(bar->bounds().size, (ui::Size{120, 20}));
    hud->setProgress(0.3);
    EXPECT_DOUBLE_EQ(bar->progress(), 0.3);
    // Choosing the bar mode again replaces the bar, and the new one starts at progress 0.
    hud->setMode(WispboxMode::WispboxModeBar);
    auto newBar = std::dynamic_pointer_cast<VxBarProgressView>(hud->indicator());
    ASSERT_TRUE(newBar);
    EXPECT_NE(newBar, bar);
    EXPECT_EQ(newBar->progress(), 0) << "a new bar waits for the next progress change";

    auto custom = std::make_shared<ui::View>(ui::Rect(0, 0, 30, 30));
    hud->setCustomView(custom);
    // A custom view set in another mode is only stored until the custom-view mode is chosen.
    EXPECT_TRUE(std::dynamic_pointer_cast<VxBarProgressView>(hud->indicator())) << "the custom view shows in its mode only";
    EXPECT_EQ(custom->superview(), nullptr);
    newBar = std::dynamic_pointer_cast<VxBarProgressView>(hud->indicator());
    hud->setMode(WispboxMode::WispboxModeCustomView);
    EXPECT_EQ(hud->indicator(), custom);
    EXPECT_EQ(custom->superview(), hud);
    EXPECT_EQ(newBar->superview(), nullptr);
    auto otherCustom = std::make_shared<ui::View>(ui::Rect(0, 0, 20, 20));
    // While in the custom-view mode, a new custom view replaces the old one at once.
    hud->setCustomView(otherCustom);
    EXPECT_EQ(hud->indicator(), otherCustom);
    EXPECT_EQ(custom->superview(), nullptr);

    hud->setMode(WispboxMode::WispboxModeText);
    EXPECT_EQ(hud->indicator(), nullptr);
    EXPECT_EQ(otherCustom->superview(), nullptr);

    // A spinner given as the custom view stays as the loading indicator.
    auto spinner = std::make_shared<ui::ActivityIndicatorView>();
    hud->setCustomView(spinner);
    hud->setMode(WispboxMode::WispboxModeCustomView);
    // With a spinner as the custom view, the loading mode keeps that spinner and does not build
    // the image sequence.
    hud->setMode(WispboxMode::WispboxModeLoading);
    EXPECT_EQ(hud->indicator(), spinner);
    EXPECT_EQ(spinner->superview(), hud);
}

TEST_F(WispboxContentTest, ProgressReachesTheProgressIndicatorOfEachMode) {
    struct Case {
        WispboxMode mode;
        std::function<double(ui::View&)> progressOf;
    };
    // A dynamic_cast on a reference throws when the indicator is of the wrong type, and that throw
    // fails the test.
    auto round = [](ui::View& v) { return dynamic_cast<VxRoundProgressView&>(v).progress(); };
    auto bar = [](ui::View& v) { return dynamic_cast<VxBarProgressView&>(v).progress(); };
    const Case cases[] = {{WispboxMode::WispboxModePie, round},
                          {WispboxMode::WispboxModeBar, bar},
                          {WispboxMode::WispboxModeRing, round}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        auto hud = Wispbox::showHUDAddedTo(host, false);
        hud->setMode(c.mode);
        runUntilIdle();
        auto indicator = hud->indicator();
        ASSERT_TRUE(indicator);
        // Draws are counted before the change, so exactly one redraw can be attributed to the new
        // progress.
        const long drawsBefore = indicator->drawCount();
        hud->setProgress(0.5);
        EXPECT_DOUBLE_EQ(c.progressOf(*indicator), 0.5);
        EXPECT_FALSE(hud->needsLayout()) << "progress alone does not relayout";
        runUntilIdle();
        EXPECT_EQ(indicator->drawCount(), drawsBefore + 1) << "the indicator redraws with the new progress";
        hud->removeFromSuperview();
    }
    // Without a progress indicator the value is only kept.
    auto hud = Wispbox::showHUDAddedTo(host, false);
    hud->setProgress(0.5);
    EXPECT_DOUBLE_EQ(hud->progress(), 0.5);
    // In the loading mode the image view stays the indicator, and the progress is only stored.
    EXPECT_TRUE(std::dynamic_pointer_cast<ui::ImageView>(hud->indicator()));
}

TEST_F(WispboxContentTest, LaysOutTheContentCentredWithTheTextMetrics) {
    // Bold 12 pt: CJK characters 12 wide, ASCII 6, lines 14.4 high.
    struct Case {
        const char* name;
        ui::Size hostSize;
        WispboxMode mode;
        std::string label, details;
        double xOffset = 0, yOffset = 0;
        bool square = false;
        ui::Size minSize{};
        std::optional<ui::Rect> indicator;
        ui::Rect labelFrame, detailsFrame;
        ui::Size box;
    };
    // There are 20 pt margins and 4 pt gaps between shown elements, and positions are rounded.
    // With an indicator, the content is 40 + 4 + 14.4 + 4 + 14.4 = 76.8 high, so the box is 116.8,
    // and the indicator's y is round((667 - 76.8) / 2) = 295. On a host 200 wide, text wraps or is
    // cut at 120: the 15 characters of details wrap into two lines of 120 and 60.
    const Case cases[] = {
        {"text only", {375, 667}, WispboxMode::WispboxModeText, "加载中", "", 0, 0, false, {},
         std::nullopt, {170, 326, 36, 14.4}, {188, 340.4, 0, 0}, {76, 54.4}},
        {"indicator, label and details", {375, 667}, WispboxMode::WispboxModeLoading, "Loading", "合同审核中...", 0, 0,
         false, {}, ui::Rect(153, 295, 70, 40), {167, 339, 42, 14.4}, {149, 357.4, 78, 14.4}, {118, 116.8}},
        {"offsets shift every element", {375, 667}, WispboxMode::WispboxModeLoading, "Loading", "合同审核中...", 10, -30,
         false, {}, ui::Rect(163, 265, 70, 40), {177, 309, 42, 14.4}, {159, 327.4, 78, 14.4}, {118, 116.8}},
        {"square box", {375, 667}, WispboxMode::WispboxModeLoading, "Loading", "合同审核中...", 0, 0, true, {},
         ui::Rect(153, 295, 70, 40), {167, 339, 42, 14.4}, {149, 357.4, 78, 14.4}, {118, 118}},
        {"least box size", {375, 667}, WispboxMode::WispboxModeLoading, "Loading", "合同审核中...", 0, 0, false,
         {200, 50}, ui::Rect(153, 295, 70, 40), {167, 339, 42, 14.4}, {149, 357.4, 78, 14.4}, {200, 116.8}},
        {"details wrap to the widest content", {200, 300}, WispboxMode::WispboxModeText, "", "合同审核中合同审核中合同审核中",
         0, 0, false, {}, std::nullopt, {100, 136, 0, 0}, {40, 136, 120, 28.8}, {160, 68.8}},
        {"square up to the room there is", {200, 300}, WispboxMode::WispboxModeText, "", "合同审核中合同审核中合同审核中",
         0, 0, true, {}, std::nullopt, {100, 136, 0, 0}, {40, 136, 120, 28.8}, {160, 160}},
        {"a long label is cut to the widest content", {200, 300}, WispboxMode::WispboxModeText,
         "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "", 0, 0, false, {}, std::nullopt, {40, 143, 120, 14.4}, {100, 157.4, 0, 0},
         {160, 54.4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a host view of its own size, which is taken out of the window at the end.
        auto area = std::make_shared<ui::View>(ui::Rect(ui::Point{}, c.hostSize));
        window->addSubview(area);
        auto hud = Wispbox::showHUDAddedTo(area, false);
        hud->setMode(c.mode);
        hud->setLabelText(c.label);
        hud->setDetailsLabelText(c.details);
        hud->setXOffset(c.xOffset);
        hud->setYOffset(c.yOffset);
        hud->setSquare(c.square);
        hud->setMinSize(c.minSize);
        runUntilIdle();
        // The HUD covers the whole host; the box it draws is reported by size().
        EXPECT_EQ(hud->frame(), area->bounds());
        if (c.indicator) expectRectNear(hud->indicator()->frame(), *c.indicator, "indicator");
        expectRectNear(hud->label()->frame(), c.labelFrame, "label");
        expectRectNear(hud->detailsLabel()->frame(), c.detailsFrame, "details");
        EXPECT_NEAR(hud->size().width, c.box.width, 1e-9);
        EXPECT_NEAR(hud->size().height, c.box.height, 1e-9);
        area->removeFromSuperview();
    }
}

TEST_F(WispboxContentTest, OnAWindowItTurnsWithTheStatusBar) {
    struct Case {
        ui::InterfaceOrientation orientation;
        double radians;
        bool swapsAxes;
    };
    const Case cases[] = {
        {ui::InterfaceOrientation::LandscapeRight, std::numbers::pi / 2, true},
        {ui::InterfaceOrientation::LandscapeLeft, -std::numbers::pi / 2, true},
        {ui::InterfaceOrientation::PortraitUpsideDown, std::numbers::pi, false},
        {ui::InterfaceOrientation::Portrait, 0, false},
    };
    auto& app = ui::Application::sharedApplication();
    auto hud = Wispbox::showHUDAddedTo(window, false);
    runUntilIdle();
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.orientation));
        app.setStatusBarOrientation(c.orientation);
        // The turn happens on the orientation notification and is applied once the main queue
        // runs.
        fnd::NotificationCenter::defaultCenter().post(kDeviceOrientationDidChangeNotification);
        runUntilIdle();
        const auto rotation = ui::AffineTransform::makeRotation(c.radians);
        EXPECT_TRUE(hud->transform().nearlyEquals(rotation));
        EXPECT_TRUE(hud->rotationTransform().nearlyEquals(rotation));
        // Landscape orientations swap the bounds to 667 × 375. The centre stays at half of 375 ×
        // 667.
        const ui::Size expected = c.swapsAxes ? ui::Size{667, 375} : ui::Size{375, 667};
        EXPECT_EQ(hud->bounds().size, expected);
        EXPECT_EQ(hud->center(), (ui::Point{187.5, 333.5}));  // still over the whole window
    }

    // A HUD put on a window takes the current orientation at once.
    app.setStatusBarOrientation(ui::InterfaceOrientation::LandscapeLeft);
    // A HUD added while in landscape takes the rotation at once, without a notification or any run
    // of the queue.
    auto second = Wispbox::showHUDAddedTo(window, false);
    EXPECT_TRUE(second->transform().nearlyEquals(ui::AffineTransform::makeRotation(-std::numbers::pi / 2)));
    EXPECT_EQ(second->bounds().size, (ui::Size{667, 375}));
}

TEST_F(WispboxContentTest, InAViewOrAloneItDoesNotTurn) {
    auto& app = ui::Application::sharedApplication();
    auto inView = Wispbox::showHUDAddedTo(host, false);
    auto alone = Wispbox::initWithFrame(ui::Rect(0, 0, 50, 60));
    runUntilIdle();
    host->setBounds(ui::Rect(0, 0, 667, 375));
    app.setStatusBarOrientation(ui::InterfaceOrientation::LandscapeRight);
    fnd::NotificationCenter::defaultCenter().post(kDeviceOrientationDidChangeNotification);
    EXPECT_TRUE(inView->transform().isIdentity());
    // The HUD in a view follows its host's new bounds and is not rotated.
    EXPECT_EQ(inView->bounds().size, (ui::Size{667, 375}));
    EXPECT_TRUE(alone->transform().isIdentity());
    EXPECT_EQ(alone->bounds().size, (ui::Size{50, 60}));
}

TEST_F(WispboxContentTest, ChangesFromAnotherThreadReachTheScreenOnTheMainQueue) {
    auto hud = WispboxAdd::showMessag("加载中...", host);
    runUntilIdle();
    fnd::dispatch::globalQueue().async([hud] {
        hud->setLabelText("合同修改中...");
        hud->setMode(WispboxMode::WispboxModeBar);
        hud->setProgress(0.25);
    });
    // Only the block on the global queue runs here.
    ASSERT_TRUE(fnd::VirtualTime::runOne(fnd::dispatch::globalQueue()));
    // Stored at once, shown only once the main queue runs.
    EXPECT_EQ(hud->labelText(), "合同修改中...");
    EXPECT_EQ(hud->label()->text(), "加载中...");
    EXPECT_TRUE(std::dynamic_pointer_cast<ui::ImageView>(hud->indicator()));

    runUntilIdle();
    EXPECT_EQ(hud->label()->text(), "合同修改中...");
    // The new text is 5 CJK characters of 12 plus 3 dots of 6, which is 78 wide.
    EXPECT_NEAR(hud->label()->frame().size.width, 78, 1e-9);  // laid out again for the new text
    auto bar = std::dynamic_pointer_cast<VxBarProgressView>(hud->indicator());
    ASSERT_TRUE(bar);
    EXPECT_DOUBLE_EQ(bar->progress(), 0.25);
}

}  // namespace
}  // namespace dravo::test
