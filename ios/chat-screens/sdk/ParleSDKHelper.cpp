#include "chat-screens/sdk/ParleSDKHelper.h"

#include <functional>

#include "foundation/Singletons.h"
#include "im/ImClient.h"

namespace dravo {

std::shared_ptr<ParleSDKHelper> ParleSDKHelper::shareHelperPtr() {
    static fnd::Shared<ParleSDKHelper> instance;
    return instance.ptr();
}

ParleSDKHelper& ParleSDKHelper::shareHelper() { return *shareHelperPtr(); }

void ParleSDKHelper::imApplication(ui::Application& application, const fnd::Dictionary& launchOptions,
                                   const std::string& appkey, const std::string& apnsCertName,
                                   const fnd::Dictionary& otherConfig) {
    setupAppDelegateNotifications();
    registerRemoteNotification(application);

    auto& client = im::ImClient::sharedClient();
    const fnd::Value config(otherConfig);
    if (!config[kSandBoxKey].boolValue()) client.registerSDKWithAppKey(appkey, apnsCertName, otherConfig);

    // A second registration must not add the helper twice.
    auto& manager = client.chatManager();
    manager.removeDelegate(this);
    manager.addDelegate(weakSelf<ParleSDKHelper>());

    client.applicationDidFinishLaunchingWithOptions(application.sharedSelf<fnd::Object>(), launchOptions);
    manager.setIsAutoFetchBuddyList(true);
    if (otherConfig.count(kLiteEditionKey)) isLite_ = true;
}

void ParleSDKHelper::setupAppDelegateNotifications() {
    using Handler = void (im::ImClient::*)(const im::ImClient::App&);
    const std::pair<const char*, Handler> handlers[] = {
        {ui::ApplicationDidEnterBackgroundNotification, &im::ImClient::applicationDidEnterBackground},
        {ui::ApplicationWillEnterForegroundNotification, &im::ImClient::applicationWillEnterForeground},
        {ui::ApplicationDidFinishLaunchingNotification, &im::ImClient::applicationDidFinishLaunching},
        {ui::ApplicationDidBecomeActiveNotification, &im::ImClient::applicationDidBecomeActive},
        {ui::ApplicationWillResignActiveNotification, &im::ImClient::applicationWillResignActive},
        {ui::ApplicationDidReceiveMemoryWarningNotification, &im::ImClient::applicationDidReceiveMemoryWarning},
        {ui::ApplicationWillTerminateNotification, &im::ImClient::applicationWillTerminate},
        {ui::ApplicationProtectedDataWillBecomeUnavailable, &im::ImClient::applicationProtectedDataWillBecomeUnavailable},
        {ui::ApplicationProtectedDataDidBecomeAvailable, &im::ImClient::applicationProtectedDataDidBecomeAvailable},
    };
    // Started once per launch; a second start replaces the observers rather than doubling them.
    appObservers_.removeAll();
    for (const auto& [name, handler] : handlers) {
        appObservers_.add(fnd::NotificationCenter::defaultCenter(), name, [handler](const fnd::Notification& note) {
            std::invoke(handler, im::ImClient::sharedClient(), note.object);
        });
    }
}

void ParleSDKHelper::registerRemoteNotification(ui::Application& application) {
    application.setApplicationIconBadgeNumber(0);
    const unsigned types = ui::NotificationType::Badge | ui::NotificationType::Sound | ui::NotificationType::Alert;
    if (application.respondsToRegisterForRemoteNotifications()) {
        application.registerUserNotificationSettings(ui::UserNotificationSettings{types});
        application.registerForRemoteNotifications();
    } else {
        application.registerForRemoteNotificationTypes(types);
    }
}

}  // namespace dravo
