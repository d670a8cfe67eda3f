// What the service's Prosody module keeps, for whom, and how it tells a repeat:
// it keeps only for a session that declared it answers (the app's client),
// hands a session that does not (any other XMPP client, played here by a
// plain libstrophe session) each message once, refuses what it has no room
// to keep or remember, and remembers each client id with what it carried,
// across restarts of the server.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <strophe.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "im/support/ImXmppFixture.h"

using namespace im;
using namespace imxmpp;

namespace {

// A plain XMPP session as any other client writes it: it says nothing of
// keeping unless told to, and never answers what it is handed.
class PlainSession {
public:
    struct Got {
        std::string id, from, type, body;
    };

    PlainSession() {
        xmpp_initialize();
        ctx_ = xmpp_ctx_new(nullptr, nullptr);
        conn_ = xmpp_conn_new(ctx_);
        live().push_back(this);
    }
    ~PlainSession() {
        close();
        live().erase(std::find(live().begin(), live().end(), this));
    }
    PlainSession(const PlainSession&) = delete;
    PlainSession& operator=(const PlainSession&) = delete;

    // Signs in as `user` on `resource`; `declares`: says it answers what it is handed.
    bool open(const std::string& user, unsigned short port, const std::string& resource, bool declares = false) {
        declares_ = declares;
        const std::string jid = ImCodec::userAddress(kAddressing, user) + "/" + resource;
        const std::string password = user + "-pw";
        xmpp_conn_set_flags(conn_, XMPP_CONN_FLAG_DISABLE_SM);
        xmpp_conn_set_jid(conn_, jid.c_str());
        xmpp_conn_set_pass(conn_, password.c_str());
        xmpp_handler_add(conn_, &PlainSession::onMessage, nullptr, "message", nullptr, this);
        xmpp_handler_add(conn_, &PlainSession::onIq, nullptr, "iq", nullptr, this);
        if (xmpp_connect_client(conn_, "127.0.0.1", port, &PlainSession::onConnection, this) != XMPP_EOK) return false;
        // Signed in once the initial presence was answered by the server's own
        // presence for this session (what was kept offline comes before it).
        return runUntil([this] { return (up_ && presenceBack_) || failed_; }) && up_;
    }
    void close() {
        if (!conn_) return;
        if (xmpp_conn_is_connected(conn_)) {
            xmpp_disconnect(conn_);
            for (int i = 0; i < 100 && !xmpp_conn_is_disconnected(conn_); ++i) xmpp_run_once(ctx_, 10);
        }
        xmpp_conn_release(conn_);
        xmpp_ctx_free(ctx_);
        conn_ = nullptr;
        ctx_ = nullptr;
    }

    void send(const std::string& xml) { xmpp_send_raw(conn_, xml.data(), xml.size()); }
    void sendChat(const std::string& toUser, const std::string& id, const std::string& body) {
        send("<message type='chat' to='" + ImStanza::escape(ImCodec::userAddress(kAddressing, toUser), true) + "' id='" +
             ImStanza::escape(id, true) + "'><body>" + ImStanza::escape(body, false) + "</body></message>");
    }

    // Runs the streams of every session open (each writes what it was given
    // only as its loop runs) until `done` holds, or a bounded number of rounds passed.
    static bool runUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 4000 && !done(); ++i)
            for (PlainSession* s : live())
                if (s->ctx_) xmpp_run_once(s->ctx_, 5);
        return done();
    }

    std::size_t carrying(const std::string& body) const {
        std::size_t n = 0;
        for (const auto& g : got)
            if (g.body == body) ++n;
        return n;
    }

    std::vector<Got> got;                              // messages with a body, not the service's
    std::map<std::string, std::string> confirmed;      // client id -> server id
    std::map<std::string, std::string> refused;        // client id -> condition
    std::map<std::string, int> confirmations;          // client id -> how often

