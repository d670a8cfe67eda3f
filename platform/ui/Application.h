#pragma once
// The application (UIApplication) and its delegate protocol.
//
// - State: launch() calls didFinishLaunchingWithOptions, posts
//   "UIApplicationDidFinishLaunchingNotification", then becomes active. The
//   state changes (resignActive, enterBackground, enterForeground,
//   becomeActive, terminate) call the delegate, then post the platform's
//   notification of the same event.
// - Local notifications are recorded when scheduled. When one falls due (on
//   the main queue, at its fire date) while the app is active it is handed to
//   the delegate's didReceiveLocalNotification, as the phone does; otherwise it
//   waits in the delivered list until openLocalNotification (the user tapping it).
// - Remote-notification registration answers on the main queue: a device
//   token, or the error set with setRemoteRegistrationError. Whether the
//   system knows the settings-based registration is a switch
//   (respondsToRegisterForRemoteNotifications).
// - openURL is recorded; canOpenURL answers for the schemes set as installed.
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "foundation/Data.h"
#include "foundation/Error.h"
#include "foundation/URL.h"
#include "foundation/Value.h"
#include "ui/LocalNotification.h"
#include "ui/Responder.h"

namespace ui {

class Application;
class Window;

inline constexpr const char* ApplicationDidFinishLaunchingNotification = "UIApplicationDidFinishLaunchingNotification";
inline constexpr const char* ApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
inline constexpr const char* ApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
inline constexpr const char* ApplicationDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
inline constexpr const char* ApplicationWillEnterForegroundNotification = "UIApplicationWillEnterForegroundNotification";
inline constexpr const char* ApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";
inline constexpr const char* ApplicationDidReceiveMemoryWarningNotification = "UIApplicationDidReceiveMemoryWarningNotification";
inline constexpr const char* ApplicationProtectedDataWillBecomeUnavailable = "UIApplicationProtectedDataWillBecomeUnavailable";
inline constexpr const char* ApplicationProtectedDataDidBecomeAvailable = "UIApplicationProtectedDataDidBecomeAvailable";

// Launch option keys.
inline constexpr const char* ApplicationLaunchOptionsURLKey = "UIApplicationLaunchOptionsURLKey";
inline constexpr const char* ApplicationLaunchOptionsSourceApplicationKey = "UIApplicationLaunchOptionsSourceApplicationKey";
inline constexpr const char* ApplicationLaunchOptionsRemoteNotificationKey = "UIApplicationLaunchOptionsRemoteNotificationKey";
inline constexpr const char* ApplicationLaunchOptionsLocalNotificationKey = "UIApplicationLaunchOptionsLocalNotificationKey";

enum class ApplicationState { Active = 0, Inactive = 1, Background = 2 };
enum class StatusBarStyle { Default = 0, LightContent = 1 };
enum class StatusBarAnimation { None = 0, Fade = 1, Slide = 2 };
enum class InterfaceOrientation { Unknown = 0, Portrait = 1, PortraitUpsideDown = 2, LandscapeLeft = 4, LandscapeRight = 3 };

class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual bool willFinishLaunchingWithOptions(Application&, const fnd::Dictionary&) { return true; }
    virtual bool didFinishLaunchingWithOptions(Application&, const fnd::Dictionary&) { return true; }
    virtual void applicationDidBecomeActive(Application&) {}
    virtual void applicationWillResignActive(Application&) {}
    virtual void applicationDidEnterBackground(Application&) {}
    virtual void applicationWillEnterForeground(Application&) {}
    virtual void applicationWillTerminate(Application&) {}
    virtual void applicationDidReceiveMemoryWarning(Application&) {}
    virtual void didRegisterForRemoteNotificationsWithDeviceToken(Application&, const fnd::Data&) {}
    virtual void didFailToRegisterForRemoteNotificationsWithError(Application&, const fnd::Error&) {}
    virtual void didRegisterUserNotificationSettings(Application&, const UserNotificationSettings&) {}
    virtual void didReceiveRemoteNotification(Application&, const fnd::Dictionary&) {}
    virtual void didReceiveLocalNotification(Application&, const std::shared_ptr<LocalNotification>&) {}
    // URLs from other apps; nothing means "does not answer" (the older form is then asked).
    virtual std::optional<bool> openURL(Application&, const fnd::URL&, const std::string& sourceApplication,
                                        const fnd::Value& annotation) {
        (void)sourceApplication;
        (void)annotation;
        return std::nullopt;
    }
    virtual std::optional<bool> handleOpenURL(Application&, const fnd::URL&) { return std::nullopt; }
    // The app's window (-[AppDelegate window]).
    virtual std::shared_ptr<Window> window() const { return nullptr; }
};

