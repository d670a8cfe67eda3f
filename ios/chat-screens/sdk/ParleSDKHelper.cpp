/*
 * Connects the kit to the shared IM client. imApplication runs once at launch: it turns the app's
 * lifecycle notifications into client calls, asks for push permission, registers the client unless
 * the sandbox flag is set, makes the shared helper a chat delegate, then passes on the launch. The
 * two auto-login callbacks answer the client's automatic sign-in with alerts and load the local
 * store or the group list. Every message builder makes one body and funnels it through the private
 * send, which sets the shared options and hands the message to the chat manager.
 */
#include "chat-screens/sdk/ParleSDKHelper.h"

#include <functional>

#include "chat-kit/bundle/ParleKitBundle.h"
#include "chat-kit/emoji/ParleConvertToCommonEmoticonsHelper.h"
#include "chat-screens/sdk/ImNotification.h"
#include "foundation/Log.h"
#include "foundation/Number.h"
#include "foundation/Singletons.h"
#include "foundation/URL.h"
#include "im/ImClient.h"
#include "im/ImMessage.h"
#include "im/ImMessageBody.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/Image.h"

namespace dravo {

namespace {

// The alert has the localised "prompt" title, a message looked up by key and a single "ok" button.
// Its delegate is an empty weak pointer, so nothing receives the tap.
void showAutoLoginAlert(const std::string& messageKey) {
    auto alert = std::make_shared<ui::AlertView>(ParleKitBundle::localizedString("prompt"),
                                                 ParleKitBundle::localizedString(messageKey),
                                                 std::weak_ptr<ui::AlertViewDelegate>(),
                                                 ParleKitBundle::localizedString("ok"));
    alert->show();
}

}  // namespace

// The function-local static is built on the first call only, so every caller gets the same helper.
std::shared_ptr<ParleSDKHelper> ParleSDKHelper::shareHelperPtr() {
    static fnd::Shared<ParleSDKHelper> instance;
    return instance.ptr();
}

// Dereferences the shared pointer, so both accessors reach the one instance.
ParleSDKHelper& ParleSDKHelper::shareHelper() { return *shareHelperPtr(); }

void ParleSDKHelper::imApplication(ui::Application& application, const fnd::Dictionary& launchOptions,
                                   const std::string& appkey, const std::string& apnsCertName,
                                   const fnd::Dictionary& otherConfig) {
    // The observers are installed before the client is told about the launch further down, so
    // later lifecycle notifications already reach it.
    setupAppDelegateNotifications();
    registerRemoteNotification(application);

    auto& client = im::ImClient::sharedClient();
    // Wraps the dictionary so the sandbox entry can be read as a boolean; when it is true, the
    // client is not registered with this app key.
    const fnd::Value config(otherConfig);
    // The sandbox build talks to a client registered elsewhere; its result is not ours to report.
    if (!config[kSandBoxKey].boolValue()) client.registerSDKWithAppKey(appkey, apnsCertName, otherConfig);

    // The delegate is the shared instance itself, so the auto-login overrides below receive the
    // client's sign-in callbacks.
    ImNotification::registerImNotification(sharedSelf<ParleSDKHelper>());

    client.applicationDidFinishLaunchingWithOptions(application.sharedSelf<fnd::Object>(), launchOptions);
    // From here on the chat manager fetches the buddy list by itself.
    client.chatManager().setIsAutoFetchBuddyList(true);
    // Only the key's presence counts, not its value, so even a false entry turns lite on. Nothing
    // here turns it off again.
    if (otherConfig.count(kLiteEditionKey)) isLite_ = true;
}

void ParleSDKHelper::setupAppDelegateNotifications() {
    using Handler = void (im::ImClient::*)(const im::ImClient::App&);
    // Each entry pairs a notification name with the client method that handles it. One observer is
    // added per entry, nine in all.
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
    for (const auto& [name, method] : handlers) {
        // The lambda copies the member pointer. On delivery it calls that method on the shared
        // client, found at that time rather than at setup, and passes the notification's object as
        // the app.
        appObservers_.add(fnd::NotificationCenter::defaultCenter(), name, [handler = method](const fnd::Notification& note) {
            std::invoke(handler, im::ImClient::sharedClient(), note.object);
        });
    }
}

void ParleSDKHelper::registerRemoteNotification(ui::Application& application) {
    // Each launch clears the icon badge to zero.
    application.setApplicationIconBadgeNumber(0);
    const unsigned types = ui::NotificationType::Badge | ui::NotificationType::Sound | ui::NotificationType::Alert;
    // Uses the settings-then-register path when the application supports it. Otherwise it falls
    // back to the single types call. Both paths ask for the same badge, sound and alert types.
    if (application.respondsToRegisterForRemoteNotifications()) {
        application.registerUserNotificationSettings(ui::UserNotificationSettings{types});
        application.registerForRemoteNotifications();
    } else {
        application.registerForRemoteNotificationTypes(types);
    }
}

void ParleSDKHelper::willAutoLoginWithInfo(const fnd::Dictionary&, const std::optional<im::ImError>& error) {
    // On failure: alert, post the login-state notification with a boxed false, and return without
    // touching the local store.
    if (error) {
        showAutoLoginAlert("login.errorAutoLogin");
        fnd::NotificationCenter::defaultCenter().post(kLoginStateChangeNotification,
                                                      fnd::Number::numberWithBool(false));
        return;
    }
    showAutoLoginAlert("login.beginAutoLogin");
    // Success shows the starting alert before any store work.
    auto& manager = im::ImClient::sharedClient().chatManager();
    // A store that did not come over is not worth loading.
    if (!manager.importDataToNewDatabase()) manager.loadDataFromDatabase();
}

void ParleSDKHelper::didAutoLoginWithInfo(const fnd::Dictionary&, const std::optional<im::ImError>& error) {
    // A failed completion only alerts; unlike the earlier callback, it posts no login-state
    // notification.
    if (error) {
        showAutoLoginAlert("login.errorAutoLogin");
        return;
    }
    // The completion ignores both the list and the error, so the closing alert shows whether or
    // not the fetch worked.
    im::ImClient::sharedClient().chatManager().fetchMyGroupsList(
        [](const std::vector<im::ImGroup>&, const std::optional<im::ImError>&) {
            showAutoLoginAlert("login.endAutoLogin");
        });
}

void ParleSDKHelper::loginWithUsername(const std::string&, const std::string&) {}

std::shared_ptr<im::ImMessage> ParleSDKHelper::send(const std::shared_ptr<im::ImMessageBody>& body,
                                                    const std::string& to, im::ImMessageType messageType,
                                                    bool requireEncryption, const Ext& messageExt,
                                                    const Progress& progress) {
    // Every builder ends here. The message has exactly one body, addressed to the recipient.
    auto message = im::ImMessage::create(to, {body});
    message->setRequireEncryption(requireEncryption);
    message->setMessageType(messageType);
    message->setExt(messageExt);
    // Returns what the chat manager returns at once; the delivery result comes later through the
    // delegate.
    return im::ImClient::sharedClient().chatManager().sendMessage(message, progress);
}

std::shared_ptr<im::ImMessage> ParleSDKHelper::sendTextMessage(const std::string& text, const std::string& to,
                                                               im::ImMessageType messageType, bool requireEncryption,
                                                               const Ext& messageExt) {
    // Emoticons in the text are turned into their common form before the body is made.
    auto body = im::ImMessageBody::text(ParleConvertToCommonEmoticonsHelper::convertToCommonEmoticons(text));
    // Text messages pass an empty progress pointer, so no progress is reported.
    return send(body, to, messageType, requireEncryption, messageExt, {});
}

std::shared_ptr<im::ImMessage> ParleSDKHelper::sendLocationMessageWithLatitude(
    double latitude, double longitude, const std::string& address, const std::string& to,
    im::ImMessageType messageType, bool requireEncryption, const Ext& messageExt) {
    return send(im::ImMessageBody::location(latitude, longitude, address), to, messageType, requireEncryption,
                messageExt, {});
}

std::shared_ptr<im::ImMessage> ParleSDKHelper::sendImageMessageWithImage(const std::shared_ptr<ui::Image>& image,
                                                                         const std::string& to,
                                                                         im::ImMessageType messageType,
                                                                         bool requireEncryption, const Ext& messageExt,
                                                                         const Progress& progress) {
    // Uses the default quality of 0.6 and keeps everything else as given.
    return sendImageMessageWithImage(image, to, messageType, requireEncryption, messageExt, kDefaultImageQuality,
                                     progress);
}

std::shared_ptr<im::ImMessage> ParleSDKHelper::sendImageMessageWithImage(const std::shared_ptr<ui::Image>& image,
                                                                         const std::string& to,
                                                                         im::ImMessageType messageType,
                                                                         bool requireEncryption, const Ext& messageExt,
                                                                         double quality, const Progress& progress) {
    // A null image skips encoding. Either a null image or a failed JPEG encoding logs and returns
    // nullptr, and nothing is sent.
    auto picture = image ? ui::ImageJPEGRepresentation(*image, quality) : std::nullopt;
    if (!picture) {
        fnd::log("ParleSDKHelper: no picture to send");
        return nullptr;
    }
    // The image is known to be non-null here. The size is its pixel dimensions: a 1200×800 picture
    // gives ImSize{1200, 800}.
    const im::ImSize size{static_cast<double>(image->pixelWidth()), static_cast<double>(image->pixelHeight())};
    // The encoded bytes always go out under the name "image.jpg", together with the quality used.
    return send(im::ImMessageBody::image(*picture, size, "image.jpg", quality), to, messageType, requireEncryption,
                messageExt, progress);
}

std::shared_ptr<im::ImMessage> ParleSDKHelper::sendVoiceMessageWithLocalPath(
    const std::string& localPath, long duration, const std::string& to, im::ImMessageType messageType,
    bool requireEncryption, const Ext& messageExt, const Progress& progress) {
    auto body = im::ImMessageBody::voice(localPath, "audio", 0);
    // The duration is set on the body after it is made, from the caller's value.
    body->setDuration(duration);
    return send(body, to, messageType, requireEncryption, messageExt, progress);
}

std::shared_ptr<im::ImMessage> ParleSDKHelper::sendVideoMessageWithURL(const fnd::URL& url, const std::string& to,
                                                                       im::ImMessageType messageType,
                                                                       bool requireEncryption, const Ext& messageExt,
                                                                       const Progress& progress) {
    // Only the URL's path is passed on. The file name is always "video.mp4".
    return send(im::ImMessageBody::video(url.path(), "video.mp4"), to, messageType, requireEncryption, messageExt,
                progress);
}

}  // namespace dravo
