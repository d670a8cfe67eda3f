// The IM client against a standard XMPP server: a Prosody of the test's own
// without any of the service's modules, as an outside server is. It confirms
// no message (the addressee's own receipt delivers one), answers for
// addresses it cannot reach as XMPP does, and carries what other clients
// write. The session runs on the virtual clock; the server answers in real
// time.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "im/support/ImCostlyStanza.h"
#include "im/support/ImXmppFixture.h"

using namespace im;
using namespace imxmpp;

namespace {

class ImStandardServer : public ImXmpp {
protected:
    void SetUp() override { startServer(standardConfig()); }

    xmpptest::ProsodyServer::Config standardConfig() const {
        auto c = serverConfig();
        c.serviceModules = false;
        return c;
    }

    // Whether `c` got a receipt for the message with this id.
    static bool gotReceiptFor(const Client& c, const std::string& id) {
        for (const auto& s : c.spy->messages)
            if (const ImStanza* r = s.child("received", kReceiptsNamespace); r && r->attrOr("id") == id) return true;
        return false;
    }

    // Once the server answered a query of `c`'s, it has dealt with all `c` wrote before.
    bool roundTrip(Client& c) {
        bool done = false;
        c->fetchBuddyList([&](const std::vector<ImBuddy>&, const std::optional<ImError>&) { done = true; });
        return waitFor([&] { return done; });
    }

    bool joined(Client& c, const std::string& room) {
        std::optional<ImError> error{ImError(-1)};
        c->joinChatroom(room, [&](const ImChatroom&, const std::optional<ImError>& e) { error = e; });
        return waitFor([&] { return !error; });
    }

    // What `c` reported of the sends of the message with this id: 0 for delivered, else the error's code.
    static std::vector<long> reportsFor(const Client& c, const std::string& id) {
        std::vector<long> codes;
        for (std::size_t i = 0; i < c.delegate->sent.size(); ++i)
            if (c.delegate->sent[i]->messageId() == id) codes.push_back(c.delegate->sendErrors[i] ? c.delegate->sendErrors[i]->code : 0);
        return codes;
    }

    static std::optional<ImDeliveryState> storedState(const Client& c, const std::string& chatter, ImConversationType type,
                                                      const std::string& id) {
        for (const auto& m : c->conversationForChatter(chatter, type)->loadNumbersOfMessages(50, 1LL << 62))
            if (m->messageId() == id) return m->deliveryState();
        return std::nullopt;
    }

    // Every stanza `c` got whose payload holds `text` has this id.
    static void expectAllWithId(const Client& c, const std::string& text, const std::string& id) {
        for (const auto& s : c.spy->messages) {
            if (const ImStanza* b = s.child("body"); b && b->text().find(text) != std::string::npos) {
                EXPECT_EQ(s.attrOr("id"), id) << s.toXML();
            }
        }
    }
};

}  // namespace

// No confirmation comes, and the addressee's app does not take the message:
// the session writes it a second time at 120 s and reports it failed (1004)
// at 240 s. From then on it goes out again only when the user resends it (not
// on the next stream), under its own id.
TEST_F(ImStandardServer, AMessageReportedFailedIsSentAgainOnlyWhenTheUserResendsIt) {
    Client alice = signedIn("alice", /*throughRelay=*/true);
    Client bob = signedIn("bob");
    bob.spy->deaf = true;
    auto m = alice->sendMessage(text("bob", "said once"));
    const std::string id = m->messageId();
    auto copies = [&] { return bob.spy->carrying("said once"); };
    ASSERT_TRUE(waitFor([&] { return copies() == 1; }));
    advance(ImChatManager::kConfirmationWait);
    ASSERT_TRUE(waitFor([&] { return copies() == 2; }));
    advance(ImChatManager::kConfirmationWait);
    runUntilIdle();
    ASSERT_EQ(alice.delegate->sent.size(), 1u);
    ASSERT_TRUE(alice.delegate->sendErrors[0]);
    EXPECT_EQ(alice.delegate->sendErrors[0]->code, 1004);
    EXPECT_EQ(m->deliveryState(), ImDeliveryState::Failed);

    // A new stream: what was reported failed stays unsent. A message written
    // after the reconnect arrives after anything written at it.
    const int streams = relay->connections();
    relay->cut();
    ASSERT_TRUE(waitFor([&] { return relay->connections() > streams && alice->isConnected(); }));
    alice->sendMessage(text("bob", "after the reconnect"));
    ASSERT_TRUE(waitFor([&] { return bob.spy->carrying("after the reconnect") == 1; }));
    EXPECT_EQ(copies(), 2u);
    EXPECT_EQ(alice->conversationForChatter("bob", ImConversationType::Chat)
                  ->loadNumbersOfMessages(10, 1LL << 62)
                  .front()
                  ->deliveryState(),
              ImDeliveryState::Failed);

    alice->resendMessage(m);
    ASSERT_TRUE(waitFor([&] { return copies() == 3; }));
    EXPECT_EQ(m->messageId(), id);
    expectAllWithId(bob, "said once", id);

    // Handed to bob's session at last, the copies are known by their id: one message.
    bob.spy->deaf = false;
    for (const auto& s : bob.spy->messages)
        if (const ImStanza* b = s.child("body"); b && b->text().find("said once") != std::string::npos)
            bob->transportDidReceiveStanza(s);
    runUntilIdle();
    EXPECT_EQ(bob.delegate->received.size(), 1u);
}

