// The loopback IM service as one of the three keepers a message crosses: what
// it hands to a client it keeps until that client's receipt (sent after the
// client's commit), hands over again at the next sign-in while none came, and
// lets go once one came; a message written again under the same id reaches
// the peer once; and a member speaks in a group under its own name only.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Paths.h"
#include "im/ImStore.h"
#include "im/support/ImTestSupport.h"

using namespace im;
using imtest::Client;
using imtest::FailingDisk;
using imtest::StanzaSpy;

namespace {

class ImLoopbackDelivery : public imtest::ImTest {
protected:
    std::string deliveryStatePath() const { return fnd::paths::join(fnd::paths::library(), "im-state/delivery.json"); }

    // Whether the service was written a message with this text by the user.
    bool serviceGot(const std::string& user, const std::string& text) {
        for (const auto& xml : service->receivedFrom(user))
            if (xml.find(ImStanza::escape(text, false)) != std::string::npos) return true;
        return false;
    }

    // A message as alice's client writes it, put on her stream as it is: no
    // store of hers is involved, so a disk that fails fails only the receiver.
    static ImStanza fromAliceTo(const std::string& to, const std::string& text, ImMessageType type) {
        auto m = ImMessage::create(to, {ImMessageBody::text(text)});
        m->setMessageType(type);
        m->setFrom("alice");
        auto stanza = ImCodec::messageStanza(imtest::testAddressing(), *m, ImCodec::payload(*m), imtest::testKey());
        EXPECT_TRUE(stanza);
        return stanza ? *stanza : ImStanza("message");
    }

    // How many messages with this text bob's store holds in the conversation, as a fresh look at its file finds them.
    static std::size_t storedByBob(const std::string& chatter, const std::string& text) {
        auto store = ImStore::open(fnd::paths::join(ImChatManager::storeFolder(imtest::kAppKey), "bob.sqlite"));
        if (!store) return 0;
        std::size_t n = 0;
        for (const auto& m : store->messagesBefore(chatter, 1LL << 62, 1000))
            if (!m->bodies().empty() && m->bodies()[0]->text() == text) ++n;
        return n;
    }
};

}  // namespace

