// A message a server ends the stream over, and one it never confirms, against
// a Prosody of the test's own: the first fails at once and is not written
// again while the messages after it go, each once; the second is written three
// times at most, reconnects included. The session runs on the virtual clock,
// which does not move unless the test says so: "at once" is without it.
#include <gtest/gtest.h>

#include <string>

#include "im/support/ImXmppFixture.h"

using namespace im;
using namespace imxmpp;

namespace {

class ImXmppRejectedStanza : public ImXmpp {
protected:
    // A server that ends the stream of a client whose stanza is over 16 KiB.
    void startSmallServer(bool serviceModules) {
        auto c = serverConfig();
        c.serviceModules = serviceModules;
        c.stanzaSizeLimit = kSmallLimit;
        startServer(c);
    }
    static constexpr std::size_t kSmallLimit = 16 * 1024;
    // Twice the limit: Prosody weighs what it read between reads of up to 8 KiB.
    const std::string bigText = std::string(2 * kSmallLimit, 'x');

    static std::size_t failuresWith(const Client& c, long code) {
        std::size_t n = 0;
        for (const auto& e : c.delegate->sendErrors)
            if (e && e->code == code) ++n;
        return n;
    }
};

}  // namespace

// The service confirms what it read: the big message, written between two
// others in one burst, is the one it stopped at. It fails (1041) without a
// second connection's write of it; the messages around it reach bob once each
// and are confirmed.
TEST_F(ImXmppRejectedStanza, AMessageTheServiceEndsTheStreamOverFailsAtOnceAndTheOthersGoOnce) {
    startSmallServer(/*serviceModules=*/true);
    Client alice = signedIn("alice", /*throughRelay=*/true);
    Client bob = signedIn("bob");
    alice->sendMessage(text("bob", "before"));
    ASSERT_TRUE(waitFor([&] { return alice.delegate->sent.size() == 1; }));
    ASSERT_EQ(relay->connections(), 1);

    auto big = alice->sendMessage(text("bob", bigText));
    auto next = alice->sendMessage(text("bob", "next"));
    auto last = alice->sendMessage(text("bob", "last"));
    ASSERT_TRUE(waitFor([&] { return alice.delegate->sent.size() == 4; })) << alice.transport->describeAwaited();
    ASSERT_TRUE(waitFor([&] { return bob.spy->carrying("last") == 1 && bob.spy->carrying("next") == 1; }));

    ASSERT_TRUE(alice.delegate->sendErrors[1]);
    EXPECT_EQ(alice.delegate->sendErrors[1]->code, static_cast<long>(ImErrorCode::MessageRejected));
    EXPECT_EQ(alice.delegate->sent[1]->messageId(), big->messageId());
    EXPECT_EQ(big->deliveryState(), ImDeliveryState::Failed);
    EXPECT_EQ(next->deliveryState(), ImDeliveryState::Delivered);
    EXPECT_EQ(last->deliveryState(), ImDeliveryState::Delivered);
    EXPECT_EQ(failuresWith(alice, static_cast<long>(ImErrorCode::MessageRejected)), 1u);
    EXPECT_EQ(relay->connections(), 2) << "one stream ended over the big message, and one after it";
    EXPECT_EQ(bob.spy->carrying("before"), 1u);
    EXPECT_EQ(bob.spy->carrying(std::string(64, 'x')), 0u);

    // Nothing brings it back: neither the session's second attempt nor a new stream.
    advance(ImChatManager::kConfirmationWait);
    const int streams = relay->connections();
    relay->cut();
    ASSERT_TRUE(waitFor([&] { return relay->connections() > streams && alice->isConnected(); }));
    alice->sendMessage(text("bob", "after the cut"));
    ASSERT_TRUE(waitFor([&] { return bob.spy->carrying("after the cut") == 1; }));
    EXPECT_EQ(relay->connections(), streams + 1) << "the stream was not ended again";
    EXPECT_EQ(failuresWith(alice, static_cast<long>(ImErrorCode::MessageRejected)), 1u);
}

// A standard server confirms nothing: the stream ends as it reads the message,
// before the user wrote the next, so the one written last is the one.
TEST_F(ImXmppRejectedStanza, OnAStandardServerTheMessageWrittenLastBeforeTheStreamEndedFails) {
    startSmallServer(/*serviceModules=*/false);
    Client alice = signedIn("alice", /*throughRelay=*/true);
    Client bob = signedIn("bob");
    alice->sendMessage(text("bob", "before"));
    ASSERT_TRUE(waitFor([&] { return bob.spy->carrying("before") == 1; }));

    auto big = alice->sendMessage(text("bob", bigText));
    ASSERT_TRUE(waitFor([&] { return failuresWith(alice, static_cast<long>(ImErrorCode::MessageRejected)) == 1; }))
        << alice.transport->describeAwaited();
    EXPECT_EQ(alice.delegate->sent.back()->messageId(), big->messageId());
    ASSERT_TRUE(waitFor([&] { return alice->isConnected(); }));
    alice->sendMessage(text("bob", "after"));
    ASSERT_TRUE(waitFor([&] { return bob.spy->carrying("after") == 1; }));
    EXPECT_EQ(relay->connections(), 2);
    EXPECT_EQ(bob.spy->carrying("before"), 1u) << "the message before it was not blamed nor written again";
    EXPECT_EQ(bob.spy->carrying(std::string(64, 'x')), 0u);
}

// A standard server confirms nothing and bob's app never takes the message:
// each cut stream writes it again on the next, three writes in all; at the
// next reconnect it fails as unconfirmed (1004) at once, and neither that
// stream nor the session's second attempt writes it a fourth time.
TEST_F(ImXmppRejectedStanza, AMessageIsWrittenThreeTimesAtMostReconnectsIncluded) {
    auto c = serverConfig();
    c.serviceModules = false;
    startServer(c);
    Client alice = signedIn("alice", /*throughRelay=*/true);
    Client bob = signedIn("bob");
    bob.spy->deaf = true;
    auto m = alice->sendMessage(text("bob", "written thrice"));
    auto copies = [&] { return bob.spy->carrying("written thrice"); };
    ASSERT_TRUE(waitFor([&] { return copies() == 1; }));
    for (std::size_t write = 2; write <= 4; ++write) {
        const int streams = relay->connections();
        relay->cut();
        ASSERT_TRUE(waitFor([&] { return relay->connections() > streams && alice->isConnected(); }));
        if (write <= 3) {
            ASSERT_TRUE(waitFor([&] { return copies() == write; })) << "write " << write;
            EXPECT_TRUE(alice.delegate->sent.empty()) << "still awaiting its confirmation";
        }
    }
    ASSERT_TRUE(waitFor([&] { return alice.delegate->sent.size() == 1; })) << alice.transport->describeAwaited();
    ASSERT_TRUE(alice.delegate->sendErrors[0]);
    EXPECT_EQ(alice.delegate->sendErrors[0]->code, static_cast<long>(ImErrorCode::ServerTimeout));
    EXPECT_EQ(m->deliveryState(), ImDeliveryState::Failed);
    advance(ImChatManager::kConfirmationWait);
    alice->sendMessage(text("bob", "a later one"));
    ASSERT_TRUE(waitFor([&] { return bob.spy->carrying("a later one") == 1; }));
    EXPECT_EQ(copies(), 3u);
}
