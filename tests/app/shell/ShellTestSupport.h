#pragma once
// The app shell's tests: test settings, the shared IM client on the loopback
// IM service, the app launched with its delegate, incoming messages (made
// here or sent by a peer over the service), and a room that records refreshes.
#include <gtest/gtest.h>

#include <map>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/config/AppConfig.h"
#include "app/shell/AppDelegate.h"
#include "consultation/room/ChatViewController.h"
#include "app/shell/IndexController.h"
#include "chat-kit/device/PKCDDeviceManager.h"
#include "app/shell/RootController.h"
#include "foundation/Log.h"
#include "im/ImChatManager.h"
#include "im/ImClient.h"
#include "im/ImMessage.h"
#include "im/ImMessageBody.h"
#include "media/SystemSound.h"
#include "sandbox/im/ImLoopbackService.h"
#include "sandbox/im/ImLoopbackTransport.h"
#include "services/CallRecord.h"
#include "support/Harness.h"
#include "support/LoopbackIm.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/NavigationController.h"

namespace shelltest {

inline constexpr const char* kImAppKey = "parle#client";
inline constexpr const char* kShareAppKey = "5f2b9c0d1e3a4b6c7d8e9f01";
inline constexpr const char* kWeChatAppId = "wx0123456789abcdef";
inline constexpr const char* kWeChatSecret = "00112233445566778899aabbccddeeff";
inline constexpr const char* kQqAppId = "1104567890";
inline constexpr const char* kQqAppKey = "Ab12Cd34Ef56Gh78";
inline constexpr const char* kRedirect = "http://sns.share.test/";
inline constexpr const char* kUser = "li01";     // the signed-in IM user
inline constexpr const char* kPeer = "lawyer";   // who writes to them
inline constexpr const char* kService = "service";  // the platform's server side, which sends contract notices

// A room that records what the root controller asks of it.
class RecordingRoom : public dravo::ChatViewController {
public:
    using ChatViewController::ChatViewController;
    void contractListNeedFresh() override { ++refreshes; }
    int refreshes = 0;
};

class ShellTest : public dravo::test::PlatformTest {
protected:
    void SetUp() override {
        auto& config = dravo::AppConfig::shared();
        config.set(dravo::config::ShareAppKey, kShareAppKey);
        config.set(dravo::config::WeChatAppId, kWeChatAppId);
        config.set(dravo::config::WeChatAppSecret, kWeChatSecret);
        config.set(dravo::config::QqAppId, kQqAppId);
        config.set(dravo::config::QqAppKey, kQqAppKey);
        config.set(dravo::config::ShareRedirectURL, kRedirect);
        config.set(dravo::config::ImAppKey, kImAppKey);
        config.set(dravo::config::ImServiceAccount, kService);

        service = dravo::test::connectLoopbackIm({kUser, kPeer, kService}, kImAppKey);
        svc::CallRecord::shared().setRecording(true);  // these tests read what reached the outside libraries
        fnd::Log::startCapture();
    }
    void TearDown() override { fnd::Log::stopCapture(); }

    static ui::Application& app() { return ui::Application::sharedApplication(); }

    // Launches the app as the system would, and lets the queued answers arrive.
    void launch(bool settle = true) {
        delegate = std::make_shared<dravo::AppDelegate>();
        app().setDelegate(delegate);
        app().launch({});
        if (settle) runUntilIdle();
    }
    dravo::RootController& root() { return *delegate->rootViewController(); }
    ui::NavigationController& navi() { return *delegate->navi(); }
    std::vector<std::shared_ptr<ui::ViewController>> stack() { return navi().viewControllers(); }

    // Signs the app's shared IM client in as kUser.
    void signIn() {
        ASSERT_TRUE(dravo::test::signInLoopbackIm(kUser)) << "sign-in of " << kUser;
    }

    // A second client on the service, signed in as kPeer (or as another of its users).
    std::shared_ptr<im::ImChatManager> peer(const std::string& name = kPeer) {
        auto& client = peers_[name];
        if (client) return client;
        client = std::make_shared<im::ImChatManager>();
        client->setAppKey(kImAppKey);
        client->setOptions(dravo::test::loopbackImOptions(std::make_shared<sandbox::ImLoopbackTransport>(service)));
        client->loginWithUsername(name, name, [](const fnd::Dictionary&, const std::optional<im::ImError>&) {});
        runUntilIdle();
        return client;
    }
    // The peer (or another user) writes to kUser over the service.
    void peerWrites(const std::string& text, std::optional<fnd::Dictionary> ext = std::nullopt,
                    const std::string& name = kPeer) {
        auto m = im::ImMessage::create(kUser, {im::ImMessageBody::text(text)});
        m->setExt(std::move(ext));
        peer(name)->sendMessage(m);
        runUntilIdle();
    }

    // A received message as the IM client hands it over.
    static std::shared_ptr<im::ImMessage> incoming(im::ImMessageType type, const std::string& chatter,
                                                   std::shared_ptr<im::ImMessageBody> body = im::ImMessageBody::text("hi"),
                                                   std::optional<fnd::Dictionary> ext = std::nullopt,
                                                   const std::string& from = kPeer) {
        im::ImMessage::Record r;
        r.messageId = "m-" + chatter;
        r.from = from;
        r.to = type == im::ImMessageType::Chat ? kUser : chatter;
        r.conversationChatter = chatter;
        r.messageType = type;
        r.groupSenderName = from;
        r.ext = std::move(ext);
        return std::make_shared<im::ImMessage>(r, im::ImMessage::Bodies{std::move(body)});
    }

    static std::shared_ptr<ui::LocalNotification> localNotification(std::optional<fnd::Dictionary> userInfo) {
        auto n = std::make_shared<ui::LocalNotification>();
        n->userInfo = std::move(userInfo);
        return n;
    }

    // New-message sounds and vibrations played so far, as the sound server heard them.
    static std::size_t sounds() {
        std::size_t n = 0;
        for (const auto& p : media::SystemSoundServer::shared().played())
            n += p.path.ends_with(std::string("/") + dravo::PKCDDeviceManager::kNewMessageSoundName + "." +
                                  dravo::PKCDDeviceManager::kNewMessageSoundType);
        return n;
    }
    static std::size_t vibrations() {
        return static_cast<std::size_t>(media::SystemSoundServer::shared().vibrations());
    }
    static const std::vector<std::shared_ptr<ui::LocalNotification>>& posted() {
        return app().localNotificationRecord();
    }

    std::shared_ptr<sandbox::ImLoopbackService> service;
    std::shared_ptr<dravo::AppDelegate> delegate;

private:
    std::map<std::string, std::shared_ptr<im::ImChatManager>> peers_;
};

}  // namespace shelltest
