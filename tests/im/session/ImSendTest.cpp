// The send life cycle on the virtual clock: confirmation, the 120 s waits and
// the one resend, the 60 s connection wait, not signed in, server refusals.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "foundation/Paths.h"
#include "im/ImCodec.h"
#include "im/support/ImTestSupport.h"

using namespace im;
using imtest::Client;

namespace {
// Adds nothing to imtest::ImTest; each test uses the clients, service and virtual clock reached
// through it.
class ImSend : public imtest::ImTest {};

// A connection that looks, as each message goes out, whether the message is
// in the store's file (where a crash would leave it), through a connection of
// its own.
struct DiskCheckingTransport : sandbox::ImLoopbackTransport {
    using sandbox::ImLoopbackTransport::ImLoopbackTransport;
    // Must be set before the first message goes out; onDisk opens it read-only, so an empty or
    // wrong path makes every message count as not on disk.
    std::string storePath;
    // Ids of outgoing message stanzas with a body, in send order; notOnDisk keeps those the file
    // did not hold at that moment.
    std::vector<std::string> sent, notOnDisk;

    // The check runs before the base transport gets the stanza, so it sees the file as it stood
    // when the message left; stanzas other than messages with a body element pass through
    // unrecorded.
    bool sendSerialized(const ImStanza& stanza, std::string xml) override {
        if (stanza.localName() == "message" && stanza.child("body")) {
            const std::string id = stanza.attrOr("id");
            sent.push_back(id);
            if (!onDisk(id)) notOnDisk.push_back(id);
        }
        // The base transport's result is returned unchanged, so the check never alters whether a
        // send succeeds.
        return sandbox::ImLoopbackTransport::sendSerialized(stanza, std::move(xml));
    }
    // Opens a connection of its own, so it sees only rows the client has already committed; a row
    // still inside the client's open transaction counts as absent.
    bool onDisk(const std::string& id) const {
        sqlite3* db = nullptr;
        bool found = false;
        if (sqlite3_open_v2(storePath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* q = nullptr;
            // If the table does not exist yet, the prepare fails and q stays null; the q check
            // below then yields not found, and finalizing a null statement does nothing.
            sqlite3_prepare_v2(db, "SELECT 1 FROM messages WHERE msg_id = ?", -1, &q, nullptr);
            sqlite3_bind_text(q, 1, id.c_str(), -1, SQLITE_TRANSIENT);
            found = q && sqlite3_step(q) == SQLITE_ROW;
            sqlite3_finalize(q);
        }
        // Outside the if because sqlite3_open_v2 can hand back a handle even when it fails;
        // closing a null handle does nothing.
        sqlite3_close(db);
        return found;
    }
};
}  // namespace

// Queues 25 sends with no run of the loop between them, so the whole burst is pending at once, and
// then checks through the transport that each message could be read from the store's file at the
// moment it left.
TEST_F(ImSend, EveryMessageOfABurstIsOnDiskBeforeItGoesOut) {
    // The burst is filed in one commit, never after its first message left.
    auto transport = std::make_shared<DiskCheckingTransport>(service);
    // The file the client writes for alice; if this path is not where the manager keeps that
    // user's messages, every lookup fails and every id lands in notOnDisk.
    transport->storePath = fnd::paths::join(ImChatManager::storeFolder(imtest::kAppKey), "alice.sqlite");
    Client alice = makeClient(transport);
    ASSERT_TRUE(dravo::test::signInLoopbackIm("alice", *alice.manager, "alice-pw"));
    constexpr int kBurst = 25;
    // No runUntilIdle inside the loop: all 25 are handed over before any can go out.
    for (int i = 0; i < kBurst; ++i) alice->sendMessage(text("bob", "burst " + std::to_string(i)));
    runUntilIdle();
    ASSERT_EQ(transport->sent.size(), static_cast<std::size_t>(kBurst));
    EXPECT_TRUE(transport->notOnDisk.empty()) << transport->notOnDisk.size() << " went out before they were stored";
    ASSERT_EQ(alice.delegate->sent.size(), static_cast<std::size_t>(kBurst));
    for (const auto& e : alice.delegate->sendErrors) EXPECT_FALSE(e);
}

TEST_F(ImSend, ConfirmationWithMidReplacesTheIdEverywhere) {
    Client alice = signedIn("alice");
    // Addressed to "Bob" so the assertion below can check that the receiver is lower-cased.
    auto m = alice->sendMessage(text("Bob", "hello"));
    std::string localId = m->messageId();
    EXPECT_EQ(m->deliveryState(), ImDeliveryState::Delivering);
    EXPECT_EQ(m->to(), "bob") << "lower-case receiver";
    EXPECT_EQ(m->from(), "alice");
    // Nothing has advanced the virtual clock yet, so the timestamp is the clock's starting value.
    EXPECT_EQ(m->timestamp(), 1'700'000'000'000LL);
    auto conversation = alice->conversationForChatter("bob", ImConversationType::Chat);
    ASSERT_TRUE(conversation->latestMessage()) << "stored before it goes out";
    EXPECT_EQ(conversation->latestMessage()->deliveryState(), ImDeliveryState::Delivering);

    runUntilIdle();
    ASSERT_EQ(alice.delegate->sent.size(), 1u);
    EXPECT_FALSE(alice.delegate->sendErrors[0]);
    EXPECT_EQ(m->deliveryState(), ImDeliveryState::Delivered);
    // The confirmation's id replaces the local one on the live message, and the stored row is
    // checked for it below; the loopback service's ids are 32 lower-case hex digits.
    EXPECT_NE(m->messageId(), localId);
    EXPECT_EQ(m->messageId().size(), 32u) << "128 random bits in hexadecimal: " << m->messageId();
    EXPECT_EQ(m->messageId().find_first_not_of("0123456789abcdef"), std::string::npos) << m->messageId();
    auto stored = conversation->latestMessage();
    EXPECT_EQ(stored->messageId(), m->messageId());
    EXPECT_EQ(stored->deliveryState(), ImDeliveryState::Delivered);
    // Exactly one row: taking the server id updated the stored row instead of adding a second one.
    EXPECT_EQ(conversation->loadNumbersOfMessages(10, 2'000'000'000'000LL).size(), 1u);
}

TEST_F(ImSend, ResendsOnceAt120SecondsAndFailsWith1004At240) {
    Client alice = signedIn("alice");
    service->setWithholdConfirmations(true);
    auto m = alice->sendMessage(text("bob", "anyone?"));
    std::string id = m->messageId();
    runUntilIdle();
    EXPECT_EQ(messagesSentBy("alice"), 1u);
    // Stepping 119.9 s and then 0.1 s pins the resend to the 120 s mark: a tick early, nothing has
    // gone out again.
    advance(119.9);
    EXPECT_EQ(messagesSentBy("alice"), 1u);
    EXPECT_TRUE(alice.delegate->sent.empty());
    advance(0.1);
    ASSERT_EQ(messagesSentBy("alice"), 2u) << "one resend after 120 s";
    std::vector<std::string> copies;
    for (const auto& xml : service->receivedFrom("alice"))
        if (xml.find("<body>") != std::string::npos) copies.push_back(xml);
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[1], copies[0]) << "the resend is the message as it was first written";
    // The second wait starts at the resend: 120 + 120 = 240 s after sending, the message fails
    // with 1004.
    advance(119.9);
    EXPECT_TRUE(alice.delegate->sent.empty());
    EXPECT_EQ(m->deliveryState(), ImDeliveryState::Delivering);
    advance(0.1);
    ASSERT_EQ(alice.delegate->sent.size(), 1u);
    ASSERT_TRUE(alice.delegate->sendErrors[0]);
    EXPECT_EQ(alice.delegate->sendErrors[0]->code, 1004);
    EXPECT_EQ(m->deliveryState(), ImDeliveryState::Failed);
    EXPECT_EQ(m->messageId(), id);
    EXPECT_EQ(alice->conversationForChatter("bob", ImConversationType::Chat)->latestMessage()->deliveryState(),
              ImDeliveryState::Failed);
    // Ten more minutes prove that a failed message is never sent again on its own.
    advance(600);
    EXPECT_EQ(messagesSentBy("alice"), 2u) << "no third copy";
}

