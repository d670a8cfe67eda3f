/*
 * Tests for the shared application object. They cover lifecycle calls that reach the delegate
 * before the matching notification is posted, and local notifications that are handed back on the
 * run loop, or held as delivered while the app is in the background. They also cover the two
 * remote-registration paths, outbound and inbound URLs, windows, the screen and animations. The
 * fixture installs one recording delegate and observers for six lifecycle notifications, so
 * delegate calls and posts land in a single ordered list. Time moves only through runUntilIdle and
 * advance, so asynchronous delivery and animation completion are checked at exact moments.
 */
#include <gtest/gtest.h>

#include "foundation/Dispatch.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Singletons.h"
#include "ui/Screen.h"
#include "support/Harness.h"
#include "support/UiHarness.h"
#include "ui/Animation.h"
#include "ui/Application.h"
#include "ui/View.h"
#include "ui/Window.h"

namespace {

// Logs every callback into calls in order. Two side effects matter to the tests: the badge resets
// on each activation, and remote registration is chained after settings registration.
struct AppDelegate : ui::ApplicationDelegate {
    std::vector<std::string> calls;
    std::vector<std::shared_ptr<ui::LocalNotification>> received;
    std::optional<bool> openURLAnswer;
    bool didFinishLaunchingWithOptions(ui::Application&, const fnd::Dictionary& options) override {
        calls.push_back("didFinishLaunching " + std::to_string(options.size()));
        return true;
    }
    void applicationDidBecomeActive(ui::Application& app) override {
        calls.push_back("didBecomeActive");
        // Because launch activates the app before the badge is increased in the local-notification
        // test, this reset makes the increment go from 0 to 1.
        app.setApplicationIconBadgeNumber(0);
    }
    void applicationWillResignActive(ui::Application&) override { calls.push_back("willResignActive"); }
    void applicationDidEnterBackground(ui::Application&) override { calls.push_back("didEnterBackground"); }
    void applicationWillEnterForeground(ui::Application&) override { calls.push_back("willEnterForeground"); }
    void applicationWillTerminate(ui::Application&) override { calls.push_back("willTerminate"); }
    void didReceiveLocalNotification(ui::Application& app, const std::shared_ptr<ui::LocalNotification>& n) override {
        calls.push_back(std::string("didReceiveLocalNotification while ") +
                        (app.applicationState() == ui::ApplicationState::Active ? "active" : "not active"));
        received.push_back(n);
    }
    void didRegisterForRemoteNotificationsWithDeviceToken(ui::Application&, const fnd::Data& t) override {
        calls.push_back("token " + std::to_string(t.size()));
    }
    void didFailToRegisterForRemoteNotificationsWithError(ui::Application&, const fnd::Error& e) override {
        calls.push_back("failed " + std::to_string(e.code));
    }
    void didRegisterUserNotificationSettings(ui::Application& app, const ui::UserNotificationSettings& s) override {
        calls.push_back("settings " + std::to_string(s.types));
        // Chaining into remote registration here is why the settings path records two registration
        // calls.
        app.registerForRemoteNotifications();
    }
    std::optional<bool> openURL(ui::Application&, const fnd::URL& url, const std::string& source,
                                const fnd::Value&) override {
        calls.push_back("openURL " + url.host() + " from " + source);
        // Returning nullopt means the delegate gives no answer, and the application then falls
        // back to handleOpenURL.
        return openURLAnswer;
    }
    std::optional<bool> handleOpenURL(ui::Application&, const fnd::URL& url) override {
        calls.push_back("handleOpenURL " + url.host());
        return true;
    }
};

class ApplicationTest : public dravo::test::PlatformTest {
protected:
    // Installs the delegate and subscribes to six lifecycle notifications. Each post appends
    // "posted <name>" to the same list the delegate writes, so the test sees their relative order.
    void SetUp() override {
        app().setDelegate(delegate);
        for (const char* name : {ui::ApplicationDidFinishLaunchingNotification, ui::ApplicationDidBecomeActiveNotification,
                                 ui::ApplicationWillResignActiveNotification, ui::ApplicationDidEnterBackgroundNotification,
                                 ui::ApplicationWillEnterForegroundNotification, ui::ApplicationWillTerminateNotification})
            observers.add(fnd::NotificationCenter::defaultCenter(), name,
                          [this](const fnd::Notification& n) { delegate->calls.push_back("posted " + n.name); });
    }
    ui::Application& app() { return ui::Application::sharedApplication(); }
    // Builds a notification with a fixed body and a sendtype entry. Given an interval, the fire
    // date is that many seconds from now; without one, no fire date is set here.
    std::shared_ptr<ui::LocalNotification> notification(std::optional<double> in = std::nullopt) {
        auto n = std::make_shared<ui::LocalNotification>();
        if (in) n->fireDate = fnd::Date::now().addingTimeInterval(*in);
        n->alertBody = "新的消息:hi";
        n->userInfo = fnd::Dictionary{{"sendtype", "contract"}};
        return n;
    }
    std::shared_ptr<AppDelegate> delegate = std::make_shared<AppDelegate>();
    fnd::ObserverSet observers;
};

// Launch calls didFinishLaunching with the one-entry options and then becomes active.
// enterBackground resigns and then backgrounds, and becomeActive from the background enters the
// foreground first. Each delegate call comes before its post, and the state still reads Active
// after terminate.
TEST_F(ApplicationTest, LaunchAndStateChangesCallTheDelegateThenPost) {
    EXPECT_TRUE(app().launch(fnd::Dictionary{{"k", 1}}));
    app().enterBackground();
    app().becomeActive();
    app().terminate();
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{
                                   "didFinishLaunching 1", "posted UIApplicationDidFinishLaunchingNotification",
                                   "didBecomeActive", "posted UIApplicationDidBecomeActiveNotification",
                                   "willResignActive", "posted UIApplicationWillResignActiveNotification",
                                   "didEnterBackground", "posted UIApplicationDidEnterBackgroundNotification",
                                   "willEnterForeground", "posted UIApplicationWillEnterForegroundNotification",
                                   "didBecomeActive", "posted UIApplicationDidBecomeActiveNotification",
                                   "willTerminate", "posted UIApplicationWillTerminateNotification"}));
    EXPECT_EQ(app().applicationState(), ui::ApplicationState::Active);
}

