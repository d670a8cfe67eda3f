/*
 * Drives the shared application through its lifecycle states (Inactive, Active, Background),
 * telling the delegate and then posting the matching notification for each change. It also
 * simulates local and remote notifications, URL opening and the status bar. Local notifications
 * are queued on the main queue and reach the delegate only while the app is active. Remote
 * registration answers asynchronously with the stored token or error. URL openings are logged and
 * succeed only for schemes marked installed.
 */
#include "ui/Application.h"

#include <algorithm>

#include "foundation/Date.h"
#include "foundation/Dispatch.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Singletons.h"
#include "ui/Window.h"

namespace ui {

namespace {
fnd::Shared<Application>& sharedInstance() {
    static fnd::Shared<Application> instance;
    return instance;
}
}  // namespace

Application& Application::sharedApplication() { return sharedInstance().get(); }
std::shared_ptr<Application> Application::sharedApplicationPtr() { return sharedInstance().ptr(); }

Application::Application() {
    // Builds a fixed 32-byte token from each byte's index, so every run reports the same device
    // token to remote registration.
    std::vector<std::uint8_t> token(32);
    for (std::size_t i = 0; i < token.size(); ++i) token[i] = static_cast<std::uint8_t>(i * 7 + 1);
    deviceToken_ = fnd::Data(std::move(token));
}

Application::~Application() = default;

void Application::post(const char* name) {
    fnd::NotificationCenter::defaultCenter().post(name, sharedSelf<Application>());
}

bool Application::launch(const fnd::Dictionary& options) {
    // Launching is idempotent: a second call returns true without calling the delegate again.
    if (launched_) return true;
    launched_ = true;
    state_ = ApplicationState::Inactive;
    auto d = delegate_;
    bool ok = true;
    if (d) {
        ok = d->willFinishLaunchingWithOptions(*this, options);
        // didFinishLaunching runs even when willFinishLaunching returned false, and the result is
        // false if either returned false. Launching ends in becomeActive, so the app is Active
        // afterward.
        ok = d->didFinishLaunchingWithOptions(*this, options) && ok;
    }
    post(ApplicationDidFinishLaunchingNotification);
    becomeActive();
    return ok;
}

void Application::becomeActive() {
    if (state_ == ApplicationState::Active) return;
    // Coming from Background passes through enterForeground first, so the delegate hears
    // willEnterForeground before didBecomeActive.
    if (state_ == ApplicationState::Background) enterForeground();
    state_ = ApplicationState::Active;
    if (auto d = delegate_) d->applicationDidBecomeActive(*this);
    post(ApplicationDidBecomeActiveNotification);
}

void Application::resignActive() {
    if (state_ != ApplicationState::Active) return;
    state_ = ApplicationState::Inactive;
    if (auto d = delegate_) d->applicationWillResignActive(*this);
    post(ApplicationWillResignActiveNotification);
}

void Application::enterBackground() {
    if (state_ == ApplicationState::Background) return;
    // From Active this first resigns, so the state walks Active, Inactive, Background with each
    // callback in turn.
    resignActive();
    state_ = ApplicationState::Background;
    if (auto d = delegate_) d->applicationDidEnterBackground(*this);
    post(ApplicationDidEnterBackgroundNotification);
}

void Application::enterForeground() {
    if (state_ != ApplicationState::Background) return;
    state_ = ApplicationState::Inactive;
    if (auto d = delegate_) d->applicationWillEnterForeground(*this);
    post(ApplicationWillEnterForegroundNotification);
}

void Application::terminate() {
    if (auto d = delegate_) d->applicationWillTerminate(*this);
    post(ApplicationWillTerminateNotification);
}

void Application::receiveMemoryWarning() {
    if (auto d = delegate_) d->applicationDidReceiveMemoryWarning(*this);
    post(ApplicationDidReceiveMemoryWarningNotification);
}

// ---- local notifications

void Application::scheduleLocalNotification(const std::shared_ptr<LocalNotification>& n) {
    if (!n) return;
    // record_ keeps every notification ever scheduled; scheduled_ holds only the pending ones and
    // is what cancellation edits.
    record_.push_back(n);
    scheduled_.push_back(n);
    double delay = n->fireDate ? n->fireDate->timeIntervalSinceNow() : 0;
    // The queued block holds only a weak reference, so it does nothing once the application is
    // gone.
    std::weak_ptr<Application> weak = sharedSelf<Application>();
    fnd::dispatch::mainQueue().after(delay, [weak, n] {
        if (auto self = weak.lock()) self->deliver(n);
    });
}

void Application::presentLocalNotificationNow(const std::shared_ptr<LocalNotification>& n) {
    if (!n) return;
    record_.push_back(n);
    scheduled_.push_back(n);
    std::weak_ptr<Application> weak = sharedSelf<Application>();
    fnd::dispatch::mainQueue().async([weak, n] {
        if (auto self = weak.lock()) self->deliver(n);
    });
}

void Application::deliver(const std::shared_ptr<LocalNotification>& n) {
    auto it = std::find(scheduled_.begin(), scheduled_.end(), n);
    if (it == scheduled_.end()) return;  // cancelled
    scheduled_.erase(it);
    // Only an active app hears the delegate call; otherwise the notification waits in delivered_
    // until openLocalNotification.
    if (state_ == ApplicationState::Active) {
        if (auto d = delegate_) d->didReceiveLocalNotification(*this, n);
    } else {
        delivered_.push_back(n);
    }
}

void Application::cancelLocalNotification(const std::shared_ptr<LocalNotification>& n) {
    scheduled_.erase(std::remove(scheduled_.begin(), scheduled_.end(), n), scheduled_.end());
}

void Application::cancelAllLocalNotifications() { scheduled_.clear(); }

std::vector<std::shared_ptr<LocalNotification>> Application::scheduledLocalNotifications() const { return scheduled_; }

void Application::openLocalNotification(const std::shared_ptr<LocalNotification>& n) {
    if (!n) return;
    delivered_.erase(std::remove(delivered_.begin(), delivered_.end(), n), delivered_.end());
    // Opening a notification from outside brings a backgrounded app forward, gives the delegate
    // the notification while the app is still Inactive, and only then makes the app active.
    enterForeground();
    if (auto d = delegate_) d->didReceiveLocalNotification(*this, n);
    becomeActive();
}

// ---- remote notifications

void Application::answerRemoteRegistration() {
    std::weak_ptr<Application> weak = sharedSelf<Application>();
    fnd::dispatch::mainQueue().async([weak] {
        auto self = weak.lock();
        if (!self) return;
        auto d = self->delegate_;
        // The outcome is chosen when the block runs, so an error set after the call but before the
        // queue runs still decides it.
        if (self->registrationError_) {
            self->registeredForRemote_ = false;
            if (d) d->didFailToRegisterForRemoteNotificationsWithError(*self, *self->registrationError_);
        } else {
            self->registeredForRemote_ = true;
            if (d) d->didRegisterForRemoteNotificationsWithDeviceToken(*self, self->deviceToken_);
        }
    });
}

void Application::registerForRemoteNotifications() {
    registrationCalls_.push_back("registerForRemoteNotifications");
    // The call is logged either way, but without settings registration no answer ever comes.
    if (!settingsRegistrationAvailable_) return;  // the older system has no such call
    answerRemoteRegistration();
}

void Application::registerUserNotificationSettings(const UserNotificationSettings& settings) {
    registrationCalls_.push_back("registerUserNotificationSettings:" + std::to_string(settings.types));
    if (!settingsRegistrationAvailable_) return;
    settings_ = settings;
    std::weak_ptr<Application> weak = sharedSelf<Application>();
    fnd::dispatch::mainQueue().async([weak, settings] {
        auto self = weak.lock();
        if (self && self->delegate_) self->delegate_->didRegisterUserNotificationSettings(*self, settings);
    });
}

void Application::registerForRemoteNotificationTypes(unsigned types) {
    registrationCalls_.push_back("registerForRemoteNotificationTypes:" + std::to_string(types));
    // Unlike registerForRemoteNotifications, this call answers whether or not settings
    // registration is available.
    remoteTypes_ = types;
    answerRemoteRegistration();
}

void Application::receiveRemoteNotification(const fnd::Dictionary& userInfo) {
    if (auto d = delegate_) d->didReceiveRemoteNotification(*this, userInfo);
}

// ---- URLs

bool Application::canOpenURL(const fnd::URL& url) const { return installedSchemes_.count(url.scheme()) > 0; }

bool Application::openURL(const fnd::URL& url) {
    openedURLs_.push_back(url);
    // Every attempt is logged, including those whose scheme is not installed and which therefore
    // return false.
    return canOpenURL(url);
}

void Application::setSchemeInstalled(const std::string& scheme, bool installed) {
    if (installed)
        installedSchemes_.insert(scheme);
    else
        installedSchemes_.erase(scheme);
}

bool Application::openURLFromApplication(const fnd::URL& url, const std::string& sourceApplication,
                                         const fnd::Value& annotation) {
    auto d = delegate_;
    if (!d) return false;
    // The delegate's four-argument handler decides when it gives an answer; otherwise
    // handleOpenURL decides, and no answer from either means false.
    if (auto r = d->openURL(*this, url, sourceApplication, annotation)) return *r;
    return d->handleOpenURL(*this, url).value_or(false);
}

// ---- status bar and windows

void Application::setStatusBarHidden(bool hidden, StatusBarAnimation animation) {
    statusBarHidden_ = hidden;
    statusBarAnimation_ = animation;
}

void Application::setKeyWindow(std::shared_ptr<Window> w) {
    // A window enters windows_ only once, however often it is made key; passing null clears the
    // key window but leaves the list unchanged.
    if (w && std::find(windows_.begin(), windows_.end(), w) == windows_.end()) windows_.push_back(w);
    keyWindow_ = std::move(w);
}

int ApplicationMain(int, char**, const std::function<std::shared_ptr<ApplicationDelegate>()>& delegateFactory) {
    auto& app = Application::sharedApplication();
    if (delegateFactory) app.setDelegate(delegateFactory());
    app.launch({});
    fnd::RunLoop::main().run();
    return 0;
}

}  // namespace ui
