/*
 * Tests for the alert view and action sheet. They cover how cancel and other titles become button
 * indexes, and the order of delegate callbacks when the test harness answers a shown alert. They
 * also cover what bad indexes, dismissal by code and a released delegate do. Shown alerts form a
 * stack that the harness reads with topAlert and answers with pressAlertButton, and a shown alert
 * stays alive until it is answered. Input styles add text fields that take typing only while the
 * alert is on screen, and an action sheet orders its destructive, other and cancel buttons
 * differently from an alert.
 */
#include <gtest/gtest.h>

#include "support/Harness.h"
#include "support/UiHarness.h"
#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/Keyboard.h"
#include "ui/Window.h"

namespace {

// Records each callback as a string in arrival order, so a test can compare the whole sequence at
// once. It serves as both an alert and a sheet delegate, and the sheet's entries carry a "sheet"
// prefix to tell them apart.
struct RecordingDelegate : ui::AlertViewDelegate, ui::ActionSheetDelegate {
    std::vector<std::string> calls;
    // Tag of the last alert clicked, which shows that the callback receives the same alert object
    // that was shown.
    long lastTag = 0;
    void clickedButtonAtIndex(ui::AlertView& a, long i) override {
        lastTag = a.tag();
        calls.push_back("clicked " + std::to_string(i));
    }
    void willPresentAlertView(ui::AlertView&) override { calls.push_back("willPresent"); }
    void didPresentAlertView(ui::AlertView&) override { calls.push_back("didPresent"); }
    void willDismissWithButtonIndex(ui::AlertView&, long i) override { calls.push_back("willDismiss " + std::to_string(i)); }
    void didDismissWithButtonIndex(ui::AlertView&, long i) override { calls.push_back("didDismiss " + std::to_string(i)); }
    void clickedButtonAtIndex(ui::ActionSheet&, long i) override { calls.push_back("sheet clicked " + std::to_string(i)); }
};

class AlertTest : public dravo::test::PlatformTest {};

// A present cancel title becomes button 0 and the first other title follows at 1. With no cancel
// title the cancel index is -1 and the others start at 0. With no other titles the first-other
// index is -1.
TEST_F(AlertTest, TheCancelButtonIsIndexZeroAndOthersFollow) {
    struct Case {
        std::optional<std::string> cancel;
        std::vector<std::string> others;
        std::vector<std::string> buttons;
        // -1 marks an index that does not exist for that alert.
        long cancelIndex, firstOther;
    };
    const Case cases[] = {
        {"查看", {"取消"}, {"查看", "取消"}, 0, 1},
        {"我知道了", {}, {"我知道了"}, 0, -1},
        {std::nullopt, {"a", "b"}, {"a", "b"}, -1, 0},
        {"x", {"a", "b"}, {"x", "a", "b"}, 0, 1},
    };
    for (const auto& c : cases) {
        ui::AlertView alert(std::nullopt, "m", {}, c.cancel, c.others);
        EXPECT_EQ(alert.numberOfButtons(), static_cast<long>(c.buttons.size()));
        for (long i = 0; i < alert.numberOfButtons(); ++i)
            EXPECT_EQ(alert.buttonTitleAtIndex(i), c.buttons[static_cast<std::size_t>(i)]);
        EXPECT_EQ(alert.cancelButtonIndex(), c.cancelIndex);
        EXPECT_EQ(alert.firstOtherButtonIndex(), c.firstOther);
        // Asking for the title one past the last button gives nullopt rather than a title.
        EXPECT_EQ(alert.buttonTitleAtIndex(alert.numberOfButtons()), std::nullopt);
    }
    ui::AlertView added(std::nullopt, std::nullopt, {}, "cancel");
    // A button added after construction goes after the existing ones: with only the cancel at 0,
    // it gets index 1.
    EXPECT_EQ(added.addButtonWithTitle("later"), 1);
}

// Showing fires willPresent and then didPresent. Pressing the other button, index 1, then gives
// clicked, willDismiss and didDismiss, in that order and all with index 1.
TEST_F(AlertTest, PressingAButtonCallsTheDelegateThenDismisses) {
    auto delegate = std::make_shared<RecordingDelegate>();
    auto alert = std::make_shared<ui::AlertView>(std::nullopt, "您有新的合同是否查看", delegate, "查看",
                                                 std::vector<std::string>{"取消"});
    alert->setTag(9877);
    alert->show();
    // topAlert is compared by pointer, so the harness must hand back the very shared_ptr that was
    // shown.
    EXPECT_EQ(dravo::test::topAlert(), alert);
    EXPECT_TRUE(dravo::test::pressAlertButton("取消"));
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"willPresent", "didPresent", "clicked 1", "willDismiss 1",
                                                         "didDismiss 1"}));
    EXPECT_EQ(delegate->lastTag, 9877);
    EXPECT_FALSE(alert->isVisible());
    EXPECT_EQ(dravo::test::topAlert(), nullptr);
    EXPECT_FALSE(dravo::test::pressAlertButton(0));  // nothing left to answer
    // shownAlerts keeps every alert ever shown, even after dismissal, so the message can still be
    // read here.
    ASSERT_EQ(dravo::test::shownAlerts().size(), 1u);
    EXPECT_EQ(dravo::test::shownAlerts()[0]->message(), "您有新的合同是否查看");
}

