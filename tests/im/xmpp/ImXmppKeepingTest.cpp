// What the service's Prosody module keeps, for whom, and how it tells a repeat:
// it keeps only for a session that declared it answers (the app's client),
// hands a session that does not (any other XMPP client, played here by a
// plain libstrophe session) each message once, refuses what it has no room
// to keep or remember, and remembers each client id with what it carried,
// across restarts of the server.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "im/support/ImXmppFixture.h"
#include "im/support/PlainXmppSession.h"

using namespace im;
using namespace imxmpp;

namespace {

using PlainSession = imtest::PlainXmppSession;

class ImXmppKeeping : public ImXmpp {
protected:
    std::unique_ptr<PlainSession> plain(const std::string& user, const std::string& resource = "plain",
                                        bool declares = false) {
        auto s = std::make_unique<PlainSession>();
        EXPECT_TRUE(s->open(kAddressing, user, server->port(), resource, declares)) << "sign-in of " << user;
        return s;
    }

    // Sends `marker` from `from` to `to` and waits until `to` has it: what the
    // server handed `to` before it is all there.
    static bool markerThrough(PlainSession& from, PlainSession& to, const std::string& toUser, const std::string& marker) {
        from.sendChat(toUser, "m-" + marker, marker);
        return to.runUntil([&] { return to.carrying(marker) == 1; });
    }

    // Runs `sql` on the server's database, beside the server: `bind` sets its
    // values, `row` takes each row it yields. Whether it ran to its end.
    bool onDatabase(const char* sql, const std::function<void(sqlite3_stmt*)>& bind = {},
                    const std::function<void(sqlite3_stmt*)>& row = {}) const {
        sqlite3* db = nullptr;
        sqlite3_stmt* q = nullptr;
        bool ok = sqlite3_open(server->databaseFile().c_str(), &db) == SQLITE_OK;
        if (ok) {
            sqlite3_busy_timeout(db, 10000);
            ok = sqlite3_prepare_v2(db, sql, -1, &q, nullptr) == SQLITE_OK;
        }
        if (ok) {
            if (bind) bind(q);
            int rc;
            while ((rc = sqlite3_step(q)) == SQLITE_ROW)
                if (row) row(q);
            ok = rc == SQLITE_DONE;
        }
        sqlite3_finalize(q);
        sqlite3_close(db);
        return ok;
    }
    static void bindText(sqlite3_stmt* q, int at, const std::string& text) {
        sqlite3_bind_text(q, at, text.c_str(), -1, SQLITE_TRANSIENT);
    }
    static std::string node(const std::string& user) { return kAddressing.appKey + "_" + user; }

    // Rows the module holds in the store `store` for `user`, read from the server's database.
    long rows(const std::string& store, const std::string& user) const {
        long n = -1;
        onDatabase(
            "SELECT COUNT(*) FROM prosodyarchive WHERE store=? AND user=?",
            [&](sqlite3_stmt* q) {
                bindText(q, 1, store);
                bindText(q, 2, node(user));
            },
            [&](sqlite3_stmt* q) { n = sqlite3_column_int64(q, 0); });
        return n;
    }
    long keptFor(const std::string& user) const { return rows("parle_kept", user); }
    // What is kept for `user`, each row's key and value, to say what stayed when a test fails.
    std::string keptRows(const std::string& user) const {
        std::string out;
        onDatabase(
            "SELECT key, value FROM prosodyarchive WHERE store='parle_kept' AND user=?",
            [&](sqlite3_stmt* q) { bindText(q, 1, node(user)); },
            [&](sqlite3_stmt* q) {
                for (int column : {0, 1}) {
                    const unsigned char* text = sqlite3_column_text(q, column);
                    out += std::string(text ? reinterpret_cast<const char*>(text) : "") + (column ? "\n" : " = ");
                }
            });
        return out;
    }

    // Writes a kept message for `user` into the server's database, as history
    // the service filed earlier for one of its groups.
    bool fileKept(const std::string& user, const std::string& conversation, const std::string& id,
                  const std::string& body) const {
        return onDatabase(
            "INSERT INTO prosodyarchive (host, user, store, \"when\", \"with\", key, type, value) "
            "VALUES (?, ?, 'parle_kept', ?, ?, ?, 'xml', ?)",
            [&](sqlite3_stmt* q) {
                bindText(q, 1, kAddressing.chatDomain);
                bindText(q, 2, node(user));
                sqlite3_bind_int64(q, 3, static_cast<sqlite3_int64>(std::time(nullptr)));
                bindText(q, 4, conversation);
                bindText(q, 5, conversation + " " + id);
                bindText(q, 6, "<message type='groupchat' from='" + conversation + "/lawyer' to='" +
                                   ImCodec::userAddress(kAddressing, user) + "' id='" + id + "'><body>" + body +
                                   "</body></message>");
            });
    }
};

}  // namespace

