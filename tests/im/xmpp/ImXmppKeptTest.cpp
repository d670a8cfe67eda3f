// The Prosody service module as one of the three keepers a message crosses:
// what it routes to a client it keeps until that client's receipt, and hands
// over again at the next sign-in while none came; and the rooms' module lets
// a user into a room only under the user's own account name.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/Paths.h"
#include "im/ImStore.h"
#include "im/support/ImXmppFixture.h"
#include "im/support/PlainXmppSession.h"

using namespace im;
using namespace imxmpp;

namespace {

// A plain client joins a room under a nickname of its choice, as any XMPP
// client can, unlike ours: the type of the room's answer to its presence for
// room/nick ("available" when the room took it), or nothing when none came.
std::optional<std::string> joinUnderNickname(imtest::PlainXmppSession& session, const std::string& room,
                                             const std::string& nick) {
    const std::string awaited = room + "/" + nick;
    const std::size_t before = session.seen().size();
    session.send("<presence to='" + ImStanza::escape(awaited, true) +
                 "'><x xmlns='http://jabber.org/protocol/muc'><history maxstanzas='0'/></x></presence>");
    auto lowered = [](std::string s) {
        for (auto& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return s;
    };
    // The room answers a refused join from the address it was asked, and a
    // taken one with the member's own presence there.
    std::optional<std::string> answer;
    imtest::PlainXmppSession::runUntil([&] {
        for (std::size_t i = before; i < session.seen().size() && !answer; ++i) {
            const auto& s = session.seen()[i];
            if (s.name == "presence" && lowered(s.from) == lowered(awaited))
                answer = s.type.empty() ? std::string("available") : s.type;
        }
        return answer.has_value();
    });
    return answer;
}

class ImXmppKept : public ImXmpp {
protected:
    // Waits until what `from` wrote so far (a receipt, say) reached the
    // server: a message written after it on the same stream reaches `to`.
    bool throughToServer(Client& from, Client& to, const std::string& toUser) {
        const std::string tag = "written after the rest " + std::to_string(++syncs_);
        from->sendMessage(text(toUser, tag));
        return waitFor([&] { return to.spy->carrying(tag) == 1; });
    }
    int syncs_ = 0;

    // How many messages with this text bob's store holds from alice, as a fresh look at its file finds them.
    static std::size_t storedByBob(const std::string& text) {
        auto store = ImStore::open(fnd::paths::join(ImChatManager::storeFolder(kAddressing.appKey), "bob.sqlite"));
        if (!store) return 0;
        std::size_t n = 0;
        for (const auto& m : store->messagesBefore("alice", 1LL << 62, 1000))
            if (!m->bodies().empty() && m->bodies()[0]->text() == text) ++n;
        return n;
    }
};

}  // namespace

// Bob's client is handed alice's message and does not store it: its commit
// fails on a full disk, or its stream is lost with the message on it. Bob
// signs in again (the second by itself, as the transport reconnects) and gets
// it, stored once; once his receipt came, a later sign-in brings nothing.
TEST_F(ImXmppKept, AMessageAClientDidNotStoreComesAgainAtItsNextSignInAndNotOnceStored) {
    for (bool streamLost : {false, true}) {
        SCOPED_TRACE(streamLost ? "the stream lost with it" : "its commit refused");
        const std::string said = streamLost ? "lost on the way" : "refused by the disk";
        Client alice = signedIn("alice");
        Client bob = signedIn("bob", /*throughRelay=*/streamLost);
        if (streamLost) {
            relay->onSwallow(waiter.hook());
            relay->muffle(true);
            alice->sendMessage(text("bob", said));
            ASSERT_TRUE(waitFor([&] {
                return relay->swallowed().find(said) != std::string::npos && !alice.delegate->sent.empty();
            }));
            EXPECT_FALSE(alice.delegate->sendErrors[0]) << "delivered, as alice is told";
            ASSERT_EQ(bob.spy->carrying(said), 0u);
            relay->cut();
            relay->muffle(false);
            ASSERT_TRUE(waitFor([&] { return storedByBob(said) == 1; })) << "handed over again on the new stream";
            ASSERT_TRUE(throughToServer(bob, alice, "alice")) << "bob's receipt reached the server";
        } else {
            // Written on alice's stream as her client writes it: no store of hers is involved.
            auto m = text("bob", said);
            m->setFrom("alice");
            auto stanza = ImCodec::messageStanza(kAddressing, *m, ImCodec::payload(*m), imtest::testKey());
            ASSERT_TRUE(stanza);
            bool active = false, handed = false;
            {
                imtest::FailingDisk disk;
                active = disk.active();
                alice.transport->send(*stanza);
                handed = waitFor([&] { return bob.spy->carrying(said) == 1; });
                runUntilIdle();
            }
            ASSERT_TRUE(active) << "the disk did not fail: no test";
            ASSERT_TRUE(handed);
            ASSERT_EQ(storedByBob(said), 0u) << "bob's client could not store it";
            bob->logoffWithUnbindDeviceToken(false, {});
            runUntilIdle();
            Client again = signedIn("bob");
            ASSERT_TRUE(waitFor([&] { return storedByBob(said) == 1; })) << "handed over again at the next sign-in";
            ASSERT_EQ(again.delegate->offline.size(), 1u);
            EXPECT_EQ(again.delegate->offline[0][0]->bodies()[0]->text(), said);
            ASSERT_TRUE(throughToServer(again, alice, "alice")) << "bob's receipt reached the server";
            again->logoffWithUnbindDeviceToken(false, {});
        }
        bob->logoffWithUnbindDeviceToken(false, {});
        runUntilIdle();

        // Stored and answered: the next sign-in brings nothing old, and a new message still flows.
        Client later = signedIn("bob");
        alice->sendMessage(text("bob", "marker"));
        ASSERT_TRUE(waitFor([&] { return later.spy->carrying("marker") == 1; }));
        runUntilIdle();
        EXPECT_EQ(later.spy->carrying(said), 0u) << "not handed over again once stored";
        EXPECT_EQ(storedByBob(said), 1u);
        later->logoffWithUnbindDeviceToken(false, {});
        alice->logoffWithUnbindDeviceToken(false, {});
        runUntilIdle();
    }
}

// A member of the consultation group joins it under the nickname of another
// account (the service's, whose contract notices the client honours, or the
// lawyer's), or changes to one once in: the room refuses it, and the
// member's own name (in any case) still gets in.
TEST_F(ImXmppKept, ARoomRefusesAJoinUnderAnotherAccountsName) {
    groupMembers = {"alice", "bob", "carol", "service"};
    xmpptest::ProsodyServer::Config config = serverConfig();
    config.users.emplace_back("service", "service-pw");
    startServer(config);

    const std::string room = ImCodec::groupAddress(kAddressing, "g1");
    struct Case {
        std::string nick;
        bool refused;
    };
    const Case cases[] = {{"service", true}, {"carol", true}, {"SERVICE", true}, {"bob_service", true},
                          {"bob", false}, {"Bob", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nick);
        imtest::PlainXmppSession bob;
        ASSERT_TRUE(bob.open(kAddressing, "bob", server->port(), "raw"));
        const auto answer = joinUnderNickname(bob, room, c.nick);
        ASSERT_TRUE(answer) << "the room answers";
        EXPECT_EQ(*answer == "error", c.refused) << *answer;
    }

    // In under the member's own name, then a change of nickname to the service's.
    imtest::PlainXmppSession bob;
    ASSERT_TRUE(bob.open(kAddressing, "bob", server->port(), "raw"));
    ASSERT_EQ(joinUnderNickname(bob, room, "bob").value_or(""), "available");
    EXPECT_EQ(joinUnderNickname(bob, room, "service").value_or(""), "error") << "the change is refused";
}