class Application : public Responder {
public:
    UI_CLASS("UIApplication", Responder)

    static Application& sharedApplication();
    static std::shared_ptr<Application> sharedApplicationPtr();

    // The application keeps its delegate, as the app's main function makes it.
    std::shared_ptr<ApplicationDelegate> delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<ApplicationDelegate> d) { delegate_ = std::move(d); }

    // --- Life cycle (drivers for the harness and the app's main function).
    bool launch(const fnd::Dictionary& options = {});
    bool isLaunched() const { return launched_; }
    ApplicationState applicationState() const { return state_; }
    void resignActive();       // active -> inactive
    void enterBackground();    // (resigning first when active) -> background
    void enterForeground();    // background -> inactive
    void becomeActive();       // (entering the foreground first when in background) -> active
    void terminate();
    void receiveMemoryWarning();

    // --- Badge.
    long applicationIconBadgeNumber() const { return badge_; }
    void setApplicationIconBadgeNumber(long n) { badge_ = n < 0 ? 0 : n; }

    // --- Local notifications.
    void scheduleLocalNotification(const std::shared_ptr<LocalNotification>& n);
    void presentLocalNotificationNow(const std::shared_ptr<LocalNotification>& n);
    void cancelLocalNotification(const std::shared_ptr<LocalNotification>& n);
    void cancelAllLocalNotifications();
    // Waiting for their fire date.
    std::vector<std::shared_ptr<LocalNotification>> scheduledLocalNotifications() const;
    // Every notification ever scheduled or presented, in order.
    const std::vector<std::shared_ptr<LocalNotification>>& localNotificationRecord() const { return record_; }
    // Fired while the app was not active, waiting for the user.
    const std::vector<std::shared_ptr<LocalNotification>>& deliveredLocalNotifications() const { return delivered_; }
    // The user taps a delivered notification: the app comes to the foreground
    // (inactive), the delegate receives it, then the app becomes active.
    void openLocalNotification(const std::shared_ptr<LocalNotification>& n);

    // --- Remote notifications.
    bool respondsToRegisterForRemoteNotifications() const { return settingsRegistrationAvailable_; }
    void setRespondsToRegisterForRemoteNotifications(bool r) { settingsRegistrationAvailable_ = r; }
    void registerForRemoteNotifications();
    void registerUserNotificationSettings(const UserNotificationSettings& settings);
    void registerForRemoteNotificationTypes(unsigned types);
    bool isRegisteredForRemoteNotifications() const { return registeredForRemote_; }
    std::optional<UserNotificationSettings> currentUserNotificationSettings() const { return settings_; }
    std::optional<unsigned> enabledRemoteNotificationTypes() const { return remoteTypes_; }
    // How the system answers registration: a token (the default is 32 bytes) or an error.
    void setRemoteRegistrationDeviceToken(fnd::Data token) { deviceToken_ = std::move(token); }
    void setRemoteRegistrationError(std::optional<fnd::Error> e) { registrationError_ = std::move(e); }
    // Calls made, in order: "registerForRemoteNotifications",
    // "registerUserNotificationSettings:<types>", "registerForRemoteNotificationTypes:<types>".
    const std::vector<std::string>& registrationCalls() const { return registrationCalls_; }
    void receiveRemoteNotification(const fnd::Dictionary& userInfo);

    // --- URLs.
    bool openURL(const fnd::URL& url);
    bool canOpenURL(const fnd::URL& url) const;
    const std::vector<fnd::URL>& openedURLs() const { return openedURLs_; }
    // Schemes answered by canOpenURL (by default "http", "https", "tel", "mailto", "sms").
    void setSchemeInstalled(const std::string& scheme, bool installed);
    // Another app sends the user back with a URL: the delegate's openURL, or its handleOpenURL.
    bool openURLFromApplication(const fnd::URL& url, const std::string& sourceApplication,
                                const fnd::Value& annotation = {});

    // --- Status bar.
    StatusBarStyle statusBarStyle() const { return statusBarStyle_; }
    void setStatusBarStyle(StatusBarStyle s, bool animated = false) { statusBarStyle_ = s; (void)animated; }
    bool isStatusBarHidden() const { return statusBarHidden_; }
    void setStatusBarHidden(bool hidden, StatusBarAnimation animation = StatusBarAnimation::None);
    StatusBarAnimation lastStatusBarAnimation() const { return statusBarAnimation_; }
    InterfaceOrientation statusBarOrientation() const { return orientation_; }
    void setStatusBarOrientation(InterfaceOrientation o) { orientation_ = o; }
    bool isNetworkActivityIndicatorVisible() const { return networkActivity_; }
    void setNetworkActivityIndicatorVisible(bool v) { networkActivity_ = v; }
    bool isIdleTimerDisabled() const { return idleTimerDisabled_; }
    void setIdleTimerDisabled(bool d) { idleTimerDisabled_ = d; }

    // --- Windows.
    std::shared_ptr<Window> keyWindow() const { return keyWindow_; }
    void setKeyWindow(std::shared_ptr<Window> w);
    const std::vector<std::shared_ptr<Window>>& windows() const { return windows_; }

    Application();
    ~Application() override;

