/*
 * Implements the application delegate. At launch it configures the share kit, analytics, WeChat
 * and QQ sign-in, the IM client and the chat SDK from the app settings, then registers for push
 * and builds the window around a navigation controller. Push and life-cycle callbacks go to the IM
 * client. A local notification of the contract type is kept on an alert, and the alert's first
 * button hands that same notification to the root controller. URLs coming back from other apps are
 * routed by their source application and host.
 */
#include "app/shell/AppDelegate.h"

#include "common/config/AppConfig.h"
#include "app/bridge/InteractiveManager.h"
#include "chat-screens/sdk/ParleSDKHelper.h"
#include "app/shell/RootController.h"
#include "app/wechat/WXApiManager.h"
#include "foundation/Bundle.h"
#include "foundation/Log.h"
#include "foundation/Utf16.h"
#include "im/ImClient.h"
#include "services/AlipayKit.h"
#include "services/SocialShareKit.h"
#include "services/UsageAnalytics.h"
#include "services/WeChatApi.h"
#include "ui/Screen.h"

namespace dravo {

namespace {

// The alert's own notification, kept on the alert so that its answer opens
// the room it was shown for, whatever arrived after it.
constexpr const char* kAlertNotificationKey = "dravo.contractNotification";

// The IM client takes the application as a generic object handle rather than a ui::Application.
std::shared_ptr<fnd::Object> applicationObject(ui::Application& application) {
    return application.sharedSelf<fnd::Object>();
}

// A payment result counts only when the payment app itself sends it back on the
// scheme the app gave it: any other app or a link could open "<x>://safepay/"
// with a result of its choosing and have the script take the order as paid.
bool isAlipayResult(const fnd::URL& url, const std::string& sourceApplication) {
    // All three checks must hold. A scheme that differs from kAlipayScheme only in letter case
    // still passes.
    if (url.host() != AppDelegate::kAlipayResultHost) return false;
    if (sourceApplication != svc::AlipayAppBundleId) return false;
    // URL schemes are case-insensitive.
    return fnd::utf16::lowercase(url.scheme()) == fnd::utf16::lowercase(InteractiveManager::kAlipayScheme);
}

}  // namespace

// The share app key is set before analytics starts with that same key, and the IM SDK is
// registered before the launch options reach it. The method returns true on every path.
bool AppDelegate::didFinishLaunchingWithOptions(ui::Application& application, const fnd::Dictionary& launchOptions) {
    const auto& config = AppConfig::shared();
    const std::string shareAppKey = config.get(config::ShareAppKey);
    const std::string weChatAppId = config.get(config::WeChatAppId);
    const std::string redirectURL = config.get(config::ShareRedirectURL);
    const std::string imAppKey = config.get(config::ImAppKey);

    auto& share = svc::SocialShareKit::sharedInstance();
    share.setAppKey(shareAppKey);

    auto& analytics = svc::UsageAnalytics::sharedInstance();
    // Analytics logging is switched on unconditionally, not only in debug builds.
    analytics.setLogEnabled(true);
    analytics.setAppVersion(
        fnd::Bundle::mainBundle().objectForInfoDictionaryKey("CFBundleShortVersionString").stringValue());
    analytics.startWithAppkey(shareAppKey, 0, std::nullopt);

    share.setWXAppId(weChatAppId, config.get(config::WeChatAppSecret), redirectURL);
    share.setQQWithAppId(config.get(config::QqAppId), config.get(config::QqAppKey), redirectURL);
    svc::WeChatApi::sharedInstance().registerApp(weChatAppId, kWeChatDescription);

    auto& client = im::ImClient::sharedClient();
    client.registerSDKWithAppKey(imAppKey, kPushCertName);
    client.applicationDidFinishLaunchingWithOptions(applicationObject(application), launchOptions);
    // The chat SDK helper gets the same launch options, app key and push certificate name as the
    // IM client.
    ParleSDKHelper::shareHelper().imApplication(application, launchOptions, imAppKey, kPushCertName,
                                                fnd::Dictionary{{ParleSDKHelper::kConsoleLoggingKey, true}});

    registerRemoteNotification(application);

    // The window fills the screen, and the navigation controller becomes its root. Because the
    // window is made key, the bridge's keyWindowRoot later presents from navi_.
    window_ = std::make_shared<ui::Window>(ui::Screen::mainScreen().bounds());
    rootViewController_ = std::make_shared<RootController>();
    navi_ = std::make_shared<ui::NavigationController>(rootViewController_);
    window_->setRootViewController(navi_);
    window_->makeKeyAndVisible();
    return true;
}

void AppDelegate::registerRemoteNotification(ui::Application& application) {
    // The three notification kinds are combined into one bit mask that both registration paths
    // use.
    const unsigned types = ui::NotificationType::Badge | ui::NotificationType::Sound | ui::NotificationType::Alert;
    // When the newer API exists, remote registration is requested here and again in
    // didRegisterUserNotificationSettings once the settings have been accepted.
    if (application.respondsToRegisterForRemoteNotifications()) {
        application.registerForRemoteNotifications();
        application.registerUserNotificationSettings(ui::UserNotificationSettings{types});
    } else {
        application.registerForRemoteNotificationTypes(types);
    }
}

void AppDelegate::didRegisterForRemoteNotificationsWithDeviceToken(ui::Application& application,
                                                                  const fnd::Data& token) {
    im::ImClient::sharedClient().didRegisterForRemoteNotificationsWithDeviceToken(applicationObject(application), token);
    fnd::log("注册deviceToken成功＊＊＊＊");
}

void AppDelegate::didFailToRegisterForRemoteNotificationsWithError(ui::Application& application,
                                                                  const fnd::Error& error) {
    im::ImClient::sharedClient().didFailToRegisterForRemoteNotificationsWithError(applicationObject(application), error);
    fnd::log("注册deviceToken失败＊＊＊＊error -- " + error.localizedDescription());
}

void AppDelegate::didRegisterUserNotificationSettings(ui::Application& application, const ui::UserNotificationSettings&) {
    application.registerForRemoteNotifications();
}

// The payload is ignored; any remote notification only opens the chat list, and nothing happens
// before the root controller exists.
void AppDelegate::didReceiveRemoteNotification(ui::Application&, const fnd::Dictionary&) {
    if (rootViewController_) rootViewController_->jumpToChatList();
}

void AppDelegate::didReceiveLocalNotification(ui::Application&,
                                              const std::shared_ptr<ui::LocalNotification>& notification) {
    // Stored before any check, so notification_ holds the latest notification even when it is not
    // a contract notification.
    notification_ = notification;
    // A missing notification or userInfo gives an empty dictionary. sendtype must be text equal to
    // kContractSendType; any other value takes the direct path at the end.
    const fnd::Value userInfo(notification && notification->userInfo ? *notification->userInfo : fnd::Dictionary{});
    const fnd::Value& sendType = userInfo["sendtype"];
    if (sendType.isString() && sendType.stringValue() == kContractSendType) {
        auto alert = std::make_shared<ui::AlertView>(std::nullopt, std::string(kContractAlertMessage),
                                                     weakSelf<AppDelegate>(), std::string("查看"),
                                                     std::vector<std::string>{"取消"});
        alert->setTag(kContractAlertTag);
        // The notification kept on the alert wins over notification_, which a later notification
        // may already have replaced.
        alert->associated(kAlertNotificationKey) = notification;
        alert->show();
        return;
    }
    if (rootViewController_) rootViewController_->didReceiveLocalNotification(notification);
}

void AppDelegate::clickedButtonAtIndex(ui::AlertView& alertView, long buttonIndex) {
    // Index 0 is the first button passed to the alert, the one that opens the room. Other alerts,
    // the other button, or no root controller end here.
    if (alertView.tag() != kContractAlertTag || buttonIndex != 0 || !rootViewController_) return;
    std::shared_ptr<ui::LocalNotification> shownFor = notification_;
    // Falls back to notification_ when nothing is stored under the key or the stored value is not
    // a LocalNotification pointer.
    if (const auto* kept = alertView.associatedIfPresent(kAlertNotificationKey))
        if (const auto* n = std::any_cast<std::shared_ptr<ui::LocalNotification>>(kept)) shownFor = *n;
    // The contract flag is set before the notification is handed over, so the root controller
    // already sees it when it handles the notification.
    rootViewController_->setIsOrContract(true);
    rootViewController_->didReceiveLocalNotification(shownFor);
}

std::optional<bool> AppDelegate::handleOpenURL(ui::Application&, const fnd::URL& url) {
    // This entry point hands WeChat answers to WXApiManager, not to the bridge.
    return svc::WeChatApi::sharedInstance().handleOpenURL(url, WXApiManager::sharedManagerPtr());
}

std::optional<bool> AppDelegate::openURL(ui::Application&, const fnd::URL& url, const std::string& sourceApplication,
                                         const fnd::Value&) {
    // The Alipay check comes first, so a safepay result is never passed on to the share kit.
    if (isAlipayResult(url, sourceApplication)) {
        // The result reaches the script through the payment call's own callback.
        svc::AlipayKit::defaultService().processOrderWithPaymentResult(url, [](const fnd::Dictionary&) {});
        return true;
    }
    auto& share = svc::SocialShareKit::sharedInstance();
    // QQ URLs get an empty delegate, so nothing here receives a WeChat callback for them.
    if (sourceApplication == kQQSource) return share.handleOpenURL(url, std::weak_ptr<svc::WXApiDelegate>());
    if (sourceApplication == kWeChatSource) {
        // The share kit always sees WeChat URLs first; for the pay host, the bridge's answer
        // replaces the kit's result.
        bool handled = share.handleOpenURL(url);
        // A WeChat Pay return is the bridge's: it raises the payment result to the script.
        if (url.host() == kWeChatPayHost) return InteractiveManager::shareInstance().handleOpenURL(url);
        return handled;
    }
    // URLs from any other source are reported as handled without being processed.
    return true;
}

void AppDelegate::applicationDidEnterBackground(ui::Application& application) {
    im::ImClient::sharedClient().applicationDidEnterBackground(applicationObject(application));
}

void AppDelegate::applicationWillEnterForeground(ui::Application& application) {
    im::ImClient::sharedClient().applicationWillEnterForeground(applicationObject(application));
}

void AppDelegate::applicationWillTerminate(ui::Application& application) {
    im::ImClient::sharedClient().applicationWillTerminate(applicationObject(application));
}

void AppDelegate::applicationDidBecomeActive(ui::Application& application) {
    // The badge is cleared on each activation, not only on launch.
    application.setApplicationIconBadgeNumber(0);
}

}  // namespace dravo