// The address a message went to answers it with an error: the server for a
// user it cannot reach, a room for someone not in it. The message fails at
// once with the code of that answer, not 1004 at 240 s. The same answer from
// anyone else changes nothing.
TEST_F(ImStandardServer, TheAddresseesErrorAnswerRefusesTheMessageAtOnce) {
    Client alice = signedIn("alice");
    Client bob = signedIn("bob");
    Client carol = signedIn("carol");
    std::optional<ImError> joined{ImError(-1)};
    bob->joinChatroom("r1", [&](const ImChatroom&, const std::optional<ImError>& e) { joined = e; });
    ASSERT_TRUE(waitFor([&] { return !joined; })) << "bob is in the room; alice is not";

    struct Case {
        const char* name;
        std::shared_ptr<ImMessage> message;
        long code;
    };
    const Case cases[] = {
        {"a user the server does not know (service-unavailable)", text("nobody", "to no one"), 1040},
        {"a room alice is not in (not-acceptable)", text("r1", "from outside the room", ImMessageType::ChatRoom), 1008},
    };
    for (const auto& c : cases) alice->sendMessage(c.message);
    ASSERT_TRUE(waitFor([&] { return alice.delegate->refused.size() == 2; }));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto it = std::find_if(alice.delegate->refused.begin(), alice.delegate->refused.end(),
                               [&](const auto& r) { return r.id == c.message->messageId(); });
        ASSERT_NE(it, alice.delegate->refused.end());
        EXPECT_EQ(it->code, c.code);
        EXPECT_EQ(it->chatter, c.message->to());
        EXPECT_EQ(c.message->deliveryState(), ImDeliveryState::Failed);
        auto type = ImChatManager::conversationTypeFromMessageType(c.message->messageType());
        auto stored = alice->conversationForChatter(c.message->to(), type)->latestMessage();
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->deliveryState(), ImDeliveryState::Failed);
    }
    EXPECT_TRUE(alice.delegate->sent.empty());

    // Carol answers for alice's message to bob: not hers to refuse.
    bob.spy->deaf = true;  // nor does bob's app take it: nothing else ends its wait
    auto pending = alice->sendMessage(text("bob", "still on its way"));
    ASSERT_TRUE(waitFor([&] { return bob.spy->carrying("still on its way") == 1; }));
    ImStanza forged("message");
    forged.attr("type", "error")
        .attr("to", ImCodec::userAddress(kAddressing, "alice") + "/phone")
        .attr("id", pending->messageId());
    forged.add(ImStanza("error").attr("type", "cancel").add(
        ImStanza("not-acceptable").attr("xmlns", "urn:ietf:params:xml:ns:xmpp-stanzas")));
    carol.transport->send(forged);
    ASSERT_TRUE(waitFor([&] {
        for (const auto& s : alice.spy->messages)
            if (s.attrOr("type") == "error" && s.attrOr("id") == pending->messageId()) return true;
        return false;
    }));
    runUntilIdle();
    EXPECT_EQ(alice.delegate->refused.size(), 2u);
    EXPECT_EQ(pending->deliveryState(), ImDeliveryState::Delivering);
}

