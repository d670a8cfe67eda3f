#pragma once
// The application delegate: starts every outside service in a fixed order,
// registers for push, builds the window with the navigation root, routes URLs
// other apps send back, forwards the life-cycle events to the IM client, turns
// a contract notification into an alert that opens the consultation room, and
// clears the badge when the app becomes active.
#include <memory>
#include <optional>
#include <string>

#include "im/ImChatDelegate.h"
#include "services/WeChatApi.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/LocalNotification.h"
#include "ui/NavigationController.h"
#include "ui/Responder.h"
#include "ui/Window.h"

namespace dravo {

class RootController;

class AppDelegate : public ui::Responder,
                    public ui::ApplicationDelegate,
                    public ui::AlertViewDelegate,
                    public svc::WXApiDelegate,
                    public im::ImChatDelegate {
public:
    UI_CLASS("AppDelegate", ui::Responder)

    static constexpr const char* kPushCertName = "product_push";
    static constexpr const char* kWeChatDescription = "demo2.0";
    static constexpr long kContractAlertTag = 9877;
    static constexpr const char* kContractAlertMessage = "您有新的合同是否查看";
    static constexpr const char* kContractSendType = "contract";
    // Source applications and URL hosts that route a returning URL. A "safepay"
    // result is taken only from the Alipay app, on the app's own Alipay scheme.
    static constexpr const char* kAlipayResultHost = "safepay";
    static constexpr const char* kQQSource = "com.tencent.mqq";
    static constexpr const char* kWeChatSource = "com.tencent.xin";
    static constexpr const char* kWeChatPayHost = "pay";

    bool didFinishLaunchingWithOptions(ui::Application& application, const fnd::Dictionary& launchOptions) override;
    void didRegisterForRemoteNotificationsWithDeviceToken(ui::Application& application, const fnd::Data& token) override;
    void didFailToRegisterForRemoteNotificationsWithError(ui::Application& application, const fnd::Error& error) override;
    void didRegisterUserNotificationSettings(ui::Application& application,
                                             const ui::UserNotificationSettings& settings) override;
    void didReceiveRemoteNotification(ui::Application& application, const fnd::Dictionary& userInfo) override;
    void didReceiveLocalNotification(ui::Application& application,
                                     const std::shared_ptr<ui::LocalNotification>& notification) override;
    std::optional<bool> handleOpenURL(ui::Application& application, const fnd::URL& url) override;
    std::optional<bool> openURL(ui::Application& application, const fnd::URL& url,
                                const std::string& sourceApplication, const fnd::Value& annotation) override;
    void applicationDidEnterBackground(ui::Application& application) override;
    void applicationWillEnterForeground(ui::Application& application) override;
    void applicationWillTerminate(ui::Application& application) override;
    void applicationDidBecomeActive(ui::Application& application) override;

    // ui::AlertViewDelegate: the contract alert's answer.
    void clickedButtonAtIndex(ui::AlertView& alertView, long buttonIndex) override;

    std::shared_ptr<ui::Window> window() const override { return window_; }
    std::shared_ptr<ui::NavigationController> navi() const { return navi_; }
    std::shared_ptr<RootController> rootViewController() const { return rootViewController_; }
    // The last local notification received.
    std::shared_ptr<ui::LocalNotification> notification() const { return notification_; }

private:
    static void registerRemoteNotification(ui::Application& application);

    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ui::NavigationController> navi_;
    std::shared_ptr<RootController> rootViewController_;
    std::shared_ptr<ui::LocalNotification> notification_;
};

}  // namespace dravo
