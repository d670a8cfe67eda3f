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
#include "support/Harness.h"
#include "support/LoopbackIm.h"

namespace kittest {

inline constexpr const char* kAppKey = "parle#client";
inline constexpr const char* kUser = "li01";
inline constexpr const char* kPeer = "lawyer";

class KitTest : public dravo::test::PlatformTest {
protected:
    void SetUp() override {
        service = dravo::test::connectLoopbackIm({kUser, kPeer, "alice"}, kAppKey);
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
        ASSERT_TRUE(dravo::test::signInLoopbackIm(*user)) << "sign-in of " << *user;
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