// Each case hands bob's client a message it does not store: its commit fails
// on a full disk, or the client ends before its commit (and, last, the
// service itself ends and starts again from its state file). Bob signs in
// again with the disk back and gets it, stored once; once his receipt came,
// the service holds nothing more for him and a later sign-in brings nothing.
TEST_F(ImLoopbackDelivery, AMessageAClientDidNotStoreComesAgainAtItsNextSignInAndNotOnceStored) {
    struct Case {
        const char* what;
        bool bobOnline;      // handed over live, or from what waited while he was away
        bool tornDown;       // bob's client ends before it handles it, instead of a commit that fails
        bool serviceRestarts;
        ImMessageType type;
    };
    const Case cases[] = {
        {"handed over live, its commit refused", true, false, false, ImMessageType::Chat},
        {"a group's, handed over live, its commit refused", true, false, false, ImMessageType::GroupChat},
        {"kept while he was away, its commit refused", false, false, false, ImMessageType::Chat},
        {"handed over live, the client torn down first", true, true, false, ImMessageType::Chat},
        {"handed over live, the client and the service ended first", true, true, true, ImMessageType::Chat},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string said = "kept for bob " + std::to_string(n++);
        const std::string chatter = c.type == ImMessageType::GroupChat ? "g1" : "alice";
        service = std::make_shared<sandbox::ImLoopbackService>(imtest::testAddressing());
        fnd::files::remove(deliveryStatePath());
        ASSERT_FALSE(service->keepStateIn(deliveryStatePath()));
        for (const char* u : {"alice", "bob"}) service->addUser(u, std::string(u) + "-pw");
        service->createGroup("g1", "律师团", {"alice", "bob"});
        Client alice = makeClient(std::make_shared<sandbox::ImLoopbackTransport>(service));
        ASSERT_TRUE(dravo::test::signInLoopbackIm("alice", *alice.manager, "alice-pw"));
        std::shared_ptr<StanzaSpy> spy;
        Client bob = signedInWithSpy("bob", spy, service);
        if (!c.bobOnline) {
            bob->logoffWithUnbindDeviceToken(false, {});
            runUntilIdle();
        }

        if (c.tornDown) {
            alice->sendMessage(text(chatter == "alice" ? "bob" : "g1", said, c.type));
            // Until the service has handed it to bob's transport, which passes it on at its next turn.
            while (!serviceGot("alice", said) && fnd::VirtualTime::runOne(fnd::dispatch::mainQueue())) {
            }
            ASSERT_TRUE(serviceGot("alice", said));
            ASSERT_EQ(spy->carrying(said), 0u) << "bob's client has not seen it yet";
            bob = Client{};
            runUntilIdle();
            ASSERT_EQ(alice.delegate->sent.size(), 1u);
            EXPECT_FALSE(alice.delegate->sendErrors[0]) << "delivered, as alice is told";
        } else {
            // The service keeps it and saves that before the disk fills; bob's
            // client is handed it after.
            alice.transport->send(fromAliceTo(chatter == "alice" ? "bob" : "g1", said, c.type));
            while (!serviceGot("alice", said) && fnd::VirtualTime::runOne(fnd::dispatch::mainQueue())) {
            }
            ASSERT_TRUE(serviceGot("alice", said));
            bool active = false;
            {
                FailingDisk disk;
                active = disk.active();
                runUntilIdle();
                if (!c.bobOnline) {
                    bob = makeClient(std::make_shared<sandbox::ImLoopbackTransport>(service));
                    dravo::test::signInLoopbackIm("bob", *bob.manager, "bob-pw");
                }
            }
            ASSERT_TRUE(active) << "the disk did not fail: no test";
            ASSERT_EQ(storedByBob(chatter, said), 0u) << "bob's client could not store it";
            bob->logoffWithUnbindDeviceToken(false, {});
            runUntilIdle();
        }
        EXPECT_EQ(service->offlineCount("bob"), 1u) << "the service still holds it";

        auto on = service;
        if (c.serviceRestarts) {
            service.reset();
            on = std::make_shared<sandbox::ImLoopbackService>(imtest::testAddressing());
            ASSERT_TRUE(on->keepStateIn(deliveryStatePath()));
        }
        Client again = signedInWithSpy("bob", spy, on);
        runUntilIdle();
        EXPECT_EQ(storedByBob(chatter, said), 1u) << "handed over again at the next sign-in, and stored";
        ASSERT_EQ(again.delegate->offline.size(), 1u) << "as what came while he was away";
        EXPECT_EQ(again.delegate->offline[0].back()->bodies()[0]->text(), said);
        EXPECT_EQ(on->offlineCount("bob"), 0u) << "his receipt came: the service let go of it";

        again->logoffWithUnbindDeviceToken(false, {});
        runUntilIdle();
        Client later = signedInWithSpy("bob", spy, on);
        runUntilIdle();
        EXPECT_EQ(spy->carrying(said), 0u) << "not handed over again once stored";
        EXPECT_TRUE(later.delegate->offline.empty());
        EXPECT_EQ(storedByBob(chatter, said), 1u);
        if (!c.serviceRestarts) continue;
        auto third = std::make_shared<sandbox::ImLoopbackService>(imtest::testAddressing());
        ASSERT_TRUE(third->keepStateIn(deliveryStatePath()));
        EXPECT_EQ(third->offlineCount("bob"), 0u) << "nor by the service's next run";
    }
}