private:
    void post(const char* name);
    void deliver(const std::shared_ptr<LocalNotification>& n);
    void answerRemoteRegistration();

    std::shared_ptr<ApplicationDelegate> delegate_;
    bool launched_ = false;
    ApplicationState state_ = ApplicationState::Inactive;
    long badge_ = 0;
    std::vector<std::shared_ptr<LocalNotification>> scheduled_, record_, delivered_;
    bool settingsRegistrationAvailable_ = true;
    bool registeredForRemote_ = false;
    std::optional<UserNotificationSettings> settings_;
    std::optional<unsigned> remoteTypes_;
    fnd::Data deviceToken_;
    std::optional<fnd::Error> registrationError_;
    std::vector<std::string> registrationCalls_;
    std::vector<fnd::URL> openedURLs_;
    std::set<std::string> installedSchemes_{"http", "https", "tel", "mailto", "sms"};
    StatusBarStyle statusBarStyle_ = StatusBarStyle::Default;
    bool statusBarHidden_ = false;
    StatusBarAnimation statusBarAnimation_ = StatusBarAnimation::None;
    InterfaceOrientation orientation_ = InterfaceOrientation::Portrait;
    bool networkActivity_ = false;
    bool idleTimerDisabled_ = false;
    std::shared_ptr<Window> keyWindow_;
    std::vector<std::shared_ptr<Window>> windows_;
};

// UIApplicationMain: makes the shared application with a delegate from the
// factory, launches it, then runs the main run loop until it stops. Returns 0.
int ApplicationMain(int argc, char** argv, const std::function<std::shared_ptr<ApplicationDelegate>()>& delegateFactory);
template <class Delegate> int ApplicationMain(int argc, char** argv) {
    return ApplicationMain(argc, argv, [] { return std::make_shared<Delegate>(); });
}

}  // namespace ui