// A notification with no fire date, scheduled while active, is delivered at the next run-loop
// turn. It then leaves the scheduled list but stays in the record.
TEST_F(ApplicationTest, ALocalNotificationScheduledWhileActiveReachesTheDelegate) {
    app().launch();
    delegate->calls.clear();
    auto n = notification();
    app().scheduleLocalNotification(n);
    app().setApplicationIconBadgeNumber(app().applicationIconBadgeNumber() + 1);
    EXPECT_TRUE(delegate->received.empty());  // handed back on the run loop, after the caller is done
    runUntilIdle();
    ASSERT_EQ(delegate->received.size(), 1u);
    EXPECT_EQ(delegate->received[0], n);
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"didReceiveLocalNotification while active"}));
    EXPECT_EQ((*delegate->received[0]->userInfo)["sendtype"].stringValue(), "contract");
    // The badge is 1 because activation zeroed it before the increment.
    EXPECT_EQ(app().applicationIconBadgeNumber(), 1);
    EXPECT_TRUE(app().scheduledLocalNotifications().empty());
    EXPECT_EQ(app().localNotificationRecord().size(), 1u);
}

// In the background a due notification becomes "delivered" instead of reaching the delegate. The
// 60 s one joins after advance(60), and the cancelled one never does. Opening one enters the
// foreground, hands it to the delegate while the app is still not active, then activates, and
// removes only that one from the delivered list.
TEST_F(ApplicationTest, NotificationsInTheBackgroundWaitForTheUser) {
    app().launch();
    app().enterBackground();
    auto now = notification();
    auto later = notification(60);
    auto cancelled = notification(30);
    app().scheduleLocalNotification(now);
    app().scheduleLocalNotification(later);
    app().scheduleLocalNotification(cancelled);
    app().cancelLocalNotification(cancelled);
    delegate->calls.clear();
    runUntilIdle();
    EXPECT_EQ(app().deliveredLocalNotifications(), (std::vector<std::shared_ptr<ui::LocalNotification>>{now}));
    advance(60);
    EXPECT_EQ(app().deliveredLocalNotifications().size(), 2u);
    EXPECT_TRUE(delegate->received.empty());

    app().openLocalNotification(later);
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{
                                   "willEnterForeground", "posted UIApplicationWillEnterForegroundNotification",
                                   "didReceiveLocalNotification while not active", "didBecomeActive",
                                   "posted UIApplicationDidBecomeActiveNotification"}));
    EXPECT_EQ(app().deliveredLocalNotifications(), (std::vector<std::shared_ptr<ui::LocalNotification>>{now}));
}