// Another client writes plain text, not the app's payload: nothing of it is
// kept, so nothing acknowledges it to its sender either.
TEST_F(ImStandardServer, APlainTextMessageOfAnotherClientIsNotAcknowledged) {
    Client alice = signedIn("alice");
    Client bob = signedIn("bob");
    ImStanza plain("message");
    plain.attr("type", "chat").attr("to", ImCodec::userAddress(kAddressing, "alice")).attr("id", "plain-1");
    plain.add(ImStanza("body").text("hello from another client"));
    plain.add(ImStanza("request").attr("xmlns", kReceiptsNamespace));
    bob.transport->send(plain);
    // Written after it: its receipt comes after any the plain one would get.
    auto app = bob->sendMessage(text("alice", "from the app"));
    ASSERT_TRUE(waitFor([&] { return gotReceiptFor(bob, app->messageId()); }));
    runUntilIdle();
    EXPECT_EQ(alice.spy->carrying("hello from another client"), 1u);
    EXPECT_FALSE(gotReceiptFor(bob, "plain-1"));
    ASSERT_EQ(alice.delegate->received.size(), 1u);
    EXPECT_EQ(alice.delegate->received[0]->bodies()[0]->text(), "from the app");
    EXPECT_EQ(alice->conversationForChatter("bob", ImConversationType::Chat)->loadNumbersOfMessages(10, 1LL << 62).size(),
              1u);
}

// The app ended while a message was still delivering: at the next start it is
// shown failed, and the user's resend takes it to its addressee.
TEST_F(ImStandardServer, AMessageLeftDeliveringWhenTheAppEndedIsFailedAtTheNextStart) {
    Client bob = signedIn("bob");
    bob.spy->deaf = true;  // his app does not take it: nothing answers for it
    std::string id;
    {
        Client alice = signedIn("alice");
        auto m = alice->sendMessage(text("bob", "left on its way"));
        id = m->messageId();
        ASSERT_TRUE(waitFor([&] { return bob.spy->carrying("left on its way") == 1; }));
        auto stored = alice->conversationForChatter("bob", ImConversationType::Chat)->latestMessage();
        ASSERT_TRUE(stored);
        ASSERT_EQ(stored->deliveryState(), ImDeliveryState::Delivering);
    }
    runUntilIdle();

    Client alice = signedIn("alice");
    auto stored = alice->conversationForChatter("bob", ImConversationType::Chat)->latestMessage();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->messageId(), id);
    EXPECT_EQ(stored->deliveryState(), ImDeliveryState::Failed);

    alice->resendMessage(stored);
    ASSERT_TRUE(waitFor([&] { return bob.spy->carrying("left on its way") == 2; }));
    expectAllWithId(bob, "left on its way", id);
    EXPECT_EQ(stored->deliveryState(), ImDeliveryState::Delivering);
}

// The console's steps each wait for what they caused: once a wait let the
// confirmations still out go, the transport no longer awaits them, not even
// when the session writes the message a second time; a message sent later is
// awaited again.
TEST_F(ImStandardServer, ConfirmationsLetGoAreNoLongerAwaited) {
    Client alice = signedIn("alice");
    Client bob = signedIn("bob");
    bob.spy->deaf = true;  // his app does not take them: nothing answers for them
    auto m = alice->sendMessage(text("bob", "never confirmed"));
    ASSERT_TRUE(waitFor([&] { return bob.spy->carrying("never confirmed") == 1; }));
    EXPECT_TRUE(alice.transport->awaitsAnswers()) << alice.transport->describeAwaited();

    alice.transport->stopAwaitingConfirmations();
    ASSERT_TRUE(alice.transport->waitForAnswers(20)) << alice.transport->describeAwaited();
    advance(ImChatManager::kConfirmationWait);
    ASSERT_TRUE(waitFor([&] { return bob.spy->carrying("never confirmed") == 2; }));
    ASSERT_TRUE(alice.transport->waitForAnswers(20)) << alice.transport->describeAwaited();
    const std::string awaited = alice.transport->describeAwaited();
    EXPECT_NE(awaited.find("message " + m->messageId() + " written"), std::string::npos) << awaited;
    EXPECT_NE(awaited.find("no longer awaited"), std::string::npos) << awaited;

    auto next = alice->sendMessage(text("bob", "the next step's"));
    ASSERT_TRUE(waitFor([&] { return bob.spy->carrying("the next step's") == 1; }));
    const std::string now = alice.transport->describeAwaited();
    const auto at = now.find("message " + next->messageId() + " written");
    ASSERT_NE(at, std::string::npos) << now;
    EXPECT_EQ(now.find("no longer awaited", at), std::string::npos) << now;
}

