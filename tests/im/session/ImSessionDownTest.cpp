// A session that is down: a sign-in the service refuses, a stream the service
// ends. What the user writes meanwhile is stored and either goes out once the
// session is back or fails in sight, to be resent.
#include <gtest/gtest.h>

#include "im/support/ImTestSupport.h"
#include "im/ImConversation.h"

using namespace im;
using imtest::Client;

namespace {

class ImSessionDown : public imtest::ImTest {
protected:
    // The user's messages in the conversation with `chatter`, as the store holds them.
    static std::vector<ImMessagePtr> stored(ImChatManager& client, const std::string& chatter) {
        return client.conversationForChatter(chatter, ImConversationType::Chat)->loadNumbersOfMessages(50, 1LL << 62);
    }

    std::optional<ImError> signIn(Client& client, const std::string& user, const std::string& password) {
        std::optional<ImError> error{ImError(-1)};
        client->loginWithUsername(user, password, [&](const fnd::Dictionary&, const std::optional<ImError>& e) {
            error = e;
        });
        runUntilIdle();
        return error;
    }

    // The texts bob's client received, in order.
    static std::vector<std::string> textsReceived(const Client& bob) {
        std::vector<std::string> texts;
        for (const auto& m : bob.delegate->received) texts.push_back(m->bodies()[0]->text());
        return texts;
    }
};

// Written while the sign-in is under way and after it was refused: both are
// stored, marked failed with "not signed in", and resent once signed in.
TEST_F(ImSessionDown, WhatIsWrittenWhileTheSignInIsRefusedIsStoredFailedAndResentAfterSignIn) {
    Client bob = signedIn("bob");
    Client alice = makeClient();
    std::optional<ImError> refused{ImError(-1)};
    alice->loginWithUsername("alice", "wrong", [&](const fnd::Dictionary&, const std::optional<ImError>& e) {
        refused = e;
    });
    auto during = alice->sendMessage(text("bob", "during the sign-in"));
    runUntilIdle();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, static_cast<long>(ImErrorCode::AuthenticationFailed));
    EXPECT_FALSE(alice->isLoggedIn());
    EXPECT_EQ(fnd::Value(alice->loginInfo())["username"].stringValue(), "alice") << "the session is down, not gone";
    auto after = alice->sendMessage(text("bob", "after the refusal"));
    runUntilIdle();

    ASSERT_EQ(alice.delegate->sendErrors.size(), 2u);
    for (const auto& e : alice.delegate->sendErrors) {
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, static_cast<long>(ImErrorCode::NotLoggedIn));
    }
    auto kept = stored(*alice.manager, "bob");
    ASSERT_EQ(kept.size(), 2u) << "both are in the store, not only on the screen";
    for (const auto& m : kept) {
        EXPECT_EQ(m->deliveryState(), ImDeliveryState::Failed) << m->bodies()[0]->text();
        EXPECT_EQ(m->from(), "alice") << "stored as the user's own";
    }
    EXPECT_EQ(messagesSentBy("alice"), 0u);

    ASSERT_FALSE(signIn(alice, "alice", "alice-pw"));
    for (const auto& m : stored(*alice.manager, "bob")) alice->resendMessage(m);
    runUntilIdle();
    EXPECT_EQ(textsReceived(bob), (std::vector<std::string>{"during the sign-in", "after the refusal"}));
    for (const auto& m : stored(*alice.manager, "bob"))
        EXPECT_EQ(m->deliveryState(), ImDeliveryState::Delivered) << m->bodies()[0]->text();
    ASSERT_EQ(alice.delegate->sendErrors.size(), 4u);
    EXPECT_FALSE(alice.delegate->sendErrors[2]);
    EXPECT_FALSE(alice.delegate->sendErrors[3]);
    (void)during;
    (void)after;
}

