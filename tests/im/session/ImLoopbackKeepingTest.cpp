// What the loopback IM service keeps for a user and for how long: only for a
// session that answers what it is handed, under the conversation and id an
// answer names, within its bounds; and how it tells a resend from another
// message under a used id (by its content, for a window of time, across a
// restart).
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Paths.h"
#include "im/support/ImTestSupport.h"

using namespace im;
using imtest::Client;
using imtest::StanzaSpy;

namespace {

// A session that is not this app: a transport and a spy, no chat manager, so
// nothing it is handed is stored, and it answers only what the test writes.
struct BareSession {
    std::shared_ptr<sandbox::ImLoopbackTransport> transport;
    std::shared_ptr<StanzaSpy> spy;

    // The server id the service confirmed the client id with, each time it did.
    std::vector<std::string> confirmations(const std::string& clientId) const {
        std::vector<std::string> mids;
        for (const auto& s : spy->messages)
            if (const ImStanza* r = s.child("received", kReceiptsNamespace); r && s.attrOr("id") == clientId)
                mids.push_back(r->attrOr("mid"));
        return mids;
    }
    std::size_t refusals(const std::string& clientId) const {
        std::size_t n = 0;
        for (const auto& s : spy->messages) n += s.attrOr("type") == "error" && s.attrOr("id") == clientId;
        return n;
    }
};

class ImLoopbackKeeping : public imtest::ImTest {
protected:
    std::string keepingStatePath() const { return fnd::paths::join(fnd::paths::library(), "im-state/keeping.json"); }

    BareSession bareSession(const std::string& user, bool answers, const std::string& resource = "phone",
                            std::shared_ptr<sandbox::ImLoopbackService> on = nullptr) {
        BareSession s{std::make_shared<sandbox::ImLoopbackTransport>(on ? on : service, resource),
                      std::make_shared<StanzaSpy>()};
        s.transport->setListener(s.spy);
        ImCredentials credentials;
        credentials.username = user;
        credentials.password = user + "-pw";
        credentials.answersStoredMessages = answers;
        bool signedIn = false;
        s.transport->signIn(credentials, [&](std::optional<std::string> token, std::optional<ImError> error) {
            signedIn = token && !error;
        });
        runUntilIdle();
        EXPECT_TRUE(signedIn) << "sign-in of " << user;
        return s;
    }

    // A message as the app's client writes it from `from`, under the client id `id`.
    static ImStanza written(const std::string& from, const std::string& to, const std::string& said,
                            ImMessageType type, const std::string& id) {
        auto m = ImMessage::create(to, {ImMessageBody::text(said)});
        m->setMessageType(type);
        m->setFrom(from);
        auto stanza = ImCodec::messageStanza(imtest::testAddressing(), *m, ImCodec::payload(*m), imtest::testKey());
        EXPECT_TRUE(stanza);
        return stanza ? stanza->attr("id", id) : ImStanza("message");
    }

    static std::size_t receivedWith(const Client& c, const std::string& said) {
        std::size_t n = 0;
        for (const auto& m : c.delegate->received) n += !m->bodies().empty() && m->bodies()[0]->text() == said;
        for (const auto& batch : c.delegate->offline)
            for (const auto& m : batch) n += !m->bodies().empty() && m->bodies()[0]->text() == said;
        return n;
    }
};

}  // namespace

// Bob's session is not this app's and never answers: what alice writes to
// him, live or while he is away, is handed to him once and not kept, so no
// later sign-in brings it again and the service holds nothing for him.
TEST_F(ImLoopbackKeeping, ASessionThatNeverAnswersGetsEachMessageOnceAndNothingIsKeptForIt) {
    service->createGroup("g1", "律师团", {"alice", "bob"});
    Client alice = signedIn("alice");
    BareSession bob = bareSession("bob", false);
    const std::vector<std::pair<std::string, ImMessageType>> live = {
        {"live one", ImMessageType::Chat}, {"live two", ImMessageType::Chat}, {"live in the group", ImMessageType::GroupChat}};
    for (const auto& [said, type] : live) alice->sendMessage(text(type == ImMessageType::Chat ? "bob" : "g1", said, type));
    runUntilIdle();
    for (const auto& [said, type] : live) EXPECT_EQ(bob.spy->carrying(said), 1u) << said;
    EXPECT_EQ(service->offlineCount("bob"), 0u) << "nothing kept for a session that will not answer";

    bob.transport->signOut();
    runUntilIdle();
    alice->sendMessage(text("bob", "while away"));
    alice->sendMessage(text("g1", "while away, in the group", ImMessageType::GroupChat));
    runUntilIdle();
    EXPECT_EQ(service->offlineCount("bob"), 2u) << "kept while he is away";

    for (int signIn = 0; signIn < 2; ++signIn) {
        SCOPED_TRACE(signIn == 0 ? "the next sign-in" : "the one after");
        BareSession again = bareSession("bob", false);
        const std::size_t expected = signIn == 0 ? 1u : 0u;
        EXPECT_EQ(again.spy->carrying("while away"), 2 * expected) << "what waited, once";
        for (const auto& [said, type] : live) EXPECT_EQ(again.spy->carrying(said), 0u) << said;
        EXPECT_EQ(service->offlineCount("bob"), 0u);
        again.transport->signOut();
        runUntilIdle();
    }
}

