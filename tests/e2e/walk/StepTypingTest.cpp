// What the console's "type" reaches: fields and text views by the hint they
// show or the text they hold, and, while an alert is up, only its fields.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "chat-kit/toolbar/ParleTextView.h"
#include "consultation-pages/forms/PlaceholderTextView.h"
#include "main/StepPlayer.h"
#include "support/Harness.h"
#include "support/UiHarness.h"
#include "ui/AlertView.h"
#include "ui/Screen.h"
#include "ui/TextField.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

namespace walktest {
namespace {

// Fixture: one screen in a key window holding a text field and two text views, each with its own
// hint text; each test plays step scripts against it through play and reads what the player
// printed.
class StepTyping : public dravo::test::PlatformTest {
protected:
    void SetUp() override {
        // Set before the window is built, since the window takes the main screen's bounds as its
        // frame.
        dravo::test::setScreenSize(320, 568);
        auto screen = std::make_shared<ui::ViewController>();
        window = std::make_shared<ui::Window>(ui::Screen::mainScreen().bounds());
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        name = std::make_shared<ui::TextField>(ui::Rect(14, 84, 292, 42));
        name->setPlaceholder("用户名");
        remark = dravo::PlaceholderTextView::initWithFrame(ui::Rect(14, 142, 292, 135));
        remark->setPlaceholder("请添加备注");
        input = std::make_shared<dravo::ParleTextView>(ui::Rect(14, 300, 292, 36));
        input->setPlaceHolder("输入新消息");
        // Upcast to the common view type so one loop adds all three, in this order, under the
        // controller's root view.
        for (const std::shared_ptr<ui::View>& v : {std::shared_ptr<ui::View>(name), std::shared_ptr<ui::View>(remark),
                                                   std::shared_ptr<ui::View>(input)})
            screen->view()->addSubview(v);
        // Lets work queued during setup run before any test plays steps.
        runUntilIdle();
    }

    // Plays the steps on the virtual clock; the player's exit code.
    int play(const std::string& text) {
        const auto parsed = dravo::console::parseSteps(text);
        // A parse error fails the test, but the steps that were parsed are still played.
        EXPECT_EQ(parsed.error, "");
        int code = -1;
        // The callback writes the exit code into code by reference; code stays -1 until the player
        // finishes.
        auto player = std::make_shared<dravo::console::StepPlayer>(parsed.steps, out, [&](int c) { code = c; });
        player->start();
        // At most 100 turns of half a second, so 50 seconds of virtual time; the loop stops at the
        // first reported code, and a player that never finishes leaves -1.
        for (int turn = 0; turn < 100 && code < 0; ++turn) advance(0.5);
        player->stop();
        return code;
    }

    // Collects what the player prints; each case of the failure test empties it first.
    std::ostringstream out;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::TextField> name;
    std::shared_ptr<dravo::PlaceholderTextView> remark;
    std::shared_ptr<dravo::ParleTextView> input;
};

TEST_F(StepTyping, ReachesTextViewsByTheirHintAndAnAlertsFieldWhileItIsUp) {
    // The second step finds the remark view by the text it now holds rather than by its hint, and
    // what it types goes after that text, giving 改第三条。.
    ASSERT_EQ(play("type 请添加备注 改第三条\n"
                   "type 改第三条 。\n"
                   "type 输入新消息 你好\n"
                   "type 用户名 li\n"),
              0)
        << out.str();
    EXPECT_EQ(remark->text(), "改第三条。");
    EXPECT_TRUE(remark->PlaceholderLabel()->isHidden());
    EXPECT_EQ(input->text(), "你好");
    EXPECT_EQ(name->text(), "li");

    auto alert = std::make_shared<ui::AlertView>("提示", "该合同将被发送至以下邮箱地址", std::weak_ptr<ui::AlertViewDelegate>(),
                                                 "取消", std::vector<std::string>{"发送"});
    alert->setAlertViewStyle(ui::AlertViewStyle::PlainTextInput);
    alert->show();
    // The field of a plain-text-input alert is named by an empty quoted hint; the name field
    // behind the alert is left as it was.
    ASSERT_EQ(play("type \"\" li@example.com\n"), 0) << out.str();
    EXPECT_EQ(alert->textFieldAtIndex(0)->text(), "li@example.com");
    EXPECT_EQ(name->text(), "li");
}

TEST_F(StepTyping, AHintNoLongerShownOrAFieldBehindAnAlertIsNotReached) {
    enum class Alert { None, Notice, Input };
    struct Case {
        const char* what;
        Alert alert;
        const char* steps;
        const char* failure;
    };
    const Case cases[] = {
        {"a hint hidden by a restored text", Alert::None, "type 请添加备注 x\n",
         "failed: no field 请添加备注 on the screen"},
        {"the screen behind an input alert", Alert::Input, "type 用户名 x\n", "failed: the alert has no field 用户名"},
        {"a notice has no field", Alert::Notice, "type \"\" x\n", "failed: the alert has no field \"\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        out.str("");
        // The remark holds text and its hint is cleared, so no view shows 请添加备注 and the first case
        // finds nothing by it.
        remark->setText("草稿");
        remark->setPlaceholder("");
        std::shared_ptr<ui::AlertView> alert;
        if (c.alert != Alert::None) {
            alert = std::make_shared<ui::AlertView>(std::nullopt, "取消成功", std::weak_ptr<ui::AlertViewDelegate>(), "我知道了");
            if (c.alert == Alert::Input) alert->setAlertViewStyle(ui::AlertViewStyle::PlainTextInput);
            alert->show();
        }
        // Each case fails with exit code 1, prints its message, and leaves both the name field and
        // the remark unchanged.
        EXPECT_EQ(play(c.steps), 1);
        EXPECT_NE(out.str().find(c.failure), std::string::npos) << out.str();
        EXPECT_EQ(name->text(), "");
        EXPECT_EQ(remark->text(), "草稿");
        // Dismisses the alert by its first button so the next case starts with no alert up.
        if (alert) alert->pressButtonAtIndex(0);
    }
}

}  // namespace
}  // namespace walktest