private:
    static std::vector<PlainSession*>& live() {
        static std::vector<PlainSession*> sessions;
        return sessions;
    }
    static void onConnection(xmpp_conn_t*, xmpp_conn_event_t status, int, xmpp_stream_error_t*, void* userdata) {
        auto* self = static_cast<PlainSession*>(userdata);
        if (status != XMPP_CONN_CONNECT) {
            self->failed_ = true;
            return;
        }
        self->up_ = true;
        xmpp_handler_add(self->conn_, &PlainSession::onPresence, nullptr, "presence", nullptr, self);
        if (self->declares_)
            self->send("<iq type='set' id='keeping1' to='" + kAddressing.chatDomain +
                       "'><keeping xmlns='parle:x:keeping'/></iq>");
        self->send("<presence/>");
    }
    static int onIq(xmpp_conn_t*, xmpp_stanza_t* stanza, void* userdata) {
        auto* self = static_cast<PlainSession*>(userdata);
        const char* id = xmpp_stanza_get_id(stanza);
        const char* type = xmpp_stanza_get_type(stanza);
        if (id && std::string(id) == "keeping1") self->declaredAnswer_ = type ? type : "";
        return 1;
    }
    static int onPresence(xmpp_conn_t*, xmpp_stanza_t*, void* userdata) {
        static_cast<PlainSession*>(userdata)->presenceBack_ = true;
        return 1;
    }
    static int onMessage(xmpp_conn_t*, xmpp_stanza_t* stanza, void* userdata) {
        auto* self = static_cast<PlainSession*>(userdata);
        const char* idp = xmpp_stanza_get_id(stanza);
        const char* fromp = xmpp_stanza_get_from(stanza);
        const char* typep = xmpp_stanza_get_type(stanza);
        const std::string id = idp ? idp : "", from = fromp ? fromp : "", type = typep ? typep : "";
        if (from == kAddressing.chatDomain) {
            if (type == "error") {
                xmpp_stanza_t* error = xmpp_stanza_get_child_by_name(stanza, "error");
                xmpp_stanza_t* condition = error ? xmpp_stanza_get_children(error) : nullptr;
                const char* name = condition ? xmpp_stanza_get_name(condition) : nullptr;
                self->refused[id] = name ? name : "?";
            } else if (xmpp_stanza_t* r = xmpp_stanza_get_child_by_name_and_ns(stanza, "received", "urn:xmpp:receipts")) {
                const char* mid = xmpp_stanza_get_attribute(r, "mid");
                self->confirmed[id] = mid ? mid : "";
                ++self->confirmations[id];
            }
            return 1;
        }
        if (xmpp_stanza_t* body = xmpp_stanza_get_child_by_name(stanza, "body")) {
            char* text = xmpp_stanza_get_text(body);
            self->got.push_back({id, from, type, text ? text : ""});
            if (text) xmpp_free(self->ctx_, text);
        }
        return 1;
    }

    xmpp_ctx_t* ctx_ = nullptr;
    xmpp_conn_t* conn_ = nullptr;
    bool declares_ = false, up_ = false, failed_ = false, presenceBack_ = false;
    std::string declaredAnswer_;
};

class ImXmppKeeping : public ImXmpp {
protected:
    std::unique_ptr<PlainSession> plain(const std::string& user, const std::string& resource = "plain",
                                        bool declares = false) {
        auto s = std::make_unique<PlainSession>();
        EXPECT_TRUE(s->open(user, server->port(), resource, declares)) << "sign-in of " << user;
        return s;
    }

    // Sends `marker` from `from` to `to` and waits until `to` has it: what the
    // server handed `to` before it is all there.
    static bool markerThrough(PlainSession& from, PlainSession& to, const std::string& toUser, const std::string& marker) {
        from.sendChat(toUser, "m-" + marker, marker);
        return to.runUntil([&] { return to.carrying(marker) == 1; });
    }

