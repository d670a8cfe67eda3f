/*
 * Tests gesture recognisers, touch routing through the view tree, and the shared edit menu and
 * pasteboard. The fixture puts a parent view in a visible window at y = 100 and places a subview
 * inside it. Coordinates in expectations are therefore offset by those origins. GestureTarget
 * records each state a recogniser reports and the touch location converted into a chosen view.
 * Long-press timing uses the harness's advance() clock rather than real time.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/Harness.h"
#include "support/UiHarness.h"
#include "ui/Button.h"
#include "ui/GestureRecognizer.h"
#include "ui/Label.h"
#include "ui/MenuController.h"
#include "ui/ViewQuery.h"
#include "ui/Window.h"

namespace {

using State = ui::GestureRecognizerState;

class GestureMenuTest : public dravo::test::PlatformTest {
protected:
    void SetUp() override {
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        // Parent at window (0,100), size 320x300. The subview below sits at (10,20), size 100x50,
        // inside it.
        parent = std::make_shared<ui::View>(ui::Rect(0, 100, 320, 300));
        view = std::make_shared<ui::View>(ui::Rect(10, 20, 100, 50));
        window->addSubview(parent);
        parent->addSubview(view);
    }
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::View> parent, view;
};

// Action target that appends the recogniser's state and location on every report. A null `in`
// gives the location in window coordinates.
struct GestureTarget {
    std::vector<State> states;
    std::vector<ui::Point> points;
    const ui::View* in = nullptr;
    void handle(ui::GestureRecognizer& g) {
        states.push_back(g.state());
        points.push_back(g.locationInView(in));
    }
};

// Delegate whose gestureRecognizerShouldBegin always vetoes recognition.
struct Refusing : ui::GestureRecognizerDelegate {
    bool gestureRecognizerShouldBegin(ui::GestureRecognizer&) override { return false; }
};

TEST_F(GestureMenuTest, ATapRecognisedOnItsViewReportsTheLocationInAnyView) {
    auto tap = std::make_shared<ui::TapGestureRecognizer>();
    auto screen = std::make_shared<GestureTarget>();
    screen->in = parent.get();
    tap->addTarget(screen, &GestureTarget::handle);
    parent->addGestureRecognizer(tap);
    EXPECT_EQ(tap->view(), parent);

    EXPECT_TRUE(dravo::test::tapGesture(view)) << "the superview's recogniser sees a tap on its subview";
    ASSERT_EQ(screen->states, std::vector<State>{State::Ended});
    // Centre of the subview in parent coordinates: x = 10 + 100/2 = 60, y = 20 + 50/2 = 45.
    EXPECT_EQ(screen->points[0], (ui::Point{60, 45})) << "the subview's centre in the parent";
    // Adding the parent's window y-offset of 100 gives (60,145).
    EXPECT_EQ(tap->locationInView(nullptr), (ui::Point{60, 145})) << "and in the window";

    struct Case {
        const char* what;
        std::function<void()> setUp;
    };
    auto refusing = std::make_shared<Refusing>();  // delegates are held weakly
    const Case blocked[] = {
        {"disabled", [&] { tap->setEnabled(false); }},
        {"hidden", [&] { parent->setHidden(true); }},
        {"no interaction", [&] { parent->setUserInteractionEnabled(false); }},
        {"delegate refuses", [&] { tap->setDelegate(refusing); }},
    };
    // Every case first undoes all four blocking conditions, then applies only its own, so a
    // failure points at one condition.
    for (const auto& c : blocked) {
        tap->setEnabled(true);
        parent->setHidden(false);
        parent->setUserInteractionEnabled(true);
        tap->setDelegate({});
        c.setUp();
        screen->states.clear();
        EXPECT_FALSE(dravo::test::fireTap(tap)) << c.what;
        EXPECT_TRUE(screen->states.empty()) << c.what;
    }
}

TEST_F(GestureMenuTest, ALongPressBeginsOnlyAfterItsMinimumDuration) {
    auto press = std::make_shared<ui::LongPressGestureRecognizer>();
    press->setMinimumPressDuration(0.5);
    auto screen = std::make_shared<GestureTarget>();
    screen->in = view.get();
    press->addTarget(screen, &GestureTarget::handle);
    view->addGestureRecognizer(press);

    // Lifted too early: no report at all.
    ASSERT_TRUE(press->pressBegan({5, 5}));
    // Lifting at 0.49 s, just under the 0.5 s minimum, makes the recogniser fail without sending
    // any report.
    advance(0.49);
    press->pressEnded();
    advance(1);
    EXPECT_TRUE(screen->states.empty());
    EXPECT_EQ(press->state(), State::Failed);

    // Held: began once at 0.5 s, changed with a move, ended when lifted.
    ASSERT_TRUE(press->pressBegan({5, 5}));
    advance(0.5);
    // The first report arrives when the clock reaches the minimum duration, with no release
    // needed.
    ASSERT_EQ(screen->states, std::vector<State>{State::Began});
    EXPECT_EQ(screen->points[0], (ui::Point{5, 5}));
    advance(3);
    EXPECT_EQ(screen->states.size(), 1u) << "held longer: still one began";
    press->pressMoved({40, 8});
    press->pressEnded();
    // A move after Began reports Changed. The lift reports Ended at the last moved point.
    EXPECT_EQ(screen->states, (std::vector<State>{State::Began, State::Changed, State::Ended}));
    EXPECT_EQ(screen->points.back(), (ui::Point{40, 8}));

    // Moving too far before it began fails it.
    screen->states.clear();
    ASSERT_TRUE(press->pressBegan({5, 5}));
    // This 25-point drift happens before the duration has elapsed.
    press->pressMoved({30, 5});
    advance(1);
    EXPECT_TRUE(screen->states.empty());
    EXPECT_TRUE(dravo::test::longPress(press, {1, 1}, 0.6)) << "the harness holds and lifts";
    // The earlier failed press left no entries, so only the harness press appears: Began at the
    // duration, Ended on lift.
    EXPECT_EQ(screen->states, (std::vector<State>{State::Began, State::Ended}));
}

TEST_F(GestureMenuTest, AFingerOnAPointReachesTheRecognisersUnderItDeepestFirstAndControlsBeforeTheirSuperviews) {
    // parent (window 0,100) holds `view` (10,20 100x50) with a text over it, and a button (200,20 80x40).
    auto text = std::make_shared<ui::Label>(ui::Rect(0, 0, 100, 50));
    text->setText("最终稿已上传。");
    view->addSubview(text);
    auto button = std::make_shared<ui::Button>(ui::Rect(200, 20, 80, 40));
    parent->addSubview(button);
    int buttonTaps = 0;
    // Counts TouchUpInside, the event a tap on the button fires.
    button->addTarget(nullptr, [&](ui::Control&) { ++buttonTaps; }, ui::ControlEvents::TouchUpInside);
    auto outer = std::make_shared<ui::TapGestureRecognizer>();
    auto inner = std::make_shared<ui::TapGestureRecognizer>();
    auto outerSeen = std::make_shared<GestureTarget>(), innerSeen = std::make_shared<GestureTarget>();
    outerSeen->in = parent.get();
    innerSeen->in = view.get();
    outer->addTarget(outerSeen, &GestureTarget::handle);
    inner->addTarget(innerSeen, &GestureTarget::handle);
    parent->addGestureRecognizer(outer);
    view->addGestureRecognizer(inner);

    // One tap per row: the window point, whether the inner recogniser is enabled, whether tapAt
    // reports the touch as handled, and how many reports each receiver gets.
    struct Case {
        const char* what;
        ui::Point point;  // in the window
        bool innerOn;
        bool taken;
        int inner, outer, button;
    };
    // Window points pass through the parent's origin: (240,140) is (240,40) in the parent and
    // inside the button; (300,300) is (300,200), inside the parent but outside both children;
    // (300,500) is y 400, below the 300-high parent.
    const Case cases[] = {
        {"on the text: its view's recogniser, not the one around it", {60, 145}, true, true, 1, 0, 0},
        {"on the button: the button, not the recogniser of its superview", {240, 140}, true, true, 0, 0, 1},
        {"beside both: the superview's recogniser", {300, 300}, true, true, 0, 1, 0},
        {"on the text with its recogniser off: the one around it", {60, 145}, false, true, 0, 1, 0},
        {"outside everything", {300, 500}, true, false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        innerSeen->states.clear();
        outerSeen->states.clear();
        buttonTaps = 0;
        // Set on every pass, because the fourth case turns it off and the fifth relies on it being
        // on again.
        inner->setEnabled(c.innerOn);
        EXPECT_EQ(ui::tapAt(window, c.point), c.taken) << c.what;
        EXPECT_EQ(innerSeen->states.size(), static_cast<std::size_t>(c.inner)) << c.what;
        EXPECT_EQ(outerSeen->states.size(), static_cast<std::size_t>(c.outer)) << c.what;
        EXPECT_EQ(buttonTaps, c.button) << c.what;
    }
    inner->setEnabled(true);
    ASSERT_TRUE(ui::tapAt(window, {60, 145}));
    // The window point (60,145) becomes (60,45) in the parent and (50,25) in the subview, the
    // subview's origin being (10,20).
    EXPECT_EQ(innerSeen->points.back(), (ui::Point{50, 25})) << "the finger's point in the recogniser's view";
}

TEST_F(GestureMenuTest, AFingerHeldOnAPointStartsTheNearestLongPressUnderIt) {
    auto text = std::make_shared<ui::Label>(ui::Rect(0, 0, 100, 50));
    view->addSubview(text);
    auto press = std::make_shared<ui::LongPressGestureRecognizer>();
    press->setMinimumPressDuration(0.5);
    auto seen = std::make_shared<GestureTarget>();
    seen->in = parent.get();
    press->addTarget(seen, &GestureTarget::handle);
    parent->addGestureRecognizer(press);
    auto tap = std::make_shared<ui::TapGestureRecognizer>();
    auto tapped = std::make_shared<GestureTarget>();
    tap->addTarget(tapped, &GestureTarget::handle);
    view->addGestureRecognizer(tap);

    // Window y 500 lies outside the parent, so no recogniser is found and none is started.
    EXPECT_EQ(ui::pressAt(window, {300, 500}), nullptr) << "nothing there";
    auto held = ui::pressAt(window, {60, 145});
    // Only long-press recognisers are candidates. The tap on the nearer subview is passed over,
    // and the parent's press is returned.
    ASSERT_EQ(held, press) << "the superview's long press takes a finger on the text";
    advance(0.5);
    ASSERT_EQ(seen->states, std::vector<State>{State::Began});
    // The report uses the location where the finger went down, converted into parent coordinates.
    EXPECT_EQ(seen->points[0], (ui::Point{60, 45}));
    held->pressEnded();
    EXPECT_EQ(seen->states, (std::vector<State>{State::Began, State::Ended}));
    EXPECT_TRUE(tapped->states.empty()) << "a held finger is no tap";

    parent->setUserInteractionEnabled(false);
    // With interaction off on the parent, the long press beneath it can no longer be reached
    // either.
    EXPECT_EQ(ui::pressAt(window, {60, 145}), nullptr) << "a view that takes no touches lets none reach it";
}

TEST_F(GestureMenuTest, TheEditMenuPointsAtItsTargetAndRunsTheTappedItem) {
    // A process-wide menu. The last test checks that its items and visibility do not carry over
    // from one test to the next.
    auto& menu = ui::MenuController::sharedMenuController();
    std::vector<std::string> ran;
    menu.setMenuItems({{"复制", "copyMenuAction:", [&] {
                            ran.push_back("copy");
                            ui::Pasteboard::generalPasteboard().setString("hello");
                        }},
                       {"删除", "deleteMenuAction:", [&] { ran.push_back("delete"); }}});
    EXPECT_FALSE(menu.performItem("复制")) << "not shown yet";
    menu.setMenuVisible(true, true);
    // Asking to show the menu without a target rectangle leaves it hidden.
    EXPECT_FALSE(menu.isMenuVisible()) << "nothing to point at";
    menu.setTargetRect(ui::Rect(10, 20, 100, 50), parent);
    menu.setMenuVisible(true, true);
    EXPECT_TRUE(menu.isMenuVisible());
    EXPECT_EQ(menu.targetView(), parent);
    // A title that matches no item returns false and runs nothing.
    EXPECT_FALSE(menu.performItem("转发"));
    EXPECT_TRUE(menu.performItem("复制"));
    EXPECT_FALSE(menu.isMenuVisible()) << "a tap on an item closes the menu";
    EXPECT_EQ(ran, std::vector<std::string>{"copy"});
    EXPECT_EQ(ui::Pasteboard::generalPasteboard().string(), "hello");
    // Only the successful show is counted. The one refused for lack of a target is not.
    EXPECT_EQ(menu.timesShown(), 1);
}

TEST_F(GestureMenuTest, SharedMenuAndPasteboardStartEmptyInEachTest) {
    EXPECT_TRUE(ui::MenuController::sharedMenuController().menuItems().empty());
    EXPECT_FALSE(ui::MenuController::sharedMenuController().isMenuVisible());
    EXPECT_EQ(ui::Pasteboard::generalPasteboard().string(), std::nullopt);
}

}  // namespace
