/*
 * Serves one shared client that validates and records registration, forwards sign-in, push and
 * launch work to a chat manager it creates once, and reports every registration and life-cycle
 * hand-over through event(). event() keeps the last hand-over's name and passes each call to the
 * observer, if one is set. The background flag is set on entering the background and cleared on
 * entering the foreground or becoming active. Client state sits under lock_.
 */
#include "im/ImClient.h"

#include <string_view>

#include "foundation/Log.h"
#include "foundation/Singletons.h"

namespace im {

ImClient& ImClient::sharedClient() {
    static fnd::Shared<ImClient> instance;
    return instance.get();
}

// The manager exists from construction on, so the forwarding accessors in the header always have
// one to dereference.
ImClient::ImClient() : manager_(std::make_shared<ImChatManager>()) {}

ImClient::~ImClient() = default;

std::optional<ImError> ImClient::registerSDKWithAppKey(const std::string& appKey, const std::string& apnsCertName,
                                                       const fnd::Dictionary& otherConfig) {
    // Reported before the key is checked, so the observer also sees registrations that are
    // refused.
    event("registerSDKWithAppKey", fnd::Array{appKey, apnsCertName, otherConfig});
    auto hash = appKey.find('#');
    // Only the first '#' is checked: "#app" and "org#" are refused, while "org#app" and "a#b#c"
    // pass.
    if (hash == std::string::npos || hash == 0 || hash + 1 == appKey.size())
        return ImError(ImErrorCode::InvalidArgument, "the app key must read org#app");
    manager_->setAppKey(appKey);
    std::lock_guard<std::mutex> g(lock_);
    apnsCertName_ = apnsCertName;
    registered_ = true;
    return std::nullopt;
}

std::string ImClient::apnsCertName() const {
    std::lock_guard<std::mutex> g(lock_);
    return apnsCertName_;
}

bool ImClient::isRegistered() const {
    std::lock_guard<std::mutex> g(lock_);
    return registered_;
}

void ImClient::setCallObserver(CallObserver observer) {
    std::lock_guard<std::mutex> g(lock_);
    observer_ = std::move(observer);
}

void ImClient::event(const char* name, fnd::Array arguments) {
    CallObserver observer;
    {
        std::lock_guard<std::mutex> g(lock_);
        // Registration is left out, so lastApplicationEvent() names only life-cycle hand-overs.
        if (std::string_view(name) != "registerSDKWithAppKey") lastEvent_ = name;
        // The observer is copied under the lock and called after it is released, so it may call
        // back into the client without blocking on the non-recursive mutex.
        observer = observer_;
    }
    if (observer) observer(name, arguments);
}

std::string ImClient::lastApplicationEvent() const {
    std::lock_guard<std::mutex> g(lock_);
    return lastEvent_;
}

bool ImClient::isInBackground() const {
    std::lock_guard<std::mutex> g(lock_);
    return background_;
}

void ImClient::applicationDidFinishLaunchingWithOptions(const App&, const fnd::Dictionary& launchOptions) {
    event("didFinishLaunchingWithOptions", fnd::Array{launchOptions});
    // Auto-login starts only after the hand-over has been reported.
    manager_->startAutoLoginIfEnabled();
}

void ImClient::applicationDidEnterBackground(const App&) {
    event("didEnterBackground");
    std::lock_guard<std::mutex> g(lock_);
    background_ = true;
}

void ImClient::applicationWillEnterForeground(const App&) {
    event("willEnterForeground");
    std::lock_guard<std::mutex> g(lock_);
    background_ = false;
}

void ImClient::applicationDidFinishLaunching(const App&) { event("didFinishLaunching"); }
// Becoming active clears the background flag, as entering the foreground does.
void ImClient::applicationDidBecomeActive(const App&) {
    event("didBecomeActive");
    std::lock_guard<std::mutex> g(lock_);
    background_ = false;
}
void ImClient::applicationWillResignActive(const App&) { event("willResignActive"); }
void ImClient::applicationDidReceiveMemoryWarning(const App&) { event("didReceiveMemoryWarning"); }
void ImClient::applicationWillTerminate(const App&) { event("willTerminate"); }
void ImClient::applicationProtectedDataWillBecomeUnavailable(const App&) {
    event("protectedDataWillBecomeUnavailable");
}
void ImClient::applicationProtectedDataDidBecomeAvailable(const App&) { event("protectedDataDidBecomeAvailable"); }

void ImClient::didRegisterForRemoteNotificationsWithDeviceToken(const App&, const fnd::Data& deviceToken) {
    event("didRegisterForRemoteNotifications");
    manager_->bindDeviceToken(deviceToken);
}

void ImClient::didFailToRegisterForRemoteNotificationsWithError(const App&, const fnd::Error&) {
    event("didFailToRegisterForRemoteNotifications");
}

}  // namespace im
