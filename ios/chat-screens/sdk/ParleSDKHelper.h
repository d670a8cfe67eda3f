#pragma once
// The chat kit's glue to the IM client: at launch it hands every application
// state change to the client, registers for push, registers the client with
// the app key and becomes a chat delegate. One shared instance.
#include <memory>
#include <string>

#include "foundation/NotificationCenter.h"
#include "foundation/Object.h"
#include "foundation/Value.h"
#include "im/ImChatDelegate.h"
#include "ui/Application.h"

namespace dravo {

class ParleSDKHelper : public fnd::Object, public im::ImChatDelegate {
public:
    // Configuration entries of the start-up dictionary.
    static constexpr const char* kConsoleLoggingKey = "enableConsoleLog";  // the library's console logging
    static constexpr const char* kSandBoxKey = "parleSandBox";             // true: skip the client registration
    static constexpr const char* kLiteEditionKey = "parleLite";            // present: the library's lite edition

    static ParleSDKHelper& shareHelper();
    static std::shared_ptr<ParleSDKHelper> shareHelperPtr();

    std::string className() const override { return "ParleSDKHelper"; }

    void imApplication(ui::Application& application, const fnd::Dictionary& launchOptions,
                       const std::string& appkey, const std::string& apnsCertName,
                       const fnd::Dictionary& otherConfig);

    bool isShowingimagePicker() const { return isShowingimagePicker_; }
    void setIsShowingimagePicker(bool showing) { isShowingimagePicker_ = showing; }
    bool isLite() const { return isLite_; }
    void setIsLite(bool lite) { isLite_ = lite; }

private:
    void setupAppDelegateNotifications();
    static void registerRemoteNotification(ui::Application& application);

    fnd::ObserverSet appObservers_;
    bool isShowingimagePicker_ = false;
    bool isLite_ = false;
};

}  // namespace dravo