// On a server that confirms nothing, the addressee's own word that it holds a
// message (its client's receipt, the app's delivery acknowledgement) delivers
// it: it is reported sent, neither written again nor failed, and the
// transport awaits it no more. The same word from anyone else changes nothing.
TEST_F(ImStandardServer, AMessageTheAddresseeAcknowledgedIsDeliveredWithoutTheServicesConfirmation) {
    Client alice = signedIn("alice");
    Client bob = signedIn("bob");
    Client carol = signedIn("carol");
    using Word = ImStanza (*)(const std::string& to, const std::string& id);
    struct Case {
        const char* what;
        Word word;       // written by `writer` for the message; none: bob's client answers it
        Client* writer;
        bool delivered;
    };
    const Case cases[] = {
        {"bob's client takes it and answers with a receipt", nullptr, nullptr, true},
        {"bob writes the app's delivery acknowledgement", &ImCodec::deliveryAck, &bob, true},
        {"carol writes a receipt for it", &ImCodec::receivedReceipt, &carol, false},
        {"carol writes a delivery acknowledgement for it", &ImCodec::deliveryAck, &carol, false},
    };
    const std::string aliceAddress = ImCodec::userAddress(kAddressing, "alice");
    auto reportsOf = [&](const std::shared_ptr<ImMessage>& m) {
        std::vector<long> codes;  // 0 for delivered
        for (std::size_t i = 0; i < alice.delegate->sent.size(); ++i)
            if (const auto& e = alice.delegate->sendErrors[i]; alice.delegate->sent[i] == m) codes.push_back(e ? e->code : 0);
        return codes;
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bob.spy->deaf = c.word != nullptr;
        const std::string said = "to bob, case " + std::to_string(n++);
        auto m = alice->sendMessage(text("bob", said));
        ASSERT_TRUE(waitFor([&] { return bob.spy->carrying(said) == 1; }));
        if (c.word) {
            // Waited for itself: a stanza still on its way from an earlier case would not do.
            const ImStanza word = c.word(aliceAddress, m->messageId());
            const std::string element = word.children().back().name();
            c.writer->transport->send(word);
            ASSERT_TRUE(waitFor([&] {
                for (const auto& s : alice.spy->messages)
                    if (s.attrOr("id") == m->messageId() && s.child(element, kReceiptsNamespace)) return true;
                return false;
            }));
            runUntilIdle();
        } else {
            ASSERT_TRUE(waitFor([&] { return !reportsOf(m).empty(); }));
        }
        if (c.delivered) {
            EXPECT_EQ(reportsOf(m), std::vector<long>{0});
            EXPECT_EQ(m->deliveryState(), ImDeliveryState::Delivered);
            auto stored = alice->conversationForChatter("bob", ImConversationType::Chat)->latestMessage();
            ASSERT_TRUE(stored);
            EXPECT_EQ(stored->deliveryState(), ImDeliveryState::Delivered);
            EXPECT_TRUE(alice.transport->waitForAnswers(20)) << alice.transport->describeAwaited();
        } else {
            EXPECT_TRUE(reportsOf(m).empty());
            EXPECT_EQ(m->deliveryState(), ImDeliveryState::Delivering);
        }
        advance(ImChatManager::kConfirmationWait);
        advance(ImChatManager::kConfirmationWait);
        runUntilIdle();
        // Written after them: it arrives after anything the waits wrote again.
        bob.spy->deaf = false;
        const std::string marker = "after case " + std::to_string(n);
        alice->sendMessage(text("bob", marker));
        ASSERT_TRUE(waitFor([&] { return bob.spy->carrying(marker) == 1; }));
        EXPECT_EQ(bob.spy->carrying(said), c.delivered ? 1u : 2u) << "written again only when unacknowledged";
        EXPECT_EQ(reportsOf(m), std::vector<long>{c.delivered ? 0 : 1004});
    }
}

