// Start-up: the outside services in their fixed order, push registration, the
// window with its navigation root, life-cycle hand-overs and the badge.
#include "ShellTestSupport.h"

#include "chat-screens/sdk/ParleSDKHelper.h"
#include "foundation/Bundle.h"
#include "script/RootView.h"
#include "services/UsageAnalytics.h"
#include "ui/Screen.h"

namespace shelltest {
namespace {

// Adds no state beyond ShellTest. Each test launches the app itself.
class Launch : public ShellTest {};

// Share and analytics services, then WeChatApi, are called in a fixed order, and the record holds
// exactly these seven calls. The IM client is registered with its app key and certificate name,
// and the chat helper has switched on the contact-list fetch.
TEST_F(Launch, RegistersTheOutsideServicesInOrderThenTheImClientThenPush) {
    launch(false);

    std::vector<std::string> expected = {
        "SocialShareKit.setAppKey",   "UsageAnalytics.setLogEnabled",  "UsageAnalytics.setAppVersion",
        "UsageAnalytics.startWithAppkey", "SocialShareKit.setWXAppId", "SocialShareKit.setQQWithAppId",
        "WeChatApi.registerApp"};
    // ASSERT, so the reads of calls[0] to calls[6] below stay in range.
    ASSERT_EQ(svc::CallRecord::shared().names(), expected);
    auto calls = svc::CallRecord::shared().calls();
    EXPECT_EQ(calls[0].arguments, (fnd::Array{kShareAppKey}));
    EXPECT_EQ(calls[1].arguments, (fnd::Array{true}));
    // The analytics version comes from the main bundle's short version string, so the test follows
    // the bundle rather than a fixed value.
    const std::string version =
        fnd::Bundle::mainBundle().objectForInfoDictionaryKey("CFBundleShortVersionString").stringValue();
    EXPECT_EQ(calls[2].arguments, (fnd::Array{version}));
    EXPECT_EQ(calls[3].arguments[0], fnd::Value(kShareAppKey));
    EXPECT_EQ(calls[3].arguments[1], fnd::Value(0));
    EXPECT_EQ(calls[4].arguments, (fnd::Array{kWeChatAppId, kWeChatSecret, kRedirect}));
    EXPECT_EQ(calls[5].arguments, (fnd::Array{kQqAppId, kQqAppKey, kRedirect}));
    EXPECT_EQ(calls[6].arguments, (fnd::Array{kWeChatAppId, "demo2.0"}));

    auto& client = im::ImClient::sharedClient();
    EXPECT_TRUE(client.isRegistered());
    EXPECT_EQ(client.appKey(), kImAppKey);
    EXPECT_EQ(client.apnsCertName(), "product_push");
    // The chat kit's helper took over: it switched on the contact-list fetch.
    EXPECT_TRUE(client.chatManager().isAutoFetchBuddyList());

    // The helper registers for push first, then the delegate; the system has not answered yet.
    EXPECT_EQ(app().registrationCalls(),
              (std::vector<std::string>{"registerUserNotificationSettings:7", "registerForRemoteNotifications",
                                        "registerForRemoteNotifications", "registerUserNotificationSettings:7"}));
}

// The IM client is registered after the other outside services, then handed
// the launch, then the chat kit's helper starts with the console-logging switch;
// all of it before the app registers for push and before the window exists.
TEST_F(Launch, RegistersTheImClientHandsItTheLaunchThenStartsTheChatHelper) {
    // Records, for each IM client call, its arguments, how many push registrations the app had
    // made by then and whether the window existed.
    struct Seen {
        std::string call;
        fnd::Array arguments;
        std::size_t pushRegistrations;
        bool window;
    };
    std::vector<Seen> seen;
    // The observer also writes each call into the shared record under ImClient, which is how those
    // calls appear in the expected list.
    im::ImClient::sharedClient().setCallObserver([&](const std::string& call, const fnd::Array& arguments) {
        svc::CallRecord::shared().add("ImClient", call, arguments);
        // The && keeps window() from being read through a null delegate.
        seen.push_back({call, arguments, app().registrationCalls().size(), delegate && delegate->window()});
    });
    launch(false);

    std::vector<std::string> expected = {
        "SocialShareKit.setAppKey",         "UsageAnalytics.setLogEnabled",
        "UsageAnalytics.setAppVersion",     "UsageAnalytics.startWithAppkey",
        "SocialShareKit.setWXAppId",        "SocialShareKit.setQQWithAppId",
        "WeChatApi.registerApp",            "ImClient.registerSDKWithAppKey",
        "ImClient.didFinishLaunchingWithOptions", "ImClient.registerSDKWithAppKey",
        "ImClient.didFinishLaunchingWithOptions",
        // Once the delegate has returned, the application's own notifications
        // reach the client through the helper.
        "ImClient.didFinishLaunching",      "ImClient.didBecomeActive"};
    ASSERT_EQ(svc::CallRecord::shared().names(), expected);
    // Six IM calls reach the observer: four during launch, then didFinishLaunching and
    // didBecomeActive. The last two come once the window exists.
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_TRUE(seen[4].window && seen[5].window);

    struct Step {
        fnd::Array arguments;
        std::size_t pushRegistrations;  // the helper registers for push itself, first
    };
    // The delegate registers first with empty options and hands over the empty launch options. The
    // helper then makes its own two push registrations, registers again with console logging on,
    // and hands over the launch once more.
    const Step steps[] = {
        {fnd::Array{kImAppKey, "product_push", fnd::Dictionary{}}, 0},
        {fnd::Array{fnd::Dictionary{}}, 0},
        {fnd::Array{kImAppKey, "product_push", fnd::Dictionary{{dravo::ParleSDKHelper::kConsoleLoggingKey, true}}}, 2},
        {fnd::Array{fnd::Dictionary{}}, 2},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(seen[i].call + " #" + std::to_string(i));
        EXPECT_EQ(seen[i].arguments, steps[i].arguments);
        EXPECT_EQ(seen[i].pushRegistrations, steps[i].pushRegistrations);
        EXPECT_FALSE(seen[i].window);
    }
    EXPECT_EQ(app().registrationCalls().size(), 4u) << "the app's own push registration comes after the helper";
    EXPECT_TRUE(delegate->window());
}

// After launch the window is the key window and fills the screen. Its root is the navigation
// controller, whose only entry is the root tab controller. The tab bar is hidden and holds only
// the home tab.
TEST_F(Launch, BuildsTheKeyWindowWithTheNavigationRootAndTheHomeTab) {
    launch();
    auto window = delegate->window();
    ASSERT_TRUE(window);
    EXPECT_EQ(app().keyWindow(), window);
    EXPECT_EQ(window->frame(), ui::Screen::mainScreen().bounds());
    EXPECT_EQ(window->rootViewController(), delegate->navi());
    ASSERT_EQ(stack().size(), 1u);
    EXPECT_EQ(stack()[0], delegate->rootViewController());
    EXPECT_TRUE(navi().isNavigationBarHidden());

    auto& rootController = root();
    EXPECT_TRUE(rootController.tabBar()->isHidden());
    ASSERT_EQ(rootController.viewControllers().size(), 1u);
    auto home = std::dynamic_pointer_cast<dravo::IndexController>(rootController.viewControllers()[0]);
    ASSERT_TRUE(home);
    EXPECT_EQ(home->tabBarItem()->title(), "首页");
    EXPECT_EQ(app().statusBarStyle(), ui::StatusBarStyle::LightContent);
    EXPECT_FALSE(app().isStatusBarHidden());
    EXPECT_EQ(app().lastStatusBarAnimation(), ui::StatusBarAnimation::Slide);
    ASSERT_TRUE(navi().navigationBar()->barTintColor());
    // The same 0x23C0B1 appears on the customer-service screen's top view in the home tests.
    EXPECT_EQ(navi().navigationBar()->barTintColor()->hex(), 0x23C0B1u);

    // The home screen shows the script bundle's page.
    ASSERT_TRUE(home->scriptRootView());
    EXPECT_EQ(home->scriptRootView()->moduleName(), "TOVRA");
    EXPECT_TRUE(home->scriptRootView()->bridge()->isLoaded());
}

// One push-registration outcome: whether registration fails, the log text expected and the last
// application event the IM client should see.
struct RegistrationCase {
    bool fails;
    const char* logLine;
    const char* imEvent;
};

class PushRegistration : public ShellTest, public ::testing::WithParamInterface<RegistrationCase> {};

// Whether registration succeeds or fails, the answer is logged, passed to the IM client and
// followed by one more registerForRemoteNotifications call, and launch still builds the window. On
// failure the log line ends with the error's description.
TEST_P(PushRegistration, AnswerReachesTheImClientAndTheLog) {
    const RegistrationCase& c = GetParam();
    // The error is set before launch so that the registration made during launch fails.
    if (c.fails) app().setRemoteRegistrationError(fnd::Error("NSCocoaErrorDomain", 3010, std::string("no push here")));
    launch(false);
    runUntilIdle();
    EXPECT_TRUE(fnd::Log::capturedContains(c.logLine));
    if (c.fails) {
        EXPECT_TRUE(fnd::Log::capturedContains("no push here"));
    }
    EXPECT_EQ(im::ImClient::sharedClient().lastApplicationEvent(), c.imEvent);
    // The answer to the settings registration asks for remote notifications once more.
    EXPECT_EQ(app().registrationCalls().back(), "registerForRemoteNotifications");
    EXPECT_TRUE(delegate->window()) << "launch goes on";
}

// Two instances run: success, and failure with the error set by the test.
INSTANTIATE_TEST_SUITE_P(
    Answers, PushRegistration,
    ::testing::Values(RegistrationCase{false, "注册deviceToken成功＊＊＊＊", "didRegisterForRemoteNotifications"},
                      RegistrationCase{true, "注册deviceToken失败＊＊＊＊error -- no push here",
                                       "didFailToRegisterForRemoteNotifications"}));

// When the app does not respond to the settings-based call, both registrations use the older types
// call. No user notification settings are stored, and the enabled types equal the requested ones.
TEST_F(Launch, WithoutSettingsBasedRegistrationTheOlderTypesAreRegistered) {
    app().setRespondsToRegisterForRemoteNotifications(false);
    launch();
    EXPECT_EQ(app().registrationCalls(), (std::vector<std::string>{"registerForRemoteNotificationTypes:7",
                                                                   "registerForRemoteNotificationTypes:7"}));
    EXPECT_FALSE(app().currentUserNotificationSettings());
    EXPECT_EQ(app().enabledRemoteNotificationTypes(), 7u);
}

// Background and foreground toggle the client's background state, and terminate is the last event
// it sees.
TEST_F(Launch, LifeCycleEventsReachTheImClient) {
    launch();
    auto& client = im::ImClient::sharedClient();
    app().enterBackground();
    EXPECT_TRUE(client.isInBackground());
    app().enterForeground();
    EXPECT_FALSE(client.isInBackground());
    app().terminate();
    EXPECT_EQ(client.lastApplicationEvent(), "willTerminate");
}

// Messages received in the background raise the badge to 2. Becoming active sets the badge to 0
// while the unread count stays at 2, so clearing the badge marks nothing as read.
TEST_F(Launch, BecomingActiveClearsTheBadgeEvenWithUnreadMessages) {
    launch();
    signIn();
    app().enterBackground();
    peerWrites("one");
    peerWrites("two");
    EXPECT_EQ(app().applicationIconBadgeNumber(), 2);
    EXPECT_EQ(im::ImClient::sharedClient().chatManager().totalUnreadMessagesCount(), 2);

    app().becomeActive();
    EXPECT_EQ(app().applicationIconBadgeNumber(), 0);
    EXPECT_EQ(im::ImClient::sharedClient().chatManager().totalUnreadMessagesCount(), 2);
}

// Messages in the foreground leave the badge at 0. A new RootController sets it to the unread
// total of 3 once view() loads its view.
TEST_F(Launch, TheRootControllerCountsUnreadMessagesWhenItsViewLoads) {
    launch();
    signIn();
    peerWrites("one");
    peerWrites("two");
    peerWrites("three");
    EXPECT_EQ(app().applicationIconBadgeNumber(), 0) << "messages in the foreground leave the badge";
    auto rootController = std::make_shared<dravo::RootController>();
    rootController->view();
    EXPECT_EQ(app().applicationIconBadgeNumber(), 3);
}

// A remote notification received after launch pushes no controller and shows no alert.
TEST_F(Launch, RemoteNotificationsOpenNothing) {
    launch();
    app().receiveRemoteNotification({{"aps", fnd::Dictionary{{"alert", "hi"}}}});
    runUntilIdle();
    EXPECT_EQ(stack().size(), 1u);
    EXPECT_TRUE(ui::AlertView::shownAlerts().empty());
}

}  // namespace
}  // namespace shelltest