// Bob's client is not ours: it never declares and never answers. What alice
// says while he is online reaches him once and is not kept; what she says while
// he is away is kept, handed over once at his next sign-in and dropped: no
// later sign-in brings it again, and nothing stays kept for him.
TEST_F(ImXmppKeeping, ASessionThatNeverAnswersGetsEachMessageOnceAndNothingIsKeptForIt) {
    auto alice = plain("alice");
    auto bob = plain("bob");
    for (int i = 0; i < 5; ++i) alice->sendChat("bob", "live" + std::to_string(i), "live " + std::to_string(i));
    ASSERT_TRUE(markerThrough(*alice, *bob, "bob", "after the live ones"));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(bob->carrying("live " + std::to_string(i)), 1u);
    EXPECT_EQ(keptFor("bob"), 0) << "nothing is kept for a session that does not answer";
    bob->close();

    for (int i = 0; i < 5; ++i) alice->sendChat("bob", "away" + std::to_string(i), "away " + std::to_string(i));
    ASSERT_TRUE(alice->runUntil([&] { return alice->confirmed().size() == 11; }));
    EXPECT_EQ(keptFor("bob"), 5) << "kept while nobody of bob's is online";

    std::size_t handed = 0;
    for (int signIn = 0; signIn < 3; ++signIn) {
        SCOPED_TRACE("sign-in " + std::to_string(signIn + 1));
        auto again = plain("bob");
        ASSERT_TRUE(markerThrough(*alice, *again, "bob", "marker " + std::to_string(signIn)));
        for (int i = 0; i < 5; ++i) handed += again->carrying("away " + std::to_string(i));
        for (int i = 0; i < 5; ++i) EXPECT_EQ(again->carrying("live " + std::to_string(i)), 0u);
        EXPECT_EQ(keptFor("bob"), 0);
    }
    EXPECT_EQ(handed, 5u) << "each message handed over once, at the first sign-in";
    EXPECT_TRUE(alice->refused().empty());
}

// A session that declared it answers is kept for until it does: its sign-ins
// bring back what it has not answered, and its release lets go of one message
// of one conversation for good.
TEST_F(ImXmppKeeping, WhatAnAnsweringSessionReleasesIsNotOfferedAgain) {
    auto alice = plain("alice");
    Client bob = signedIn("bob");
    // Plain text from another client: bob's client cannot read it, and releases it.
    alice->sendChat("bob", "plain1", "plain text bob's client cannot read");
    ASSERT_TRUE(alice->runUntil([&] { return alice->confirmed().count("plain1") == 1; }));
    ASSERT_TRUE(waitFor([&] { return bob.spy->carrying("plain text bob's client cannot read") == 1; }));
    // Written after the release, on the same stream: once the service has
    // confirmed it, it has read the release. (Its database changing wakes
    // nobody, so a wait for the row to go would only look at the end.)
    auto after = bob->sendMessage(text("alice", "after the release"));
    ASSERT_TRUE(waitFor([&] { return after->deliveryState() == ImDeliveryState::Delivered; }));
    EXPECT_EQ(keptFor("bob"), 0) << "released; kept:\n" << keptRows("bob");
    bob->logoffWithUnbindDeviceToken(false, {});
    runUntilIdle();

    Client again = signedIn("bob");
    auto m = text("bob", "after the release");
    Client aliceApp = signedIn("alice");
    aliceApp->sendMessage(m);
    ASSERT_TRUE(waitFor([&] { return again.spy->carrying("after the release") == 1; }));
    runUntilIdle();
    EXPECT_EQ(again.spy->carrying("plain text bob's client cannot read"), 0u) << "not offered again once released";
}