// The service ends a stream that carried a stanza over its size limit: the
// client signs in again by itself, and what was written meanwhile goes out.
TEST_F(ImSessionDown, AfterTheServiceEndsTheStreamTheClientSignsInAgainAndSendsWhatWaited) {
    Client alice = signedIn("alice");
    Client bob = signedIn("bob");
    ImStanza big("message");
    big.attr("type", "chat").attr("to", ImCodec::userAddress(imtest::testAddressing(), "bob")).attr("id", "big");
    big.add(ImStanza("body").text(std::string(kMaxStanzaBytes, 'x')));
    alice.transport->send(big);
    runUntilIdle();
    ASSERT_FALSE(alice->isConnected()) << "the service ended the stream";

    auto meanwhile = alice->sendMessage(text("bob", "written while the stream was down"));
    runUntilIdle();
    EXPECT_EQ(meanwhile->deliveryState(), ImDeliveryState::Delivering);
    advance(1);  // the transport's moment before it signs in again
    EXPECT_TRUE(alice->isConnected());
    EXPECT_TRUE(service->isOnline("alice"));
    EXPECT_EQ(textsReceived(bob), std::vector<std::string>{"written while the stream was down"});
    EXPECT_EQ(meanwhile->deliveryState(), ImDeliveryState::Delivered);
    ASSERT_EQ(alice.delegate->sendErrors.size(), 1u);
    EXPECT_FALSE(alice.delegate->sendErrors[0]);
}

// When the service will not take the client back (the account went), what
// waited for the stream fails as "the server cannot be reached", and stays stored.
TEST_F(ImSessionDown, WhatWaitsForAStreamThatDoesNotComeBackFailsAndStaysStored) {
    Client alice = signedIn("alice");
    signedIn("bob");
    ImStanza big("message");
    big.attr("type", "chat").attr("to", ImCodec::userAddress(imtest::testAddressing(), "bob")).attr("id", "big");
    big.add(ImStanza("body").text(std::string(kMaxStanzaBytes, 'x')));
    alice.transport->send(big);
    runUntilIdle();
    service->logOff(alice.transport.get());  // its session token no longer signs anyone in
    auto waiting = alice->sendMessage(text("bob", "never carried"));
    advance(ImChatManager::kConnectionWait + 1);
    ASSERT_EQ(alice.delegate->sendErrors.size(), 1u);
    ASSERT_TRUE(alice.delegate->sendErrors[0]);
    EXPECT_EQ(alice.delegate->sendErrors[0]->code, static_cast<long>(ImErrorCode::ServerNotReachable));
    auto kept = stored(*alice.manager, "bob");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0]->deliveryState(), ImDeliveryState::Failed);
    (void)waiting;
}

// With sign-up open, a user the service does not know gets an account with
// the password of the first sign-in, and that password only from then on.
TEST_F(ImSessionDown, OpenSignUpMakesTheAccountAtTheFirstSignIn) {
    std::vector<std::string> welcomed;
    Client dave = makeClient();
    EXPECT_TRUE(signIn(dave, "dave", "dave")) << "closed: unknown users are refused";
    service->setSignUp([&](sandbox::ImLoopbackService&, const std::string& user) { welcomed.push_back(user); });
    EXPECT_FALSE(signIn(dave, "dave", "dave"));
    EXPECT_EQ(welcomed, std::vector<std::string>{"dave"});
    Client again = makeClient();
    auto wrong = signIn(again, "dave", "other");
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->code, static_cast<long>(ImErrorCode::AuthenticationFailed));
    EXPECT_FALSE(signIn(again, "dave", "dave"));
    EXPECT_EQ(welcomed.size(), 1u) << "an account is made once";
    Client alice = makeClient();
    EXPECT_TRUE(signIn(alice, "alice", "alice")) << "a known user keeps the password they have";
}

// A group's new member reads what the group said before they came.
TEST_F(ImSessionDown, ANewGroupMemberGetsTheGroupsHistory) {
    service->createGroup("g1", "room", {"alice", "bob"});
    auto m = ImMessage::create("g1", {ImMessageBody::text("said before")});
    m->setMessageType(ImMessageType::GroupChat);
    m->setFrom("alice");
    auto stanza = ImCodec::messageStanza(service->addressing(), *m, ImCodec::payload(*m), imtest::testKey());
    ASSERT_TRUE(stanza);
    ASSERT_TRUE(service->postToGroup("g1", "alice", *stanza, 1'000'000));
    ASSERT_TRUE(service->addToGroup("g1", "carol"));
    EXPECT_FALSE(service->addToGroup("nowhere", "carol"));
    Client carol = signedIn("carol");
    ASSERT_EQ(carol.delegate->offline.size(), 1u);
    ASSERT_EQ(carol.delegate->offline[0].size(), 1u);
    EXPECT_EQ(carol.delegate->offline[0][0]->bodies()[0]->text(), "said before");
}

}  // namespace