// The addressee's receipt comes after the send failed: the peer was away
// longer than the session waits and answers once back, or the receipt waits
// on the server until the sender's next sign-in. A message its addressee
// acknowledged never stays failed: it is delivered, in the store and to the
// delegates, and a resend is not needed.
TEST_F(ImStandardServer, AReceiptThatComesAfterTheSendFailedDeliversTheMessage) {
    const struct {
        const char* what;
        bool senderAway;  // alice's app ended before bob answered
        bool appAcknowledges;  // bob's app answers with its delivery acknowledgement, not his client's receipt
    } cases[] = {
        {"bob answers once back, alice still signed in", false, false},
        {"bob's receipt is handed over at alice's next sign-in", true, false},
        {"bob's app acknowledges the delivery once back", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        startServer(standardConfig());
        auto alice = std::make_optional(signedIn("alice"));
        const std::string said = std::string("while bob was away: ") + c.what;
        auto m = (*alice)->sendMessage(text("bob", said));
        const std::string id = m->messageId();
        ASSERT_TRUE(roundTrip(*alice)) << "the server keeps it for bob";
        advance(ImChatManager::kConfirmationWait);
        advance(ImChatManager::kConfirmationWait);
        runUntilIdle();
        ASSERT_EQ(reportsFor(*alice, id), std::vector<long>{1004});
        ASSERT_EQ(storedState(*alice, "bob", ImConversationType::Chat, id), ImDeliveryState::Failed);
        if (c.senderAway) {
            alice.reset();
            runUntilIdle();
        }

        Client bob = makeClient();
        bob.spy->deaf = c.appAcknowledges;  // his session takes nothing: only the acknowledgement answers
        ASSERT_FALSE(signIn(bob, "bob", "bob-pw"));
        ASSERT_TRUE(waitFor([&] { return bob.spy->carrying(said) > 0; }));
        if (c.appAcknowledges) {
            bob.transport->send(ImCodec::deliveryAck(ImCodec::userAddress(kAddressing, "alice"), id));
        } else {
            ASSERT_TRUE(waitFor([&] { return !bob.delegate->offline.empty(); }));
        }
        if (c.senderAway) {
            ASSERT_TRUE(roundTrip(bob)) << "the server keeps the receipt for alice";
            alice.emplace(signedIn("alice"));
        }
        ASSERT_TRUE(waitFor([&] {
            for (const auto& s : (*alice).spy->messages)
                if (s.attrOr("id") == id && (s.child("received", kReceiptsNamespace) || s.child("delivery", kReceiptsNamespace)))
                    return true;
            return false;
        }));
        runUntilIdle();
        // Reported delivered after the failure, in the session the receipt came to.
        const std::vector<long> reported = c.senderAway ? std::vector<long>{0} : std::vector<long>{1004, 0};
        EXPECT_EQ(reportsFor(*alice, id), reported);
        EXPECT_EQ(storedState(*alice, "bob", ImConversationType::Chat, id), ImDeliveryState::Delivered);
    }
}

// A room on a standard server confirms nothing, but hands the user's own
// message back under their nickname: that reflection settles the send. It is
// written once (the lawyer in the room gets one copy), reported delivered,
// and not taken for a new message. Only the reflection of the room the
// message went to, under the user's own nickname, counts; a member's receipt
// in the room is not the addressee's either.
TEST_F(ImStandardServer, TheRoomsReflectionOfTheUsersOwnMessageConfirmsIt) {
    Client alice = signedIn("alice");
    Client bob = signedIn("bob");
    ASSERT_TRUE(joined(alice, "r1"));
    ASSERT_TRUE(joined(bob, "r1"));
    ASSERT_TRUE(joined(alice, "r2"));

    auto m = alice->sendMessage(text("r1", "to the lawyer", ImMessageType::ChatRoom));
    ASSERT_TRUE(waitFor([&] { return !reportsFor(alice, m->messageId()).empty(); }));
    advance(ImChatManager::kConfirmationWait);
    advance(ImChatManager::kConfirmationWait);
    runUntilIdle();
    alice->sendMessage(text("r1", "after the waits", ImMessageType::ChatRoom));
    ASSERT_TRUE(waitFor([&] { return bob.spy->carrying("after the waits") == 1; }));
    EXPECT_EQ(bob.spy->carrying("to the lawyer"), 1u);
    EXPECT_EQ(reportsFor(alice, m->messageId()), std::vector<long>{0});
    EXPECT_EQ(m->deliveryState(), ImDeliveryState::Delivered);
    EXPECT_EQ(storedState(alice, "r1", ImConversationType::ChatRoom, m->messageId()), ImDeliveryState::Delivered);
    EXPECT_EQ(alice->conversationForChatter("r1", ImConversationType::ChatRoom)->loadNumbersOfMessages(50, 1LL << 62).size(),
              2u);
    EXPECT_TRUE(alice.delegate->received.empty()) << "the reflections are no new messages";
    EXPECT_EQ(bob.delegate->received.size(), 2u);

    // Alice's session does not see this one's reflection; what else comes
    // with its id does not end it.
    alice.spy->deaf = true;
    auto other = alice->sendMessage(text("r1", "reflected unseen", ImMessageType::ChatRoom));
    const std::string id = other->messageId();
    // What a room handed alice with that id, as said in the room (not privately).
    auto withId = [&](const std::string& from) {
        std::size_t n = 0;
        for (const auto& s : alice.spy->messages)
            n += s.attrOr("id") == id && s.attrOr("from") == from && s.attrOr("type") == "groupchat";
        return n;
    };
    const std::string r1 = ImCodec::groupAddress(kAddressing, "r1"), r2 = ImCodec::groupAddress(kAddressing, "r2");
    ASSERT_TRUE(waitFor([&] { return withId(r1 + "/alice") == 1; }));
    alice.spy->deaf = false;
    ImStanza bobs("message");
    bobs.attr("type", "groupchat").attr("to", r1).attr("id", id).add(ImStanza("body").text("bob's, same id"));
    bob.transport->send(bobs);  // a member's message
    bob.transport->send(ImCodec::receivedReceipt(r1, id).attr("type", "groupchat"));  // a member's receipt
    ImStanza elsewhere("message");
    elsewhere.attr("type", "groupchat").attr("to", r2).attr("id", id).add(ImStanza("body").text("another room"));
    alice.transport->send(elsewhere);  // the reflection of another room
    ASSERT_TRUE(waitFor([&] { return withId(r1 + "/bob") == 2 && withId(r2 + "/alice") == 1; }));
    runUntilIdle();
    EXPECT_TRUE(reportsFor(alice, id).empty());
    EXPECT_EQ(other->deliveryState(), ImDeliveryState::Delivering);

    // Written again at 120 s, its reflection now reaches the session.
    advance(ImChatManager::kConfirmationWait);
    ASSERT_TRUE(waitFor([&] { return !reportsFor(alice, id).empty(); }));
    EXPECT_EQ(reportsFor(alice, id), std::vector<long>{0});
    EXPECT_EQ(other->deliveryState(), ImDeliveryState::Delivered);
}

// A standard server has no query for the app's groups (the service's own):
// the session joins no group, and a text to one is refused at once (1008).
TEST_F(ImStandardServer, WithoutTheServicesGroupQueryAGroupsTextIsRefusedAtOnce) {
    Client alice = signedIn("alice");
    std::optional<std::vector<ImGroup>> groups;
    std::optional<ImError> error;
    alice->fetchMyGroupsList([&](const std::vector<ImGroup>& g, const std::optional<ImError>& e) {
        groups = g;
        error = e;
    });
    ASSERT_TRUE(waitFor([&] { return groups.has_value(); }));
    EXPECT_TRUE(error);
    EXPECT_TRUE(groups->empty());
    auto m = alice->sendMessage(text("g1", "to the group", ImMessageType::GroupChat));
    ASSERT_TRUE(waitFor([&] { return !alice.delegate->refused.empty(); }));
    EXPECT_EQ(alice.delegate->refused[0].id, m->messageId());
    EXPECT_EQ(alice.delegate->refused[0].code, 1008);
    EXPECT_EQ(m->deliveryState(), ImDeliveryState::Failed);
}

// The user's store cannot be opened: the sign-in fails (1200) and the client
// never tells the server it is there. A peer's message waits on the server
// meanwhile, and is stored once a sign-in can open the store.
TEST_F(ImStandardServer, AStoreThatCannotBeOpenedLeavesThePeersMessagesOnTheServer) {
    Client bob = signedIn("bob");
    const std::string storeFile = fnd::paths::join(ImChatManager::storeFolder(kAddressing.appKey), "alice.sqlite");
    fnd::files::createDirectory(ImChatManager::storeFolder(kAddressing.appKey));
    ASSERT_TRUE(fnd::files::write(storeFile, std::string(8192, 'x')));

    Client alice = makeClient();
    auto error = signIn(alice, "alice", "alice-pw");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, 1200);
    EXPECT_FALSE(alice->isLoggedIn());

    bob->sendMessage(text("alice", "while alice has no store"));
    ASSERT_TRUE(roundTrip(bob));
    runUntilIdle();
    EXPECT_FALSE(alice.transport->isStreamUp());

    ASSERT_TRUE(fnd::files::remove(storeFile));
    EXPECT_FALSE(signIn(alice, "alice", "alice-pw"));
    ASSERT_TRUE(waitFor([&] { return !alice.delegate->offline.empty(); }));
    ASSERT_EQ(alice.delegate->offline[0].size(), 1u);
    EXPECT_EQ(alice.delegate->offline[0][0]->bodies()[0]->text(), "while alice has no store");
    auto stored = alice->conversationForChatter("bob", ImConversationType::Chat)->latestMessage();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->bodies()[0]->text(), "while alice has no store");
}