// Each case starts from reset singletons and a fresh delegate. With settings available, two
// registration calls are recorded and the delegate sees the settings followed by a 32-byte token
// or the configured error. Without settings, the older call alone yields the token.
TEST_F(ApplicationTest, RemoteRegistrationTakesTheSettingsPathOrTheOlderOne) {
    struct Case {
        bool settingsAvailable;
        std::optional<fnd::Error> error;
        std::vector<std::string> calls;
        std::vector<std::string> delegateCalls;
    };
    const Case cases[] = {
        {true, std::nullopt,
         {"registerUserNotificationSettings:7", "registerForRemoteNotifications"},
         {"settings 7", "token 32"}},
        {true, fnd::Error("push", 3010, "no"),
         {"registerUserNotificationSettings:7", "registerForRemoteNotifications"},
         {"settings 7", "failed 3010"}},
        {false, std::nullopt, {"registerForRemoteNotificationTypes:7"}, {"token 32"}},
    };
    for (const auto& c : cases) {
        // Resets shared state so that registration calls from the previous case do not carry over
        // into this case's exact comparison.
        fnd::Singletons::resetAll();
        auto d = std::make_shared<AppDelegate>();
        app().setDelegate(d);
        app().setRespondsToRegisterForRemoteNotifications(c.settingsAvailable);
        app().setRemoteRegistrationError(c.error);
        // The app's launch step: the settings-based call when the system has it, else the older one.
        if (app().respondsToRegisterForRemoteNotifications())
            app().registerUserNotificationSettings({ui::NotificationType::Badge | ui::NotificationType::Sound |
                                                    ui::NotificationType::Alert});
        else
            app().registerForRemoteNotificationTypes(7);
        runUntilIdle();
        // Badge, Sound and Alert together give the 7 that both paths record.
        EXPECT_EQ(app().registrationCalls(), c.calls);
        EXPECT_EQ(d->calls, c.delegateCalls);
        // The app counts as registered exactly when no error was configured.
        EXPECT_EQ(app().isRegisteredForRemoteNotifications(), !c.error);
    }
}

// canOpenURL and openURL succeed only for a scheme marked installed, yet openedURLs records both
// attempts. For an inbound URL, a false answer from the delegate is returned as it is. No answer
// makes the application ask handleOpenURL, whose true becomes the result. The host logged is the
// URL's host part, "safepay".
TEST_F(ApplicationTest, URLsOpenedAreRecordedAndInboundURLsReachTheDelegate) {
    app().setSchemeInstalled("weixin", true);
    auto wx = *fnd::URL::URLWithString("weixin://app/pay");
    auto qq = *fnd::URL::URLWithString("mqq://open");
    EXPECT_TRUE(app().canOpenURL(wx));
    EXPECT_FALSE(app().canOpenURL(qq));
    EXPECT_TRUE(app().openURL(wx));
    EXPECT_FALSE(app().openURL(qq));
    EXPECT_EQ(app().openedURLs().size(), 2u);

    auto back = *fnd::URL::URLWithString("DravoAppAlipay://safepay/?x=1");
    delegate->openURLAnswer = false;
    EXPECT_FALSE(app().openURLFromApplication(back, "dravo.sandbox.payapp"));
    delegate->openURLAnswer = std::nullopt;  // does not answer: the older form is asked
    EXPECT_TRUE(app().openURLFromApplication(back, "x"));
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"openURL safepay from dravo.sandbox.payapp",
                                                         "openURL safepay from x", "handleOpenURL safepay"}));
}

// A new window starts hidden and screen-sized; makeKeyAndVisible shows it and makes it key. After
// the harness changes the screen size, a newly made window takes the new bounds.
TEST_F(ApplicationTest, WindowsBecomeKeyAndShowTheirRoot) {
    auto w = std::make_shared<ui::Window>();
    EXPECT_TRUE(w->isHidden());
    EXPECT_EQ(w->frame(), ui::Screen::mainScreen().bounds());
    w->makeKeyAndVisible();
    EXPECT_TRUE(w->isKeyWindow());
    EXPECT_FALSE(w->isHidden());
    EXPECT_EQ(dravo::test::keyWindow(), w);

    dravo::test::setScreenSize(320, 568);
    EXPECT_EQ(ui::Window().frame(), ui::Rect(0, 0, 320, 568));
    // The current mode size can be cleared to nullopt.
    ui::Screen::mainScreen().setCurrentModeSize(std::nullopt);
    EXPECT_EQ(ui::Screen::mainScreen().currentModeSize(), std::nullopt);

    // The application keeps the last status bar animation it was asked for.
    app().setStatusBarHidden(false, ui::StatusBarAnimation::Slide);
    EXPECT_EQ(app().lastStatusBarAnimation(), ui::StatusBarAnimation::Slide);
}