TEST_F(ImSend, ALateConfirmationAfterTheResendStillCounts) {
    Client alice = signedIn("alice");
    service->setWithholdConfirmations(true);
    auto m = alice->sendMessage(text("bob", "x"));
    runUntilIdle();
    advance(120);
    service->setWithholdConfirmations(false);
    // Built by hand as the service would send it, from the service's domain and naming the local
    // id the client still holds; the client must still match it to the pending message after the
    // resend.
    service->inject("alice", ImCodec::serverConfirmation("me", m->messageId(), "srv-late").attr("from", "im.test").toXML());
    runUntilIdle();
    ASSERT_EQ(alice.delegate->sent.size(), 1u);
    EXPECT_FALSE(alice.delegate->sendErrors[0]);
    EXPECT_EQ(m->messageId(), "srv-late");
    advance(300);
    EXPECT_EQ(alice.delegate->sent.size(), 1u) << "no time-out after the confirmation";
}

TEST_F(ImSend, WithoutAConnectionFailsWith1003After60SecondsAndIsNeverSentLater) {
    Client alice = signedIn("alice");
    // The loop runs before the send so the client has seen the stream end and holds the message
    // instead of sending it.
    service->dropStream("alice");
    runUntilIdle();
    auto m = alice->sendMessage(text("bob", "offline"));
    runUntilIdle();
    advance(59.9);
    EXPECT_TRUE(alice.delegate->sent.empty());
    EXPECT_EQ(m->deliveryState(), ImDeliveryState::Delivering);
    advance(0.1);
    ASSERT_EQ(alice.delegate->sent.size(), 1u);
    EXPECT_EQ(alice.delegate->sendErrors[0]->code, 1003);
    EXPECT_EQ(m->deliveryState(), ImDeliveryState::Failed);

    // The stream comes back only after the failure, and nothing goes out, so a failed message is
    // not kept in the queue of held messages.
    service->restoreStream("alice");
    runUntilIdle();
    EXPECT_EQ(messagesSentBy("alice"), 0u) << "a failed message stays unsent";
}

