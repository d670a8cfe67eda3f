#pragma once
// The chat kit's glue to the IM client: at launch it hands every application
// state change to the client, registers for push, registers the client with
// the app key and becomes a chat delegate; it answers the client's automatic
// sign-in with alerts; and its builders make and send one message of each
// kind. One shared instance for the whole run.
#include <memory>
#include <optional>
#include <string>

#include "foundation/NotificationCenter.h"
#include "foundation/Object.h"
#include "foundation/Value.h"
#include "im/ImChatDelegate.h"
#include "im/ImRecords.h"

namespace fnd {
class URL;
}
namespace ui {
class Application;
class Image;
}  // namespace ui

namespace dravo {

class ParleSDKHelper : public fnd::Object, public im::ImChatDelegate {
public:
    // Configuration entries of the start-up dictionary.
    static constexpr const char* kConsoleLoggingKey = "enableConsoleLog";  // the library's console logging
    static constexpr const char* kSandBoxKey = "parleSandBox";             // true: skip the client registration
    static constexpr const char* kLiteEditionKey = "parleLite";            // present: the library's lite edition
    // Posted with a boxed NO when the automatic sign-in fails.
    static constexpr const char* kLoginStateChangeNotification = "loginStateChange";

    static constexpr double kDefaultImageQuality = 0.6;

    static ParleSDKHelper& shareHelper();
    static std::shared_ptr<ParleSDKHelper> shareHelperPtr();

    std::string className() const override { return "ParleSDKHelper"; }

    void imApplication(ui::Application& application, const fnd::Dictionary& launchOptions,
                       const std::string& appkey, const std::string& apnsCertName,
                       const fnd::Dictionary& otherConfig);

    void willAutoLoginWithInfo(const fnd::Dictionary& loginInfo, const std::optional<im::ImError>& error) override;
    void didAutoLoginWithInfo(const fnd::Dictionary& loginInfo, const std::optional<im::ImError>& error) override;
    // Signing in is the app's own business; the kit does nothing here.
    void loginWithUsername(const std::string& username, const std::string& password);

    // --- Builders. Each returns the message being sent at once; its result comes
    // through the chat delegate's send-result callback.
    using Ext = std::optional<fnd::Dictionary>;
    using Progress = std::weak_ptr<im::ImProgressDelegate>;
    static std::shared_ptr<im::ImMessage> sendTextMessage(const std::string& text, const std::string& to,
                                                          im::ImMessageType messageType, bool requireEncryption,
                                                          const Ext& messageExt);
    static std::shared_ptr<im::ImMessage> sendLocationMessageWithLatitude(double latitude, double longitude,
                                                                          const std::string& address,
                                                                          const std::string& to,
                                                                          im::ImMessageType messageType,
                                                                          bool requireEncryption, const Ext& messageExt);
    // Nothing is sent, and nothing returned, without a picture that encodes.
    static std::shared_ptr<im::ImMessage> sendImageMessageWithImage(const std::shared_ptr<ui::Image>& image,
                                                                    const std::string& to,
                                                                    im::ImMessageType messageType,
                                                                    bool requireEncryption, const Ext& messageExt,
                                                                    const Progress& progress);
    static std::shared_ptr<im::ImMessage> sendImageMessageWithImage(const std::shared_ptr<ui::Image>& image,
                                                                    const std::string& to,
                                                                    im::ImMessageType messageType,
                                                                    bool requireEncryption, const Ext& messageExt,
                                                                    double quality, const Progress& progress);
    static std::shared_ptr<im::ImMessage> sendVoiceMessageWithLocalPath(const std::string& localPath, long duration,
                                                                        const std::string& to,
                                                                        im::ImMessageType messageType,
                                                                        bool requireEncryption, const Ext& messageExt,
                                                                        const Progress& progress);
    static std::shared_ptr<im::ImMessage> sendVideoMessageWithURL(const fnd::URL& url, const std::string& to,
                                                                  im::ImMessageType messageType, bool requireEncryption,
                                                                  const Ext& messageExt, const Progress& progress);

    bool isShowingimagePicker() const { return isShowingimagePicker_; }
    void setIsShowingimagePicker(bool showing) { isShowingimagePicker_ = showing; }
    bool isLite() const { return isLite_; }
    void setIsLite(bool lite) { isLite_ = lite; }

private:
    void setupAppDelegateNotifications();
    static void registerRemoteNotification(ui::Application& application);
    static std::shared_ptr<im::ImMessage> send(const std::shared_ptr<im::ImMessageBody>& body, const std::string& to,
                                               im::ImMessageType messageType, bool requireEncryption,
                                               const Ext& messageExt, const Progress& progress);

    fnd::ObserverSet appObservers_;
    bool isShowingimagePicker_ = false;
    bool isLite_ = false;
};

}  // namespace dravo
