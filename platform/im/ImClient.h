#pragma once
// The IM client library's shared instance: registration, the application's
// life-cycle hand-overs, sign-in and push options, and its chat manager.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/Data.h"
#include "foundation/Error.h"
#include "foundation/Object.h"
#include "foundation/Value.h"
#include "im/ImChatManager.h"
#include "im/ImError.h"
#include "im/ImOptions.h"

namespace im {

class ImClient {
public:
    static ImClient& sharedClient();
    ImClient();
    ~ImClient();

    void setOptions(ImOptions options) { manager_->setOptions(std::move(options)); }
    ImOptions options() const { return manager_->options(); }

    // Registers the app with the service. The app key has the form "org#app".
    std::optional<ImError> registerSDKWithAppKey(const std::string& appKey, const std::string& apnsCertName,
                                                 const fnd::Dictionary& otherConfig = {});
    std::string appKey() const { return manager_->appKey(); }
    std::string apnsCertName() const;
    bool isRegistered() const;

    ImChatManager& chatManager() { return *manager_; }
    std::shared_ptr<ImChatManager> chatManagerPtr() { return manager_; }

    // ---- application hand-overs (the application object is passed through)
    using App = std::shared_ptr<fnd::Object>;
    void applicationDidFinishLaunchingWithOptions(const App& app, const fnd::Dictionary& launchOptions);
    void applicationDidEnterBackground(const App& app);
    void applicationWillEnterForeground(const App& app);
    void applicationDidFinishLaunching(const App& app);
    void applicationDidBecomeActive(const App& app);
    void applicationWillResignActive(const App& app);
    void applicationDidReceiveMemoryWarning(const App& app);
    void applicationWillTerminate(const App& app);
    void applicationProtectedDataWillBecomeUnavailable(const App& app);
    void applicationProtectedDataDidBecomeAvailable(const App& app);
    void didRegisterForRemoteNotificationsWithDeviceToken(const App& app, const fnd::Data& deviceToken);
    void didFailToRegisterForRemoteNotificationsWithError(const App& app, const fnd::Error& error);
    // The last hand-over received ("didEnterBackground", ...), for diagnostics.
    std::string lastApplicationEvent() const;
    // Told of each registration ("registerSDKWithAppKey": app key, certificate
    // name, configuration) and each hand-over ("didFinishLaunchingWithOptions":
    // launch options; the others without arguments) as it happens, so that the
    // client's place among the app's other start-up calls can be watched.
    using CallObserver = std::function<void(const std::string& call, const fnd::Array& arguments)>;
    void setCallObserver(CallObserver observer);
    bool isInBackground() const;

    // ---- sign-in
    void loginWithUsername(const std::string& username, const std::string& password,
                           ImChatManager::LoginCompletion completion) {
        manager_->loginWithUsername(username, password, std::move(completion));
    }
    bool isLoggedIn() const { return manager_->isLoggedIn(); }
    fnd::Dictionary loginInfo() const { return manager_->loginInfo(); }
    bool isAutoLoginEnabled() const { return manager_->isAutoLoginEnabled(); }
    void setIsAutoLoginEnabled(bool enabled) { manager_->setIsAutoLoginEnabled(enabled); }
    void logoffWithUnbindDeviceToken(bool unbind, ImChatManager::LoginCompletion completion = {}) {
        manager_->logoffWithUnbindDeviceToken(unbind, std::move(completion));
    }

    // ---- push
    ImPushOptions pushNotificationOptions() const { return manager_->pushNotificationOptions(); }
    void updatePushOptions(const ImPushOptions& options,
                           std::function<void(const std::optional<ImError>&)> completion = {}) {
        manager_->updatePushOptions(options, std::move(completion));
    }

private:
    void event(const char* name, fnd::Array arguments = {});
    CallObserver observer_;
    std::shared_ptr<ImChatManager> manager_;
    mutable std::mutex lock_;
    std::string apnsCertName_;
    bool registered_ = false;
    bool background_ = false;
    std::string lastEvent_;
};

}  // namespace im