TEST_F(ImSend, AHeldMessageGoesOutWhenTheStreamReturnsInTime) {
    Client alice = signedIn("alice");
    Client bob = signedIn("bob");
    service->dropStream("alice");
    runUntilIdle();
    auto m = alice->sendMessage(text("bob", "soon"));
    runUntilIdle();
    // Half of the 60 s connection wait; the stream returns before it runs out.
    advance(30);
    service->restoreStream("alice");
    runUntilIdle();
    ASSERT_EQ(alice.delegate->sent.size(), 1u);
    EXPECT_FALSE(alice.delegate->sendErrors[0]);
    ASSERT_EQ(bob.delegate->received.size(), 1u);
    EXPECT_EQ(bob.delegate->received[0]->bodies()[0]->text(), "soon");
    advance(300);
    EXPECT_EQ(alice.delegate->sent.size(), 1u);
}

TEST_F(ImSend, ASendDuringTheFirstSignInWaitsForIt) {
    Client bob = signedIn("bob");
    Client alice = makeClient();
    // No run of the loop between sign-in and send, so the message is written while the first
    // sign-in, and with it the store, is still pending.
    alice->loginWithUsername("alice", "alice-pw", {});
    auto m = alice->sendMessage(text("bob", "early"));
    runUntilIdle();
    ASSERT_EQ(alice.delegate->sent.size(), 1u);
    EXPECT_FALSE(alice.delegate->sendErrors[0]);
    ASSERT_EQ(bob.delegate->received.size(), 1u);
    auto stored = alice->conversationForChatter("bob", ImConversationType::Chat)->latestMessage();
    ASSERT_TRUE(stored) << "filed once the store opened";
    EXPECT_EQ(stored->messageId(), m->messageId());
    EXPECT_EQ(stored->deliveryState(), ImDeliveryState::Delivered);
}

TEST_F(ImSend, NotSignedInFailsWith1002) {
    Client alice = makeClient();
    auto m = alice->sendMessage(text("bob", "x"));
    runUntilIdle();
    ASSERT_EQ(alice.delegate->sent.size(), 1u);
    EXPECT_EQ(alice.delegate->sendErrors[0]->code, 1002);
    EXPECT_EQ(m->deliveryState(), ImDeliveryState::Failed);
    // The service got no stanza at all: the client fails the message itself, before sending
    // anything.
    EXPECT_TRUE(service->received().empty());
}