// --- Animations

TEST_F(ApplicationTest, AnimationsApplyAtOnceAndCompleteAfterTheirTimeOnTheRunLoop) {
    // animateWithDuration applies the block's final state at once and records duration, delay and
    // options. The completion runs on the run loop after delay plus duration, 0.2 + 0.3 = 0.5 s:
    // still pending at 0.49, fired at 0.50, and only once. A finished=false call would add 100, so
    // a count of 1 also shows finished was true.
    auto v = std::make_shared<ui::View>(ui::Rect(0, 0, 10, 10));
    int completions = 0;
    ui::View::animateWithDuration(0.3, 0.2, ui::AnimationOption::CurveEaseOut, [&] { v->setAlpha(0); },
                                  [&](bool finished) { completions += finished ? 1 : 100; });
    EXPECT_EQ(v->alpha(), 0);  // the final state at once
    ASSERT_EQ(ui::Animation::records().size(), 1u);
    const auto& r = ui::Animation::records()[0];
    EXPECT_EQ(r.duration, 0.3);
    EXPECT_EQ(r.delay, 0.2);
    EXPECT_EQ(r.options, ui::AnimationOption::CurveEaseOut);
    EXPECT_TRUE(r.hasCompletion);

    runUntilIdle();
    advance(0.49);
    EXPECT_EQ(completions, 0);
    advance(0.01);
    EXPECT_EQ(completions, 1);
    advance(10);
    EXPECT_EQ(completions, 1);

    // A repeating animation never completes; the older style calls its stop handler.
    ui::Animation::animate(0.1, 0, ui::AnimationOption::Repeat, [] {}, [&](bool) { ++completions; });
    // In the begin/commit style the stop handler waits for the set 0.3 s: it has not fired at 0.29
    // but has by 0.31. Meanwhile the repeating animation above adds nothing to completions.
    bool stopped = false;
    ui::Animation::beginAnimations("hide");
    ui::Animation::setAnimationDuration(0.3);
    ui::Animation::setAnimationDidStop([&] { stopped = true; });
    v->setAlpha(0.02);
    ui::Animation::commitAnimations();
    advance(0.29);
    EXPECT_FALSE(stopped);
    advance(0.02);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(ui::Animation::records().back().identifier, "hide");
}

}  // namespace

namespace {

// Makes and shows its window during launch, so the test can check that ApplicationMain leaves that
// window key.
struct MainDelegate : ui::ApplicationDelegate {
    std::shared_ptr<ui::Window> window_;
    bool didFinishLaunchingWithOptions(ui::Application&, const fnd::Dictionary&) override {
        window_ = std::make_shared<ui::Window>();
        window_->setRootViewController(std::make_shared<ui::ViewController>());
        window_->makeKeyAndVisible();
        return true;
    }
    std::shared_ptr<ui::Window> window() const override { return window_; }
};

// With no arguments, ApplicationMain builds the given delegate type, launches to Active and
// returns 0. Work queued on the main queue before the call runs exactly once.
TEST(ApplicationMain, LaunchesTheDelegateAndRunsTheMainLoop) {
    dravo::test::PlatformEnvironment env;
    int ran = 0;
    fnd::dispatch::mainQueue().async([&] { ++ran; });
    EXPECT_EQ(ui::ApplicationMain<MainDelegate>(0, nullptr), 0);
    auto& app = ui::Application::sharedApplication();
    auto delegate = std::dynamic_pointer_cast<MainDelegate>(app.delegate());
    ASSERT_TRUE(delegate);
    EXPECT_EQ(app.applicationState(), ui::ApplicationState::Active);
    EXPECT_EQ(app.keyWindow(), delegate->window());
    EXPECT_EQ(ran, 1);  // the run loop ran the queued work
}

}  // namespace
