// Progress HUDs remembered per controller, text hints on the app's window, and
// the tap that dismisses the keyboard, in virtual time.
#include <gtest/gtest.h>

#include <memory>

#include "common/hud/Wispbox.h"
#include "chat-screens/categories/DismissKeyboard.h"
#include "chat-screens/categories/HUD.h"
#include "support/Harness.h"
#include "support/UiHarness.h"
#include "ui/Application.h"
#include "ui/Keyboard.h"
#include "ui/TextField.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

namespace dravo::test {
namespace {

// Builds a key, visible window whose root is `controller`, and installs an app delegate whose
// `appWindow` points at that window, because text hints land on the delegate's window.
// `runUntilIdle` lets the setup settle before each test. NoWindowNoHint relies on clearing
// `appWindow` afterwards.
class HintsTest : public PlatformTest {
protected:
    void SetUp() override {
        window = std::make_shared<ui::Window>();
        controller = std::make_shared<ui::ViewController>();
        window->setRootViewController(controller);
        window->makeKeyAndVisible();
        delegate = std::make_shared<WindowDelegate>();
        delegate->appWindow = window;
        ui::Application::sharedApplication().setDelegate(delegate);
        runUntilIdle();
    }

    // A hidden progress HUD can stay attached with alpha 0, so being in a superview is not enough:
    // the HUD must exist, be attached and have a visible alpha.
    static bool shows(const std::shared_ptr<Wispbox>& hud) { return hud && hud->superview() && hud->alpha() > 0; }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> controller;
    std::shared_ptr<WindowDelegate> delegate;
};

TEST_F(HintsTest, TextHintsSitOnTheWindowForTwoSeconds) {
    struct Case {
        bool withOffset;
        double offset;
        double expectedYOffset;
    };
    // The default offset gives a yOffset of 180, and a given offset is added to it: -20 gives 160
    // and 35.5 gives 215.5.
    for (const Case c : {Case{false, 0, 180}, Case{true, -20, 160}, Case{true, 35.5, 215.5}}) {
        if (c.withOffset) {
            HUD::showHint(*controller, "已复制", c.offset);
        } else {
            HUD::showHint(*controller, "已复制");
        }
        auto hint = Wispbox::HUDForView(window);
        ASSERT_TRUE(hint);
        EXPECT_EQ(hint->labelText(), "已复制");
        EXPECT_EQ(hint->mode(), WispboxMode::WispboxModeText);
        EXPECT_FALSE(hint->isUserInteractionEnabled());
        EXPECT_EQ(hint->margin(), 10);
        EXPECT_EQ(hint->yOffset(), c.expectedYOffset);
        // Hints are not the controller's HUD.
        EXPECT_EQ(HUD::HUD(*controller), nullptr);
        // Hiding the controller's HUD must not touch a hint, which is checked by the hint still
        // showing below.
        HUD::hideHud(*controller);

        // The hint is still up just short of two seconds. The tick to exactly 2 s starts its
        // removal, and the extra second lets the fade finish before it is detached.
        advance(1.99);
        EXPECT_TRUE(shows(hint)) << c.expectedYOffset;
        advance(0.01);
        advance(1);
        EXPECT_EQ(hint->superview(), nullptr) << c.expectedYOffset;
        EXPECT_EQ(Wispbox::HUDForView(window), nullptr);
    }
}

TEST_F(HintsTest, HintsDoNotTakeTouches) {
    int taps = 0;
    // The button covers the whole window, so the tap at its centre lands on it. `taps` reaches 1
    // only if the non-interactive hint lets the touch through.
    auto button = std::make_shared<ui::Button>(ui::Rect(0, 0, 375, 667));
    button->addTarget(button.get(), [&](ui::Control&) { ++taps; }, ui::ControlEvents::TouchUpInside);
    controller->view()->addSubview(button);
    HUD::showHint(*controller, "发送失败");
    runUntilIdle();
    ASSERT_TRUE(Wispbox::HUDForView(window));
    EXPECT_TRUE(tapAt(window, {187, 333}));
    EXPECT_EQ(taps, 1);
}

TEST_F(HintsTest, NoWindowNoHint) {
    // With no delegate window, `showHint` has nowhere to go, so the real window must stay without
    // a HUD.
    delegate->appWindow = nullptr;
    HUD::showHint(*controller, "发送失败");
    runUntilIdle();
    EXPECT_EQ(Wispbox::HUDForView(window), nullptr);
}

TEST_F(HintsTest, ProgressHudIsRememberedAndHidden) {
    // `hideHud` with no HUD is a no-op and creates nothing.
    HUD::hideHud(*controller);  // nothing to hide
    EXPECT_EQ(HUD::HUD(*controller), nullptr);

    auto host = controller->view();
    HUD::showHudInView(*controller, host, "正在下载...");
    runUntilIdle();
    auto hud = HUD::HUD(*controller);
    ASSERT_TRUE(hud);
    EXPECT_EQ(hud->superview(), host);
    EXPECT_EQ(hud->labelText(), "正在下载...");
    EXPECT_TRUE(shows(hud));

    // After the hide and the one-second fade the HUD's alpha is 0, yet it is still the
    // controller's remembered HUD. Hiding does not forget it.
    HUD::hideHud(*controller);
    advance(1);
    EXPECT_EQ(hud->alpha(), 0);
    EXPECT_EQ(HUD::HUD(*controller), hud);
}

// A second `showHudInView` remembers a new HUD. The first is detached within a second, so only one
// shows.
TEST_F(HintsTest, ASecondProgressHudLeavesNoneBehind) {
    auto host = controller->view();
    HUD::showHudInView(*controller, host, "正在下载...");
    runUntilIdle();
    auto first = HUD::HUD(*controller);
    HUD::showHudInView(*controller, host, "正在下载...");
    runUntilIdle();
    auto second = HUD::HUD(*controller);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    advance(1);
    EXPECT_EQ(first->superview(), nullptr);
    EXPECT_TRUE(shows(second));

    HUD::hideHud(*controller);
    advance(1);
    // Checks every HUD left in the host, not only `second`, so that none stays visible after the
    // hide.
    for (auto& hud : Wispbox::allHUDsForView(host)) EXPECT_FALSE(shows(hud));
}

TEST_F(HintsTest, KeyboardTapIsThereOnlyWhileTheKeyboardIsUp) {
    auto field = std::make_shared<ui::TextField>(ui::Rect(10, 100, 200, 30));
    auto view = controller->view();
    view->addSubview(field);
    // Setup adds no recognizer. The tap appears only once a field takes the keyboard.
    DismissKeyboard::setupForDismissKeyboard(controller);
    runUntilIdle();
    EXPECT_TRUE(view->gestureRecognizers().empty());

    ASSERT_TRUE(field->becomeFirstResponder());
    ASSERT_TRUE(ui::Keyboard::isVisible());
    ASSERT_EQ(view->gestureRecognizers().size(), 1u);
    // The single recognizer must be a tap recognizer for `fireTap` to drive it.
    auto tap = std::dynamic_pointer_cast<ui::TapGestureRecognizer>(view->gestureRecognizers().front());
    ASSERT_TRUE(tap);

    // A tap anywhere ends editing; the keyboard leaves and takes the tap with it.
    EXPECT_TRUE(fireTap(tap, ui::Point{300, 500}));
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_FALSE(ui::Keyboard::isVisible());
    EXPECT_TRUE(view->gestureRecognizers().empty());

    // Again on the next edit, once.
    ASSERT_TRUE(field->becomeFirstResponder());
    // A new edit adds exactly one tap, with no duplicate from the first keyboard appearance.
    EXPECT_EQ(view->gestureRecognizers().size(), 1u);
    EXPECT_TRUE(field->resignFirstResponder());
    EXPECT_TRUE(view->gestureRecognizers().empty());
}

// The controller is released right after setup, so an expired weak pointer proves the keyboard
// observers do not own it. The later show and hide of the keyboard must then run with the
// controller gone.
TEST_F(HintsTest, KeyboardObserversDoNotKeepTheController) {
    auto other = std::make_shared<ui::ViewController>();
    std::weak_ptr<ui::ViewController> weak = other;
    DismissKeyboard::setupForDismissKeyboard(other);
    other.reset();
    EXPECT_TRUE(weak.expired());
    auto field = std::make_shared<ui::TextField>(ui::Rect(10, 100, 200, 30));
    controller->view()->addSubview(field);
    EXPECT_TRUE(field->becomeFirstResponder());
    EXPECT_TRUE(field->resignFirstResponder());
}

}  // namespace
}  // namespace dravo::test