TEST_F(ImSend, ServerRefusalsMapToTheirCodes) {
    struct Case {
        long xmpp;
        std::string suffix;
        long code;
    };
    // Each case pairs a server error code and suffix with the client code it must produce; 406 and
    // 404 both give 1008, so a client code can stand for several server codes.
    const Case cases[] = {{408, "", 1015}, {406, "", 1008}, {404, "_2", 1008}, {500, "", 1016},
                          {506, "_1", 1017}, {409, "", 1040}};
    Client alice = signedIn("alice");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xmpp);
        service->refuseNextMessage(c.xmpp, c.suffix);
        // Cleared for each case, so index 0 is always this case's refusal.
        alice.delegate->refused.clear();
        auto m = alice->sendMessage(text("bob", "bad words"));
        runUntilIdle();
        ASSERT_EQ(alice.delegate->refused.size(), 1u);
        EXPECT_EQ(alice.delegate->refused[0].code, c.code);
        EXPECT_EQ(alice.delegate->refused[0].id, m->messageId());
        EXPECT_EQ(alice.delegate->refused[0].chatter, "bob");
        EXPECT_EQ(m->deliveryState(), ImDeliveryState::Failed);
        // 240 s covers both 120 s waits: a refused message must not also time out and be reported
        // a second time.
        advance(240);
        EXPECT_EQ(alice.delegate->refused.size(), 1u);
    }
    // No refusal ever reaches the sent callback.
    EXPECT_TRUE(alice.delegate->sent.empty()) << "refusals come only as refusals";
}

TEST_F(ImSend, RealServiceErrorsComeBack) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string to;
        long code;
    };
    const Case cases[] = {{"unknown user", [] {}, "nobody", 1008},
                          {"blocked by the peer", [this] { service->setBlocked("bob", {"alice"}); }, "bob", 1017}};
    Client alice = signedIn("alice");
    for (const auto& c : cases) {
        c.arrange();
        alice.delegate->refused.clear();
        alice->sendMessage(text(c.to, "x"));
        runUntilIdle();
        ASSERT_EQ(alice.delegate->refused.size(), 1u) << c.name;
        EXPECT_EQ(alice.delegate->refused[0].code, c.code) << c.name;
    }
}

TEST_F(ImSend, CommandsAndEmptyMessages) {
    Client alice = signedIn("alice");
    Client bob = signedIn("bob");
    alice->sendMessage(im::ImMessage::create("bob", {ImMessageBody::command("refresh")}));
    // An empty list of bodies; the client fails this message itself with 1014 but still stores it.
    auto empty = alice->sendMessage(im::ImMessage::create("bob", {}));
    runUntilIdle();
    auto stored = alice->conversationForChatter("bob", ImConversationType::Chat)->loadNumbersOfMessages(10, 2'000'000'000'000LL);
    ASSERT_EQ(stored.size(), 1u) << "command messages are not stored";
    EXPECT_EQ(stored[0]->messageId(), empty->messageId());
    ASSERT_EQ(bob.delegate->commands.size(), 1u);
    EXPECT_EQ(bob.delegate->commands[0]->bodies()[0]->action(), "refresh");
    EXPECT_TRUE(bob.delegate->received.empty());
    ASSERT_EQ(alice.delegate->sent.size(), 2u);
    EXPECT_EQ(empty->deliveryState(), ImDeliveryState::Failed);
    // The empty message fails locally before the command's confirmation comes back, so its error
    // is reported first.
    EXPECT_EQ(alice.delegate->sendErrors[0]->code, 1014);
}

TEST_F(ImSend, ResendOfAFailedMessageKeepsItsRow) {
    Client alice = signedIn("alice");
    // The default suffix; per the table above, a 500 refusal maps to 1016.
    service->refuseNextMessage(500);
    auto m = alice->sendMessage(text("bob", "again"));
    runUntilIdle();
    ASSERT_EQ(m->deliveryState(), ImDeliveryState::Failed);
    // Reuses the failed message's own object and id, so the stored row is updated, not duplicated.
    alice->resendMessage(m);
    runUntilIdle();
    EXPECT_EQ(m->deliveryState(), ImDeliveryState::Delivered);
    auto conversation = alice->conversationForChatter("bob", ImConversationType::Chat);
    auto all = conversation->loadNumbersOfMessages(10, 2'000'000'000'000LL);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->messageId(), m->messageId());
    EXPECT_EQ(all[0]->deliveryState(), ImDeliveryState::Delivered);
}

