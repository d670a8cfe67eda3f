#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/Harness.h"
#include "support/UiHarness.h"
#include "ui/GestureRecognizer.h"
#include "ui/MenuController.h"
#include "ui/Window.h"

namespace {

using State = ui::GestureRecognizerState;

class GestureMenuTest : public dravo::test::PlatformTest {
protected:
    void SetUp() override {
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        parent = std::make_shared<ui::View>(ui::Rect(0, 100, 320, 300));
        view = std::make_shared<ui::View>(ui::Rect(10, 20, 100, 50));
        window->addSubview(parent);
        parent->addSubview(view);
    }
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::View> parent, view;
};

struct Screen {
    std::vector<State> states;
    std::vector<ui::Point> points;
    const ui::View* in = nullptr;
    void handle(ui::GestureRecognizer& g) {
        states.push_back(g.state());
        points.push_back(g.locationInView(in));
    }
};

struct Refusing : ui::GestureRecognizerDelegate {
    bool gestureRecognizerShouldBegin(ui::GestureRecognizer&) override { return false; }
};

TEST_F(GestureMenuTest, ATapRecognisedOnItsViewReportsTheLocationInAnyView) {
    auto tap = std::make_shared<ui::TapGestureRecognizer>();
    auto screen = std::make_shared<Screen>();
    screen->in = parent.get();
    tap->addTarget(screen, &Screen::handle);
    parent->addGestureRecognizer(tap);
    EXPECT_EQ(tap->view(), parent);

    EXPECT_TRUE(dravo::test::tapGesture(view)) << "the superview's recogniser sees a tap on its subview";
    ASSERT_EQ(screen->states, std::vector<State>{State::Ended});
    EXPECT_EQ(screen->points[0], (ui::Point{60, 45})) << "the subview's centre in the parent";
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
    auto screen = std::make_shared<Screen>();
    screen->in = view.get();
    press->addTarget(screen, &Screen::handle);
    view->addGestureRecognizer(press);

    // Lifted too early: no report at all.
    ASSERT_TRUE(press->pressBegan({5, 5}));
    advance(0.49);
    press->pressEnded();
    advance(1);
    EXPECT_TRUE(screen->states.empty());
    EXPECT_EQ(press->state(), State::Failed);

    // Held: began once at 0.5 s, changed with a move, ended when lifted.
    ASSERT_TRUE(press->pressBegan({5, 5}));
    advance(0.5);
    ASSERT_EQ(screen->states, std::vector<State>{State::Began});
    EXPECT_EQ(screen->points[0], (ui::Point{5, 5}));
    advance(3);
    EXPECT_EQ(screen->states.size(), 1u) << "held longer: still one began";
    press->pressMoved({40, 8});
    press->pressEnded();
    EXPECT_EQ(screen->states, (std::vector<State>{State::Began, State::Changed, State::Ended}));
    EXPECT_EQ(screen->points.back(), (ui::Point{40, 8}));

    // Moving too far before it began fails it.
    screen->states.clear();
    ASSERT_TRUE(press->pressBegan({5, 5}));
    press->pressMoved({30, 5});
    advance(1);
    EXPECT_TRUE(screen->states.empty());
    EXPECT_TRUE(dravo::test::longPress(press, {1, 1}, 0.6)) << "the harness holds and lifts";
    EXPECT_EQ(screen->states, (std::vector<State>{State::Began, State::Ended}));
}

TEST_F(GestureMenuTest, TheEditMenuPointsAtItsTargetAndRunsTheTappedItem) {
    auto& menu = ui::MenuController::sharedMenuController();
    std::vector<std::string> ran;
    menu.setMenuItems({{"复制", "copyMenuAction:", [&] {
                            ran.push_back("copy");
                            ui::Pasteboard::generalPasteboard().setString("hello");
                        }},
                       {"删除", "deleteMenuAction:", [&] { ran.push_back("delete"); }}});
    EXPECT_FALSE(menu.performItem("复制")) << "not shown yet";
    menu.setMenuVisible(true, true);
    EXPECT_FALSE(menu.isMenuVisible()) << "nothing to point at";
    menu.setTargetRect(ui::Rect(10, 20, 100, 50), parent);
    menu.setMenuVisible(true, true);
    EXPECT_TRUE(menu.isMenuVisible());
    EXPECT_EQ(menu.targetView(), parent);
    EXPECT_FALSE(menu.performItem("转发"));
    EXPECT_TRUE(menu.performItem("复制"));
    EXPECT_FALSE(menu.isMenuVisible()) << "a tap on an item closes the menu";
    EXPECT_EQ(ran, std::vector<std::string>{"copy"});
    EXPECT_EQ(ui::Pasteboard::generalPasteboard().string(), "hello");
    EXPECT_EQ(menu.timesShown(), 1);
}

TEST_F(GestureMenuTest, SharedMenuAndPasteboardStartEmptyInEachTest) {
    EXPECT_TRUE(ui::MenuController::sharedMenuController().menuItems().empty());
    EXPECT_FALSE(ui::MenuController::sharedMenuController().isMenuVisible());
    EXPECT_EQ(ui::Pasteboard::generalPasteboard().string(), std::nullopt);
}

}  // namespace
