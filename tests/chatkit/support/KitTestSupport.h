#pragma once
// The chat kit's tests: the shared IM client on the loopback IM service, so
// that "who am I" comes from a real sign-in, and messages as the client hands
// them to the kit.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "im/ImClient.h"
#include "im/ImMessage.h"
#include "im/ImMessageBody.h"
#include "sandbox/im/ImLoopbackService.h"
#include "sandbox/im/ImLoopbackTransport.h"
#include "support/Harness.h"

namespace kittest {

inline constexpr const char* kAppKey = "parle#client";
inline constexpr const char* kUser = "li01";
inline constexpr const char* kPeer = "lawyer";

class KitTest : public dravo::test::PlatformTest {
protected:
    void SetUp() override {
        service = std::make_shared<sandbox::ImLoopbackService>(im::ImAddressing{kAppKey, "im.test", "conference.im.test"});
        for (const char* user : {kUser, kPeer, "alice"}) service->addUser(user, user);
        im::ImOptions o;
        o.chatDomain = "im.test";
        o.groupDomain = "conference.im.test";
        o.payloadKey = fnd::Data::fromString("test-key-0123456789abcdef-012345");
        o.transport = std::make_shared<sandbox::ImLoopbackTransport>(service);
        im::ImClient::sharedClient().setOptions(o);
        im::ImClient::sharedClient().chatManager().setAppKey(kAppKey);
    }

    // Signs the shared client in as `user` (signing out whoever was in), or
    // only out for nothing.
    void signInAs(const std::optional<std::string>& user) {
        auto& client = im::ImClient::sharedClient();
        if (client.isLoggedIn()) {
            client.logoffWithUnbindDeviceToken(false);
            runUntilIdle();
        }
        if (!user) return;
        std::optional<im::ImError> error{im::ImError(-1)};
        client.loginWithUsername(*user, *user, [&](const fnd::Dictionary&, const std::optional<im::ImError>& e) { error = e; });
        runUntilIdle();
        ASSERT_FALSE(error.has_value()) << "sign-in of " << *user;
    }

    // A message as the client hands it over: `from` wrote it into a
    // conversation of the given type (a group message names its writer as the
    // group sender).
    static std::shared_ptr<im::ImMessage> message(std::shared_ptr<im::ImMessageBody> body,
                                                  const std::string& from = kPeer,
                                                  im::ImMessageType type = im::ImMessageType::Chat,
                                                  std::optional<fnd::Dictionary> ext = std::nullopt) {
        im::ImMessage::Record r;
        r.messageId = "m1";
        r.messageType = type;
        r.from = type == im::ImMessageType::Chat ? from : "room1";
        r.to = type == im::ImMessageType::Chat ? kUser : "room1";
        r.conversationChatter = type == im::ImMessageType::Chat ? from : "room1";
        r.groupSenderName = type == im::ImMessageType::Chat ? "" : from;
        r.ext = std::move(ext);
        im::ImMessage::Bodies bodies;
        if (body) bodies.push_back(std::move(body));
        return std::make_shared<im::ImMessage>(r, std::move(bodies));
    }

    std::shared_ptr<sandbox::ImLoopbackService> service;
};

}  // namespace kittest