// The service closes the stream of a client that sends a stanza over its size
// limit: the client refuses such a message itself, and the stream stays up for
// the messages after it. Just under the limit, a message goes through.
TEST_F(ImSend, AMessageOverTheServicesStanzaLimitFailsAndTheStreamStaysUp) {
    Client alice = signedIn("alice");
    Client bob = signedIn("bob");
    // The body alone is kMaxStanzaBytes long, so with its XML around it the stanza exceeds the
    // limit.
    auto big = alice->sendMessage(text("bob", std::string(kMaxStanzaBytes, 'a')));
    // Half the limit leaves room for the XML around the body.
    auto fits = alice->sendMessage(text("bob", std::string(kMaxStanzaBytes / 2, 'b')));
    alice->sendMessage(text("bob", "after"));
    runUntilIdle();

    ASSERT_EQ(alice.delegate->sent.size(), 3u);
    ASSERT_TRUE(alice.delegate->sendErrors[0]);
    EXPECT_EQ(alice.delegate->sendErrors[0]->code, 1040);
    EXPECT_EQ(alice.delegate->sendErrors[0]->description, "the message is larger than the service carries");
    EXPECT_EQ(big->deliveryState(), ImDeliveryState::Failed);
    EXPECT_FALSE(alice.delegate->sendErrors[1]);
    EXPECT_FALSE(alice.delegate->sendErrors[2]);
    EXPECT_TRUE(alice->isConnected());
    ASSERT_EQ(bob.delegate->received.size(), 2u);
    EXPECT_EQ(bob.delegate->received[0]->messageId(), fits->messageId());
    EXPECT_EQ(bob.delegate->received[1]->bodies()[0]->text(), "after");
    // Kept in the conversation, failed, for the user to see.
    auto stored = alice->conversationForChatter("bob", ImConversationType::Chat)->loadNumbersOfMessages(10, 2'000'000'000'000LL);
    // The oversized message is at index 0: rows come back oldest first, and the failed one is
    // kept.
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0]->deliveryState(), ImDeliveryState::Failed);
    // Every stanza that reached the service is within the limit: the oversized message never left
    // the client.
    for (const auto& xml : service->received()) EXPECT_LE(xml.size(), kMaxStanzaBytes);
}

// What a client sends over the limit anyway closes its stream at the service,
// as Prosody does; the others stay up.
TEST_F(ImSend, TheLoopbackServiceClosesTheStreamOfAStanzaOverTheLimit) {
    Client alice = signedIn("alice");
    Client bob = signedIn("bob");
    // A message stanza of exactly `bytes` bytes of XML.
    auto stanzaOf = [](std::size_t bytes) {
        auto make = [](std::size_t body) {
            ImStanza s("message");
            s.attr("type", "chat").attr("to", ImCodec::userAddress(imtest::testAddressing(), "bob")).attr("id", "raw");
            s.add(ImStanza("body").text(std::string(body, 'x')));
            return s;
        };
        // Size of everything but the body: if a one-character body gives 101 bytes of XML, shell
        // is 100, and make(bytes − 100) is exactly bytes long, since each 'x' is one byte.
        const std::size_t shell = make(1).toXML().size() - 1;
        return make(bytes - shell);
    };
    // Exactly at the limit the stream stays up; one byte over, the service closes it.
    for (std::size_t size : {kMaxStanzaBytes, kMaxStanzaBytes + 1}) {
        const ImStanza s = stanzaOf(size);
        ASSERT_EQ(s.toXML().size(), size);
        // Sent through the transport directly, so the manager's own size check does not stop the
        // stanza.
        alice.transport->send(s);
        runUntilIdle();
        EXPECT_EQ(alice.transport->isStreamUp(), size <= kMaxStanzaBytes) << size;
    }
    // Only the stream of the client that sent too much is closed.
    EXPECT_TRUE(bob.transport->isStreamUp());
}