// A server offering an encrypted stream with a certificate the system does
// not trust is not signed in to, with a code and text of its own (not "the
// server cannot be reached"); trusting its certificate's file signs in.
TEST_F(ImStandardServer, AServerWhoseCertificateIsNotTrustedIsRefusedUntilItsFileIsTrusted) {
    auto c = standardConfig();
    c.tls = true;
    startServer(c);
    ASSERT_FALSE(server->certificateFile().empty());
    encrypted = true;

    Client untrusted = makeClient();
    auto error = signIn(untrusted, "alice", "alice-pw");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, 1006);
    EXPECT_EQ(error->description, "the server's certificate is not trusted");
    EXPECT_FALSE(untrusted->isLoggedIn());

    trustedCertificate = server->certificateFile();
    Client trusted = makeClient();
    const auto signedIn = signIn(trusted, "alice", "alice-pw");
    EXPECT_FALSE(signedIn) << signedIn->code << " " << signedIn->description;
    EXPECT_TRUE(trusted->isLoggedIn());
}

// Where encryption is required, a server that offers none is not signed in
// to, and says so: the credentials never went out, so whether they were right
// is not known. An encrypted stream that refuses them is a wrong password.
TEST_F(ImStandardServer, AServerThatOffersNoEncryptionIsNotAWrongPassword) {
    const struct {
        const char* name;
        bool tls;
        const char* password;
        long code;
        const char* description;
    } cases[] = {
        {"no encryption, the right password", false, "alice-pw", 1007, "the server offers no encryption"},
        {"no encryption, a wrong password", false, "not-her-password", 1007, "the server offers no encryption"},
        {"encrypted, a wrong password", true, "not-her-password", 1005, "wrong user name or password"},
    };
    encrypted = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto config = standardConfig();
        config.tls = c.tls;
        startServer(config);
        trustedCertificate = server->certificateFile();
        Client alice = makeClient();
        auto error = signIn(alice, "alice", c.password);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, c.code);
        EXPECT_EQ(error->description, c.description);
        EXPECT_FALSE(alice->isLoggedIn());
    }
}