// Alice's confirmation is lost and her client writes the message again at
// 120 s under the same id: the service confirms it again with the server id
// it gave the first, and does not route the repeat, so bob is handed it once.
TEST_F(ImLoopbackDelivery, AMessageWrittenAgainUnderTheSameIdReachesThePeerOnce) {
    for (ImMessageType type : {ImMessageType::Chat, ImMessageType::GroupChat}) {
        const bool group = type == ImMessageType::GroupChat;
        SCOPED_TRACE(group ? "to a group" : "to a peer");
        const std::string said = group ? "to the group, twice written" : "to bob, twice written";
        service->createGroup("g1", "律师团", {"alice", "bob"});
        Client alice = signedIn("alice");
        std::shared_ptr<StanzaSpy> spy;
        Client bob = signedInWithSpy("bob", spy, service);
        service->setWithholdConfirmations(true);
        auto m = alice->sendMessage(text(group ? "g1" : "bob", said, type));
        runUntilIdle();
        service->setWithholdConfirmations(false);
        advance(120);
        runUntilIdle();

        std::size_t written = 0;
        for (const auto& xml : service->receivedFrom("alice"))
            written += xml.find(ImStanza::escape(said, false)) != std::string::npos;
        ASSERT_EQ(written, 2u) << "the client wrote it again";
        ASSERT_EQ(alice.delegate->sent.size(), 1u);
        EXPECT_FALSE(alice.delegate->sendErrors[0]) << "the repeat is confirmed";
        EXPECT_EQ(spy->carrying(said), 1u) << "bob was handed it once";
        ASSERT_EQ(bob.delegate->received.size(), 1u);
        EXPECT_EQ(bob.delegate->received[0]->messageId(), m->messageId()) << "under the id alice's copy has";
        alice->logoffWithUnbindDeviceToken(false, {});
        bob->logoffWithUnbindDeviceToken(false, {});
        runUntilIdle();
    }
}

// A message that was refused is not remembered: written again, it goes.
TEST_F(ImLoopbackDelivery, AMessageRefusedOnceGoesWhenWrittenAgain) {
    Client alice = signedIn("alice");
    Client bob = signedIn("bob");
    ImStanza stanza = fromAliceTo("bob", "refused once", ImMessageType::Chat);
    service->refuseNextMessage(500);
    alice.transport->send(stanza);
    runUntilIdle();
    EXPECT_TRUE(bob.delegate->received.empty());
    alice.transport->send(stanza);
    runUntilIdle();
    ASSERT_EQ(bob.delegate->received.size(), 1u);
    EXPECT_EQ(bob.delegate->received[0]->bodies()[0]->text(), "refused once");
}

// A member writes into the group addressed to the service account's
// nickname: the service names every member's message by the member's own
// account, whatever nickname the stanza asks for.
TEST_F(ImLoopbackDelivery, AMembersGroupMessageIsNamedByItsAccountWhateverNicknameItAsksFor) {
    service->addUser("service", "service-pw");
    service->createGroup("g1", "律师团", {"alice", "bob", "service"});
    Client alice = signedIn("alice");
    Client bob = signedIn("bob");
    auto m = ImMessage::create("g1", {ImMessageBody::text("合同已生成")});
    m->setMessageType(ImMessageType::GroupChat);
    m->setFrom("service");
    m->setExt(fnd::Dictionary{{"sendtype", fnd::Value("contract")}});
    auto stanza = ImCodec::messageStanza(imtest::testAddressing(), *m, ImCodec::payload(*m, "service"), imtest::testKey());
    ASSERT_TRUE(stanza);
    const std::pair<const char*, std::string> posings[] = {
        {"posing-1", ImCodec::memberAddress(imtest::testAddressing(), "g1", "service")},
        {"posing-2", ImCodec::groupAddress(imtest::testAddressing(), "g1")}};
    for (const auto& [id, to] : posings) {
        ImStanza posing = *stanza;
        posing.attr("to", to).attr("id", id).attr("from", ImCodec::memberAddress(imtest::testAddressing(), "g1", "service"));
        alice.transport->send(posing);
    }
    runUntilIdle();
    ASSERT_EQ(bob.delegate->received.size(), 2u);
    for (const auto& got : bob.delegate->received) EXPECT_EQ(got->groupSenderName(), "alice");
}