// The bounds: with room for three kept messages for bob (or three remembered
// ids of alice's), the fourth is refused to alice at once, with
// resource-constraint from the service, and never confirmed nor routed.
TEST_F(ImXmppKeeping, AMessageThereIsNoRoomForIsRefusedAndNeverConfirmed) {
    struct Case {
        const char* bound;
        bool keptBound;
    };
    for (const Case& c : {Case{"kept messages", true}, Case{"remembered ids", false}}) {
        SCOPED_TRACE(c.bound);
        xmpptest::ProsodyServer::Config config = serverConfig();
        (c.keptBound ? config.keptMaxMessages : config.rememberedIdsMax) = 3;
        startServer(config);
        auto alice = plain("alice");
        for (int i = 0; i < 4; ++i) alice->sendChat("bob", "b" + std::to_string(i), "bounded " + std::to_string(i));
        ASSERT_TRUE(alice->runUntil([&] { return alice->confirmed().size() + alice->refused().size() == 4; }));
        EXPECT_EQ(alice->confirmed().size(), 3u);
        ASSERT_EQ(alice->refused().count("b3"), 1u);
        EXPECT_EQ(alice->refused()["b3"], "resource-constraint");
        EXPECT_EQ(alice->confirmed().count("b3"), 0u);

        auto bob = plain("bob");
        ASSERT_TRUE(markerThrough(*plain("carol"), *bob, "bob", "marker"));
        EXPECT_EQ(bob->carrying("bounded 2"), 1u);
        EXPECT_EQ(bob->carrying("bounded 3"), 0u) << "the refused message reached nobody";
    }
}

// The storage refuses what the service must remember of a message (a trigger
// stands for a full disk): the message is refused to alice, with
// resource-constraint, and never confirmed; sent again once the storage takes
// writes, it is confirmed.
TEST_F(ImXmppKeeping, AMessageWhoseIdTheStorageRefusesIsRefusedAndNeverConfirmed) {
    auto alice = plain("alice");
    auto bob = plain("bob");
    alice->sendChat("bob", "w0", "written");
    ASSERT_TRUE(alice->runUntil([&] { return alice->confirmed().count("w0") == 1; }));
    ASSERT_TRUE(onDatabase("CREATE TRIGGER refuse BEFORE INSERT ON parle_remembered_ids "
                        "BEGIN SELECT RAISE(FAIL, 'disk full'); END"));
    alice->sendChat("bob", "w1", "refused by the storage");
    ASSERT_TRUE(alice->runUntil([&] { return alice->refused().count("w1") == 1; }));
    EXPECT_EQ(alice->refused()["w1"], "resource-constraint");
    EXPECT_EQ(alice->confirmed().count("w1"), 0u);

    ASSERT_TRUE(onDatabase("DROP TRIGGER refuse"));
    alice->sendChat("bob", "w1", "refused by the storage");
    ASSERT_TRUE(alice->runUntil([&] { return alice->confirmed().count("w1") == 1; }));
    ASSERT_TRUE(markerThrough(*alice, *bob, "bob", "after the resend"));
    EXPECT_GE(bob->carrying("refused by the storage"), 1u) << "never lost";
}

// Alice's client sent a message, and the server was restarted before her
// client learned it was confirmed: her resend is known, confirmed with the same
// server id, and bob has it once.
TEST_F(ImXmppKeeping, AResendAfterTheServerRestartedIsARepeat) {
    std::string mid;
    {
        auto alice = plain("alice");
        auto bob = plain("bob");
        alice->sendChat("bob", "r1", "before the restart");
        ASSERT_TRUE(bob->runUntil([&] { return bob->carrying("before the restart") == 1; }));
        ASSERT_TRUE(alice->runUntil([&] { return alice->confirmed().count("r1") == 1; }));
        mid = alice->confirmed()["r1"];
    }
    ASSERT_TRUE(server->restart()) << server->failure();
    auto alice = plain("alice");
    auto bob = plain("bob");
    alice->sendChat("bob", "r1", "before the restart");
    ASSERT_TRUE(alice->runUntil([&] { return alice->confirmed().count("r1") == 1; }));
    EXPECT_EQ(alice->confirmed()["r1"], mid);
    ASSERT_TRUE(markerThrough(*alice, *bob, "bob", "after the resend"));
    EXPECT_EQ(bob->carrying("before the restart"), 0u) << "routed once, before the restart";
}