// Presses with an out-of-range index or an unknown title return false and leave the alert up with
// no callbacks. The calls are cleared first to drop the two presentation callbacks that show
// produced.
TEST_F(AlertTest, BadIndexesDismissalByCodeAndGoneDelegates) {
    auto delegate = std::make_shared<RecordingDelegate>();
    auto alert = std::make_shared<ui::AlertView>("t", std::nullopt, delegate, "ok");
    alert->show();
    delegate->calls.clear();
    EXPECT_FALSE(alert->pressButtonAtIndex(1));
    EXPECT_FALSE(alert->pressButtonAtIndex(-1));
    EXPECT_FALSE(alert->pressButtonWithTitle("nope"));
    EXPECT_TRUE(alert->isVisible());
    EXPECT_TRUE(delegate->calls.empty());

    alert->dismissWithClickedButtonIndex(0, true);  // by code: no click
    // Only the two dismiss callbacks arrive, carrying the index passed to the call.
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"willDismiss 0", "didDismiss 0"}));

    // The alert does not keep its delegate alive; a press then reaches nobody.
    auto second = std::make_shared<ui::AlertView>("t", std::nullopt, delegate, "ok");
    second->show();
    // This drops the test's only strong reference, so the delegate is destroyed while the alert is
    // still shown. The press must still succeed and dismiss the alert.
    delegate.reset();
    EXPECT_TRUE(dravo::test::pressAlertButton(0));
    EXPECT_FALSE(second->isVisible());
}

// Both alerts lose their local owners at the end of the block right after show. The weak pointer
// proves the shown-alert stack still holds the first one, and answering the top alert uncovers the
// one beneath it.
TEST_F(AlertTest, AShownAlertStaysAliveUntilAnsweredAndAlertsStack) {
    auto delegate = std::make_shared<RecordingDelegate>();
    std::weak_ptr<ui::AlertView> first;
    {
        auto a = std::make_shared<ui::AlertView>("first", std::nullopt, delegate, "ok");
        a->show();
        first = a;
        auto b = std::make_shared<ui::AlertView>("second", std::nullopt, delegate, "ok");
        b->show();
    }
    ASSERT_FALSE(first.expired());
    EXPECT_EQ(dravo::test::topAlert()->title(), "second");
    EXPECT_TRUE(dravo::test::pressAlertButton("ok"));
    EXPECT_EQ(dravo::test::topAlert()->title(), "first");
}

// The default style has no field at index 0. Plain text input has one plain field, and
// login-and-password input adds a second, secure field at index 1.
TEST_F(AlertTest, InputStylesHaveTextFields) {
    ui::AlertView alert("t", "m", {}, "ok");
    EXPECT_EQ(alert.textFieldAtIndex(0), nullptr);
    alert.setAlertViewStyle(ui::AlertViewStyle::PlainTextInput);
    ASSERT_TRUE(alert.textFieldAtIndex(0));
    EXPECT_FALSE(alert.textFieldAtIndex(0)->isSecureTextEntry());
    EXPECT_EQ(alert.textFieldAtIndex(1), nullptr);
    alert.setAlertViewStyle(ui::AlertViewStyle::LoginAndPasswordInput);
    ASSERT_TRUE(alert.textFieldAtIndex(1));
    EXPECT_TRUE(alert.textFieldAtIndex(1)->isSecureTextEntry());
}

// typeText fails before show and again after the press. After the press the field has given up
// first responder, the keyboard is hidden and the field has no window.
TEST_F(AlertTest, AnInputAlertsFieldTakesTypingOnlyWhileTheAlertIsShown) {
    struct Reader : ui::AlertViewDelegate {
        std::string typed;
        // Reads the text inside the click callback, which runs before dismissal takes the field
        // off screen.
        void clickedButtonAtIndex(ui::AlertView& a, long) override { typed = a.textFieldAtIndex(0)->text(); }
    };
    auto app = std::make_shared<ui::Window>();
    // The app's own key window, used to check that showing the alert leaves key status with it.
    app->makeKeyAndVisible();
    auto reader = std::make_shared<Reader>();
    auto alert = std::make_shared<ui::AlertView>("提示", "m", reader, "取消", std::vector<std::string>{"发送"});
    alert->setAlertViewStyle(ui::AlertViewStyle::PlainTextInput);
    auto field = alert->textFieldAtIndex(0);
    EXPECT_FALSE(dravo::test::typeText(field, "x")) << "not before it is shown";

    alert->show();
    ASSERT_TRUE(dravo::test::typeText(field, "li@example.com"));
    EXPECT_EQ(field->text(), "li@example.com");
    EXPECT_TRUE(ui::Keyboard::isVisible());
    EXPECT_EQ(ui::Application::sharedApplication().keyWindow(), app) << "the alert's window never becomes key";

    ASSERT_TRUE(dravo::test::pressAlertButton("发送"));
    EXPECT_EQ(reader->typed, "li@example.com") << "the delegate reads the field before it goes";
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_FALSE(ui::Keyboard::isVisible());
    EXPECT_EQ(field->window(), nullptr);
    EXPECT_FALSE(dravo::test::typeText(field, "x"));
}

// The sheet puts the destructive button at 0, the others at 1 and 2, and cancel last at 3, whereas
// an alert puts cancel at 0. Pressing "b" therefore reports index 2, and the press also removes
// the sheet from the harness's top.
TEST_F(AlertTest, ActionSheetPutsDestructiveFirstAndCancelLast) {
    auto delegate = std::make_shared<RecordingDelegate>();
    auto sheet = std::make_shared<ui::ActionSheet>("share", delegate, "取消", "删除", std::vector<std::string>{"a", "b"});
    EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
    EXPECT_EQ(sheet->firstOtherButtonIndex(), 1);
    EXPECT_EQ(sheet->cancelButtonIndex(), 3);
    auto host = std::make_shared<ui::View>();
    sheet->showInView(host);
    EXPECT_EQ(sheet->shownInView(), host);
    EXPECT_TRUE(dravo::test::pressActionSheetButton("b"));
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"sheet clicked 2"}));
    EXPECT_EQ(dravo::test::topActionSheet(), nullptr);
}

}  // namespace