// A server without the service's rules carries an element of thousands of
// attributes, far more than the service lets through: the client reads it
// whole, and what follows it. (Tens of thousands would cost libstrophe's own
// read seconds here, which is why the service refuses them.)
TEST_F(ImStandardServer, AnElementOfThousandsOfAttributesIsReadWholeAndTheStreamGoesOn) {
    constexpr std::size_t kThousands = 4'000;
    Client alice = signedIn("alice");
    Client bob = signedIn("bob");
    ImStanza head("message");
    head.attr("id", "costly").add(ImStanza("body").text("x"));
    bob.transport->sendSerialized(head, imtest::costlyMessage(ImCodec::userAddress(kAddressing, "alice"), "costly",
                                                              kThousands));
    bob->sendMessage(text("alice", "after the costly one"));
    ASSERT_TRUE(waitFor([&] { return !alice.delegate->received.empty(); }));
    EXPECT_EQ(alice.delegate->received[0]->bodies()[0]->text(), "after the costly one");
    const ImStanza* x = nullptr;
    for (const auto& s : alice.spy->messages)
        if (s.attrOr("id") == "costly") x = s.child("x");
    ASSERT_TRUE(x);
    std::set<std::string> names, expected;
    for (const auto& [name, value] : x->attributes()) {
        names.insert(name);
        EXPECT_EQ(value, "");
    }
    for (std::size_t i = 0; i < kThousands; ++i) expected.insert(imtest::shortAttributeName(i));
    EXPECT_EQ(x->attributes().size(), kThousands);
    EXPECT_EQ(names, expected);
}