// Carol writes to bob from a client that is not this app, in plain text: his
// client cannot read it and releases it, and the service lets go of it and
// hands it over no more; the release goes to nobody.
TEST_F(ImLoopbackKeeping, AMessageTheAppsClientReleasesIsNotOfferedAgain) {
    BareSession carol = bareSession("carol", false);
    std::shared_ptr<StanzaSpy> spy;
    Client bob = signedInWithSpy("bob", spy);
    carol.transport->send(ImStanza("message")
                              .attr("type", "chat")
                              .attr("id", "plain-1")
                              .attr("to", ImCodec::userAddress(imtest::testAddressing(), "bob"))
                              .add(ImStanza("body").text("plain words from another app")));
    runUntilIdle();
    ASSERT_EQ(spy->carrying("plain words from another app"), 1u);
    bool released = false;
    for (const auto& xml : service->receivedFrom("bob")) released = released || xml.find(kKeepingNamespace) != std::string::npos;
    ASSERT_TRUE(released) << "bob's client released it";
    EXPECT_EQ(service->offlineCount("bob"), 0u) << "the service let go of it";
    for (const auto& s : carol.spy->messages) EXPECT_FALSE(s.child("release", kKeepingNamespace)) << s.toXML();

    bob->logoffWithUnbindDeviceToken(false, {});
    runUntilIdle();
    std::shared_ptr<StanzaSpy> laterSpy;
    Client later = signedInWithSpy("bob", laterSpy);
    EXPECT_EQ(laterSpy->carrying("plain words from another app"), 0u) << "not handed over again";
}

// Alice's phone and her tablet count their ids alike (the send time): the
// two messages under one id with other words are two messages, both routed
// and each confirmed under its own server id; the phone's own resend is
// still known.
TEST_F(ImLoopbackKeeping, TwoClientsOfOneUserUnderOneIdWithOtherContentBothReachThePeer) {
    BareSession phone = bareSession("alice", false, "phone");
    BareSession tablet = bareSession("alice", false, "tablet");
    Client bob = signedIn("bob");
    const std::string id = "18c2f3a4b5d";
    const ImStanza fromPhone = written("alice", "bob", "from the phone", ImMessageType::Chat, id);
    phone.transport->send(fromPhone);
    runUntilIdle();
    tablet.transport->send(written("alice", "bob", "from the tablet", ImMessageType::Chat, id));
    runUntilIdle();
    phone.transport->send(fromPhone);  // its confirmation lost, the phone writes it again
    runUntilIdle();

    EXPECT_EQ(receivedWith(bob, "from the phone"), 1u);
    EXPECT_EQ(receivedWith(bob, "from the tablet"), 1u) << "not taken for the phone's message";
    const auto phoneIds = phone.confirmations(id);
    const auto tabletIds = tablet.confirmations(id);
    ASSERT_EQ(phoneIds.size(), 2u);
    ASSERT_EQ(tabletIds.size(), 1u);
    EXPECT_EQ(phoneIds[0], phoneIds[1]) << "the phone's resend, under its first server id";
    EXPECT_NE(phoneIds[0], tabletIds[0]) << "each message its own server id";
}