// A repeat is the same sender, id and content: another device of alice's
// whose clock gave the same id to another text is a new message, and a resend
// after hundreds of other messages is still known.
TEST_F(ImXmppKeeping, ARepeatIsToldByItsContent) {
    auto phone = plain("alice", "phone");
    auto desktop = plain("alice", "desktop");
    auto bob = plain("bob");
    phone->sendChat("bob", "18c2f", "from the phone");
    ASSERT_TRUE(phone->runUntil([&] { return phone->confirmed().count("18c2f") == 1; }));
    desktop->sendChat("bob", "18c2f", "from the desktop");
    ASSERT_TRUE(desktop->runUntil([&] { return desktop->confirmed().count("18c2f") == 1; }));
    EXPECT_NE(phone->confirmed()["18c2f"], desktop->confirmed()["18c2f"]) << "two messages, two server ids";
    ASSERT_TRUE(bob->runUntil([&] { return bob->carrying("from the desktop") == 1; }));
    EXPECT_EQ(bob->carrying("from the phone"), 1u);

    // 300 others, then the phone resends its first.
    for (int i = 0; i < 300; ++i) phone->sendChat("bob", "o" + std::to_string(i), "other " + std::to_string(i));
    ASSERT_TRUE(phone->runUntil([&] { return phone->confirmed().size() == 301; }));
    const std::string first = phone->confirmed()["18c2f"];
    phone->sendChat("bob", "18c2f", "from the phone");
    ASSERT_TRUE(phone->runUntil([&] { return phone->confirmations("18c2f") == 2; }));
    EXPECT_EQ(phone->confirmed()["18c2f"], first) << "confirmed again with the first server id";
    ASSERT_TRUE(markerThrough(*phone, *bob, "bob", "after the resend"));
    EXPECT_EQ(bob->carrying("from the phone"), 1u) << "a repeat is not routed again";
    EXPECT_EQ(bob->carrying("other 299"), 1u);
}

// On a storage other than SQLite the ids go to an archive store of the
// module's, a row at a time: a resend after a restart is known all the same,
// and another text under the same id is a message of its own.
TEST_F(ImXmppKeeping, OnAnotherStorageTheIdsAreRememberedAllTheSame) {
    auto config = serverConfig();
    config.storage = "internal";
    startServer(config);
    std::string mid;
    {
        auto alice = plain("alice");
        auto bob = plain("bob");
        alice->sendChat("bob", "r1", "before the restart");
        ASSERT_TRUE(alice->runUntil([&] { return alice->confirmed().count("r1") == 1; }));
        mid = alice->confirmed()["r1"];
        ASSERT_TRUE(bob->runUntil([&] { return bob->carrying("before the restart") == 1; }));
    }
    ASSERT_TRUE(server->restart()) << server->failure();
    auto alice = plain("alice");
    auto bob = plain("bob");
    alice->sendChat("bob", "r1", "before the restart");
    ASSERT_TRUE(alice->runUntil([&] { return alice->confirmations("r1") == 1; }));
    EXPECT_EQ(alice->confirmed()["r1"], mid) << "the resend is a repeat";
    alice->sendChat("bob", "r1", "another text");
    ASSERT_TRUE(alice->runUntil([&] { return alice->confirmations("r1") == 2; }));
    EXPECT_NE(alice->confirmed()["r1"], mid) << "another text, another server id";
    ASSERT_TRUE(bob->runUntil([&] { return bob->carrying("another text") == 1; }));
    EXPECT_EQ(bob->carrying("before the restart"), 0u) << "routed once, before the restart";
}

// Two groups' history holds a message under the same id for bob: his receipt
// to one group releases that group's alone.
TEST_F(ImXmppKeeping, AReceiptReleasesOnlyItsOwnConversationsMessage) {
    const std::string g1 = ImCodec::groupAddress(kAddressing, "g1"), g2 = ImCodec::groupAddress(kAddressing, "g2");
    ASSERT_TRUE(fileKept("bob", g1, "h1", "history of g1"));
    ASSERT_TRUE(fileKept("bob", g2, "h1", "history of g2"));
    auto bob = plain("bob", "plain", /*declares=*/true);
    ASSERT_TRUE(bob->runUntil([&] { return bob->messages().size() == 2; })) << "both handed over";
    bob->send("<message to='" + g1 + "/lawyer'><received xmlns='urn:xmpp:receipts' id='h1'/></message>");
    ASSERT_TRUE(markerThrough(*plain("alice"), *bob, "bob", "after the receipt"));
    EXPECT_EQ(keptFor("bob"), 2) << "g2's and the marker";
    bob->close();

    auto again = plain("bob", "plain", /*declares=*/true);
    ASSERT_TRUE(again->runUntil([&] { return again->carrying("after the receipt") == 1; }));
    EXPECT_EQ(again->carrying("history of g2"), 1u);
    EXPECT_EQ(again->carrying("history of g1"), 0u) << "released by the receipt to its group";
}