    // Rows the module holds in the store `store` for `user`, read from the server's database.
    long rows(const std::string& store, const std::string& user) const {
        sqlite3* db = nullptr;
        long n = -1;
        if (sqlite3_open_v2(server->databaseFile().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* q = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM prosodyarchive WHERE store=? AND user=?", -1, &q, nullptr) ==
                SQLITE_OK) {
                const std::string node = kAddressing.appKey + "_" + user;
                sqlite3_bind_text(q, 1, store.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(q, 2, node.c_str(), -1, SQLITE_TRANSIENT);
                if (sqlite3_step(q) == SQLITE_ROW) n = sqlite3_column_int64(q, 0);
            }
            sqlite3_finalize(q);
        }
        sqlite3_close(db);
        return n;
    }
    long keptFor(const std::string& user) const { return rows("parle_kept", user); }

    // Writes a kept message for `user` into the server's database, as history
    // the service filed earlier for one of its groups.
    bool fileKept(const std::string& user, const std::string& conversation, const std::string& id,
                  const std::string& body) const {
        sqlite3* db = nullptr;
        bool ok = false;
        if (sqlite3_open(server->databaseFile().c_str(), &db) == SQLITE_OK) {
            sqlite3_busy_timeout(db, 10000);
            sqlite3_stmt* q = nullptr;
            const char* sql =
                "INSERT INTO prosodyarchive (host, user, store, \"when\", \"with\", key, type, value) "
                "VALUES (?, ?, 'parle_kept', ?, ?, ?, 'xml', ?)";
            if (sqlite3_prepare_v2(db, sql, -1, &q, nullptr) == SQLITE_OK) {
                const std::string node = kAddressing.appKey + "_" + user;
                const std::string to = ImCodec::userAddress(kAddressing, user);
                const std::string value = "<message type='groupchat' from='" + conversation + "/lawyer' to='" + to +
                                          "' id='" + id + "'><body>" + body + "</body></message>";
                const std::string key = conversation + " " + id;
                sqlite3_bind_text(q, 1, kAddressing.chatDomain.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(q, 2, node.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int64(q, 3, static_cast<sqlite3_int64>(std::time(nullptr)));
                sqlite3_bind_text(q, 4, conversation.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(q, 5, key.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(q, 6, value.c_str(), -1, SQLITE_TRANSIENT);
                ok = sqlite3_step(q) == SQLITE_DONE;
            }
            sqlite3_finalize(q);
        }
        sqlite3_close(db);
        return ok;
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
    ASSERT_TRUE(alice->runUntil([&] { return alice->confirmed.size() == 11; }));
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
    EXPECT_TRUE(alice->refused.empty());
}

// A session that declared it answers is kept for until it does: its sign-ins
// bring back what it has not answered, and its release lets go of one message
// of one conversation for good.
TEST_F(ImXmppKeeping, WhatAnAnsweringSessionReleasesIsNotOfferedAgain) {
    auto alice = plain("alice");
    Client bob = signedIn("bob");
    // Plain text from another client: bob's client cannot read it, and releases it.
    alice->sendChat("bob", "plain1", "plain text bob's client cannot read");
    ASSERT_TRUE(alice->runUntil([&] { return alice->confirmed.count("plain1") == 1; }));
    ASSERT_TRUE(waitFor([&] { return bob.spy->carrying("plain text bob's client cannot read") == 1; }));
    ASSERT_TRUE(waitFor([&] { return keptFor("bob") == 0; })) << "released";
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
        ASSERT_TRUE(alice->runUntil([&] { return alice->confirmed.size() + alice->refused.size() == 4; }));
        EXPECT_EQ(alice->confirmed.size(), 3u);
        ASSERT_EQ(alice->refused.count("b3"), 1u);
        EXPECT_EQ(alice->refused["b3"], "resource-constraint");
        EXPECT_EQ(alice->confirmed.count("b3"), 0u);

        auto bob = plain("bob");
        ASSERT_TRUE(markerThrough(*plain("carol"), *bob, "bob", "marker"));
        EXPECT_EQ(bob->carrying("bounded 2"), 1u);
        EXPECT_EQ(bob->carrying("bounded 3"), 0u) << "the refused message reached nobody";
    }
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
        ASSERT_TRUE(alice->runUntil([&] { return alice->confirmed.count("r1") == 1; }));
        mid = alice->confirmed["r1"];
    }
    ASSERT_TRUE(server->restart()) << server->failure();
    auto alice = plain("alice");
    auto bob = plain("bob");
    alice->sendChat("bob", "r1", "before the restart");
    ASSERT_TRUE(alice->runUntil([&] { return alice->confirmed.count("r1") == 1; }));
    EXPECT_EQ(alice->confirmed["r1"], mid);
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
    ASSERT_TRUE(phone->runUntil([&] { return phone->confirmed.count("18c2f") == 1; }));
    desktop->sendChat("bob", "18c2f", "from the desktop");
    ASSERT_TRUE(desktop->runUntil([&] { return desktop->confirmed.count("18c2f") == 1; }));
    EXPECT_NE(phone->confirmed["18c2f"], desktop->confirmed["18c2f"]) << "two messages, two server ids";
    ASSERT_TRUE(bob->runUntil([&] { return bob->carrying("from the desktop") == 1; }));
    EXPECT_EQ(bob->carrying("from the phone"), 1u);

    // 300 others, then the phone resends its first.
    for (int i = 0; i < 300; ++i) phone->sendChat("bob", "o" + std::to_string(i), "other " + std::to_string(i));
    ASSERT_TRUE(phone->runUntil([&] { return phone->confirmed.size() == 301; }));
    const std::string first = phone->confirmed["18c2f"];
    phone->sendChat("bob", "18c2f", "from the phone");
    ASSERT_TRUE(phone->runUntil([&] { return phone->confirmations["18c2f"] == 2; }));
    EXPECT_EQ(phone->confirmed["18c2f"], first) << "confirmed again with the first server id";
    ASSERT_TRUE(markerThrough(*phone, *bob, "bob", "after the resend"));
    EXPECT_EQ(bob->carrying("from the phone"), 1u) << "a repeat is not routed again";
    EXPECT_EQ(bob->carrying("other 299"), 1u);
}

// Two groups' history holds a message under the same id for bob: his receipt
// to one group releases that group's alone.
TEST_F(ImXmppKeeping, AReceiptReleasesOnlyItsOwnConversationsMessage) {
    const std::string g1 = ImCodec::groupAddress(kAddressing, "g1"), g2 = ImCodec::groupAddress(kAddressing, "g2");
    ASSERT_TRUE(fileKept("bob", g1, "h1", "history of g1"));
    ASSERT_TRUE(fileKept("bob", g2, "h1", "history of g2"));
    auto bob = plain("bob", "plain", /*declares=*/true);
    ASSERT_TRUE(bob->runUntil([&] { return bob->got.size() == 2; })) << "both handed over";
    bob->send("<message to='" + g1 + "/lawyer'><received xmlns='urn:xmpp:receipts' id='h1'/></message>");
    ASSERT_TRUE(markerThrough(*plain("alice"), *bob, "bob", "after the receipt"));
    EXPECT_EQ(keptFor("bob"), 2) << "g2's and the marker";
    bob->close();

    auto again = plain("bob", "plain", /*declares=*/true);
    ASSERT_TRUE(again->runUntil([&] { return again->carrying("after the receipt") == 1; }));
    EXPECT_EQ(again->carrying("history of g2"), 1u);
    EXPECT_EQ(again->carrying("history of g1"), 0u) << "released by the receipt to its group";
}