// Alice's confirmation is lost while 300 other messages of hers go; her
// client writes the first again: the service still knows it, and after a
// restart from its state file too.
TEST_F(ImLoopbackKeeping, AResendAfterThreeHundredOtherMessagesIsStillKnownAlsoAfterARestart) {
    ASSERT_FALSE(service->keepStateIn(keepingStatePath()));
    BareSession alice = bareSession("alice", false);
    Client bob = signedIn("bob");
    const ImStanza first = written("alice", "bob", "the first", ImMessageType::Chat, "c-first");
    alice.transport->send(first);
    for (int i = 0; i < 300; ++i)
        alice.transport->send(written("alice", "bob", "other " + std::to_string(i), ImMessageType::Chat,
                                      "c-" + std::to_string(i)));
    runUntilIdle();
    advance(120);
    alice.transport->send(first);
    runUntilIdle();
    auto mids = alice.confirmations("c-first");
    ASSERT_EQ(mids.size(), 2u);
    EXPECT_EQ(mids[0], mids[1]);
    EXPECT_EQ(receivedWith(bob, "the first"), 1u) << "bob got it once";

    bob->logoffWithUnbindDeviceToken(false, {});
    runUntilIdle();
    auto restarted = std::make_shared<sandbox::ImLoopbackService>(imtest::testAddressing());
    ASSERT_TRUE(restarted->keepStateIn(keepingStatePath()));
    service = restarted;
    BareSession aliceAgain = bareSession("alice", false, "phone", restarted);
    Client bobAgain = makeClient(std::make_shared<sandbox::ImLoopbackTransport>(restarted));
    ASSERT_TRUE(dravo::test::signInLoopbackIm("bob", *bobAgain.manager, "bob-pw"));
    aliceAgain.transport->send(first);
    runUntilIdle();
    ASSERT_EQ(aliceAgain.confirmations("c-first"), std::vector<std::string>{mids[0]}) << "known after the restart";
    EXPECT_EQ(receivedWith(bobAgain, "the first"), 0u) << "not routed again";
}

// Two groups' messages under one id, kept for bob's answering session: his
// receipt to one group lets go of that group's alone, and the other's comes
// again at his next sign-in.
TEST_F(ImLoopbackKeeping, AReceiptReleasesOnlyItsOwnConversationsMessage) {
    service->createGroup("g1", "一", {"alice", "bob"});
    service->createGroup("g2", "二", {"alice", "bob"});
    BareSession bob = bareSession("bob", true);
    for (const char* group : {"g1", "g2"})
        ASSERT_TRUE(service->postToGroup(group, "alice",
                                         written("alice", group, std::string("said in ") + group,
                                                 ImMessageType::GroupChat, "same-id"),
                                         1'600'000'000'000LL));
    runUntilIdle();
    ASSERT_EQ(bob.spy->carrying("said in g1"), 1u);
    ASSERT_EQ(bob.spy->carrying("said in g2"), 1u);
    EXPECT_EQ(service->offlineCount("bob"), 2u) << "kept until his session answers";
    bob.transport->send(ImStanza("message")
                            .attr("to", ImCodec::memberAddress(imtest::testAddressing(), "g1", "alice"))
                            .add(ImStanza("received").attr("xmlns", kReceiptsNamespace).attr("id", "same-id")));
    runUntilIdle();
    EXPECT_EQ(service->offlineCount("bob"), 1u) << "g1's let go of, g2's kept";
    bob.transport->signOut();
    runUntilIdle();
    BareSession again = bareSession("bob", true);
    EXPECT_EQ(again.spy->carrying("said in g1"), 0u);
    EXPECT_EQ(again.spy->carrying("said in g2"), 1u);
}

// Bob is away and the service keeps two messages for him at most, and none
// older than a minute: the third is refused to alice at once (her text shows
// failed) and never reaches him; one kept past its age is dropped.
TEST_F(ImLoopbackKeeping, ABoundReachedRefusesTheSenderAtOnce) {
    service->setKeptCount(2);
    service->setKeptAge(60);
    Client alice = signedIn("alice");
    std::vector<std::shared_ptr<ImMessage>> sent;
    for (const char* said : {"kept one", "kept two", "one too many"}) sent.push_back(alice->sendMessage(text("bob", said)));
    runUntilIdle();
    EXPECT_EQ(sent[0]->deliveryState(), ImDeliveryState::Delivered);
    EXPECT_EQ(sent[1]->deliveryState(), ImDeliveryState::Delivered);
    EXPECT_EQ(sent[2]->deliveryState(), ImDeliveryState::Failed) << "refused at once";
    ASSERT_EQ(alice.delegate->refused.size(), 1u);
    EXPECT_EQ(alice.delegate->refused[0].id, sent[2]->messageId());
    EXPECT_EQ(service->offlineCount("bob"), 2u);
    {
        Client bob = signedIn("bob");
        EXPECT_EQ(receivedWith(bob, "kept one") + receivedWith(bob, "kept two"), 2u);
        EXPECT_EQ(receivedWith(bob, "one too many"), 0u);
        bob->logoffWithUnbindDeviceToken(false, {});
        runUntilIdle();
    }
    alice->sendMessage(text("bob", "kept too long"));
    runUntilIdle();
    EXPECT_EQ(service->offlineCount("bob"), 1u);
    advance(120);
    Client bob = signedIn("bob");
    EXPECT_EQ(receivedWith(bob, "kept too long"), 0u) << "dropped past its age";
    EXPECT_EQ(service->offlineCount("bob"), 0u);
}
