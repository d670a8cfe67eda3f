// The local store: history pages, unread counts, removal, ext and id updates,
// values that look like SQL, use from two threads at once, writes held for one
// commit, and stores made by earlier versions.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <functional>
#include <thread>

#include "foundation/Paths.h"
#include "im/ImCodec.h"
#include "im/ImStore.h"
#include "support/Harness.h"

using namespace im;

namespace {

class ImStoreTest : public dravo::test::PlatformTest {
protected:
    void SetUp() override {
        store = ImStore::open(fnd::paths::join(fnd::paths::library(), "store.sqlite"));
        ASSERT_TRUE(store);
    }

    std::shared_ptr<ImMessage> add(const std::string& chatter, const std::string& id, long long ts, bool read = false,
                                   const std::string& text = "x") {
        ImMessage::Record r;
        r.messageId = id;
        r.from = chatter;
        r.to = "me";
        r.conversationChatter = chatter;
        r.timestamp = ts;
        r.isRead = read;
        r.deliveryState = ImDeliveryState::Delivered;
        auto m = std::make_shared<ImMessage>(r, ImMessage::Bodies{ImMessageBody::text(text)});
        store->ensureConversation(chatter, ImConversationType::Chat);
        EXPECT_TRUE(store->insertMessage(*m));
        return m;
    }

    static std::vector<std::string> ids(const std::vector<std::shared_ptr<ImMessage>>& ms) {
        std::vector<std::string> out;
        for (auto& m : ms) out.push_back(m->messageId());
        return out;
    }

    std::shared_ptr<ImStore> store;
};

}  // namespace

TEST_F(ImStoreTest, HistoryPagesAreOldestFirstAndStrictlyOlder) {
    add("bob", "a", 100);
    add("bob", "b", 200);
    add("bob", "c", 200);
    add("bob", "d", 300);
    add("carol", "z", 150);
    struct Case {
        long long before;
        long count;
        std::vector<std::string> expected;
    };
    for (const auto& c : {Case{1000, 10, {"a", "b", "c", "d"}}, Case{1000, 2, {"c", "d"}}, Case{300, 2, {"b", "c"}},
                          Case{200, 5, {"a"}}, Case{100, 5, {}}, Case{1000, 0, {}}})
        EXPECT_EQ(ids(store->messagesBefore("bob", c.before, c.count)), c.expected) << c.before << "/" << c.count;
    EXPECT_EQ(store->latestMessage("bob")->messageId(), "d");
    EXPECT_FALSE(store->latestMessage("nobody"));
}

TEST_F(ImStoreTest, KeepsEveryFieldOfAMessage) {
    ImMessageBody::Fields f;
    f.type = ImMessageBodyType::Image;
    f.localPath = "/l";
    f.remotePath = "http://r";
    f.secret = "s";
    f.size = {640, 480};
    f.thumbnailSize = {120, 90};
    f.thumbnailState = ImAttachmentState::Failed;
    f.attachmentState = ImAttachmentState::NotStarted;
    ImMessage::Record r;
    r.messageId = "m";
    r.from = "g1";
    r.to = "me";
    r.conversationChatter = "g1";
    r.messageType = ImMessageType::GroupChat;
    r.timestamp = 42;
    r.groupSenderName = "bob";
    r.isReadAcked = true;
    r.ext = fnd::Dictionary{{"PLNICK", "Bob"}, {"isPlayed", true}};
    store->ensureConversation("g1", ImConversationType::GroupChat);
    ASSERT_TRUE(store->insertMessage(ImMessage(r, {std::make_shared<ImMessageBody>(f)})));
    auto back = store->messageById("g1", "m");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->messageType(), ImMessageType::GroupChat);
    EXPECT_EQ(back->groupSenderName(), "bob");
    EXPECT_TRUE(back->isReadAcked());
    EXPECT_EQ(back->ext(), r.ext);
    auto b = back->bodies().at(0)->fields();
    EXPECT_EQ(b.type, ImMessageBodyType::Image);
    EXPECT_EQ(b.remotePath, "http://r");
    EXPECT_EQ(b.size, (ImSize{640, 480}));
    EXPECT_EQ(b.thumbnailState, ImAttachmentState::Failed);
    EXPECT_EQ(b.attachmentState, ImAttachmentState::NotStarted);
    EXPECT_EQ(store->conversation("g1")->type, ImConversationType::GroupChat);
}

TEST_F(ImStoreTest, CountsAndMarksUnread) {
    add("bob", "a", 1);
    add("bob", "b", 2);
    add("bob", "c", 3, true);
    add("carol", "d", 4);
    EXPECT_EQ(store->unreadCount("bob"), 2);
    EXPECT_EQ(store->totalUnreadCount(), 3);
    EXPECT_TRUE(store->markRead("bob", "a"));
    EXPECT_FALSE(store->markRead("carol", "b")) << "an id of another conversation";
    EXPECT_EQ(store->unreadCount("bob"), 1);
    EXPECT_TRUE(store->markAllRead("bob"));
    EXPECT_EQ(store->unreadCount("bob"), 0);
    EXPECT_EQ(store->totalUnreadCount(), 1);
}

TEST_F(ImStoreTest, RemovesMessagesAndConversations) {
    add("bob", "a", 1);
    add("bob", "b", 2);
    add("carol", "c", 3);
    EXPECT_TRUE(store->removeMessage("bob", "a"));
    EXPECT_FALSE(store->removeMessage("bob", "a"));
    EXPECT_EQ(ids(store->messagesBefore("bob", 10, 10)), (std::vector<std::string>{"b"}));

    EXPECT_TRUE(store->removeConversation("bob", false));
    EXPECT_FALSE(store->conversation("bob"));
    EXPECT_EQ(store->messageCount("bob"), 1) << "messages stay unless asked";
    EXPECT_TRUE(store->removeConversation("carol", true));
    EXPECT_EQ(store->messageCount("carol"), 0);
    EXPECT_EQ(store->conversations().size(), 0u);

    add("bob", "x", 5);
    EXPECT_TRUE(store->removeAllMessages("bob"));
    EXPECT_EQ(store->messageCount("bob"), 0);
}

TEST_F(ImStoreTest, SavesExtAndReplacesIds) {
    auto m = add("bob", "local-1", 1);
    m->setExt(fnd::Dictionary{{"isPlayed", true}});
    EXPECT_TRUE(store->updateExt("bob", "local-1", m->ext()));
    EXPECT_TRUE(store->replaceMessageId("bob", "local-1", "srv-9"));
    EXPECT_FALSE(store->messageById("bob", "local-1"));
    auto back = store->messageById("bob", "srv-9");
    ASSERT_TRUE(back);
    EXPECT_TRUE(fnd::Value(*back->ext())["isPlayed"].boolValue());
    EXPECT_TRUE(store->setConversationExt("bob", fnd::Dictionary{{"groupSubject", "律师团"}}));
    EXPECT_EQ(fnd::Value(*store->conversation("bob")->ext)["groupSubject"].stringValue(), "律师团");
}

TEST_F(ImStoreTest, TreatsSqlLookingValuesAsPlainText) {
    std::string chatter = "o'neil\"; DROP TABLE messages; --";
    add(chatter, "id' OR '1'='1", 1, false, "'); DELETE FROM conversations; --");
    add("bob", "b", 2);
    EXPECT_EQ(store->messageCount(chatter), 1);
    EXPECT_EQ(store->messageCount("bob"), 1);
    EXPECT_EQ(store->conversations().size(), 2u);
    EXPECT_FALSE(store->removeMessage("bob", "id' OR '1'='1"));
    EXPECT_EQ(store->messagesBefore(chatter, 10, 1).at(0)->bodies()[0]->text(), "'); DELETE FROM conversations; --");
}

TEST_F(ImStoreTest, ServesTwoThreadsAtOnce) {
    // The conversation screen reads on its serial queue while the client
    // stores on the main thread.
    constexpr int kEach = 300;
    std::thread writer([&] {
        for (int i = 0; i < kEach; ++i) add("bob", "w" + std::to_string(i), i);
    });
    for (int i = 0; i < kEach; ++i) {
        add("carol", "m" + std::to_string(i), i);
        auto page = store->messagesBefore("bob", 1'000'000, 20);
        for (std::size_t k = 1; k < page.size(); ++k) ASSERT_LT(page[k - 1]->timestamp(), page[k]->timestamp());
    }
    writer.join();
    EXPECT_EQ(store->messageCount("bob"), kEach);
    EXPECT_EQ(store->messageCount("carol"), kEach);
    EXPECT_EQ(store->totalUnreadCount(), 2 * kEach);
}

namespace {

// Runs SQL on a store file from outside the store; the rows of the first
// column of what it returns, as text.
std::vector<std::string> sql(const std::string& path, const std::string& text) {
    std::vector<std::string> out;
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    const char* tail = text.c_str();
    while (tail && *tail) {
        EXPECT_EQ(sqlite3_prepare_v2(db, tail, -1, &s, &tail), SQLITE_OK) << sqlite3_errmsg(db);
        if (!s) break;
        int step;
        while ((step = sqlite3_step(s)) == SQLITE_ROW) {
            const int col = sqlite3_column_count(s) > 3 ? 3 : 0;  // a query plan's detail is its fourth column
            auto p = sqlite3_column_text(s, col);
            out.push_back(p ? reinterpret_cast<const char*>(p) : "");
        }
        EXPECT_EQ(step, SQLITE_DONE) << sqlite3_errmsg(db);
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return out;
}

std::string planOfIdInConversation(const std::string& path) {
    auto plan = sql(path, "EXPLAIN QUERY PLAN SELECT 1 FROM messages WHERE msg_id = 'x' AND chatter = 'bob' LIMIT 1");
    return plan.empty() ? std::string() : plan[0];
}

}  // namespace

TEST_F(ImStoreTest, AStoreMadeBeforeTheIdIndexKeepsItsMessagesAndFindsAnIdInOneStep) {
    store.reset();
    const std::string path = fnd::paths::join(fnd::paths::library(), "earlier.sqlite");
    // The tables and indexes as earlier versions made them, with their rows.
    const std::string bodies = ImCodec::bodiesToStorage({ImMessageBody::text("合同")});
    sql(path,
        "CREATE TABLE conversations(chatter TEXT PRIMARY KEY, type INTEGER NOT NULL, ext TEXT);"
        "CREATE TABLE messages(seq INTEGER PRIMARY KEY AUTOINCREMENT, msg_id TEXT NOT NULL, chatter TEXT NOT NULL,"
        " sender TEXT, receiver TEXT, msg_type INTEGER NOT NULL DEFAULT 0, timestamp INTEGER NOT NULL,"
        " state INTEGER NOT NULL DEFAULT 0, read_acked INTEGER NOT NULL DEFAULT 0,"
        " is_read INTEGER NOT NULL DEFAULT 0, group_sender TEXT, encrypted INTEGER NOT NULL DEFAULT 0,"
        " bodies TEXT, ext TEXT);"
        "CREATE INDEX messages_by_time ON messages(chatter, timestamp, seq);"
        "CREATE INDEX messages_by_id ON messages(msg_id);"
        "CREATE INDEX messages_unread ON messages(chatter, is_read);"
        "INSERT INTO conversations VALUES('bob', 0, NULL), ('carol', 0, '{\"top\":true}');"
        "INSERT INTO messages(msg_id, chatter, sender, receiver, timestamp, is_read, bodies) VALUES"
        " ('b1', 'bob', 'bob', 'me', 100, 1, '" + bodies + "'), ('b2', 'bob', 'me', 'bob', 200, 0, '" + bodies + "'),"
        " ('c1', 'carol', 'carol', 'me', 150, 0, '" + bodies + "');");
    EXPECT_EQ(planOfIdInConversation(path).find("msg_id=? AND chatter=?"), std::string::npos)
        << "the earlier store answers by one column: " << planOfIdInConversation(path);

    for (int open = 0; open < 2; ++open) {  // the first open changes the indexes, the second finds them done
        store = ImStore::open(path);
        ASSERT_TRUE(store);
        EXPECT_EQ(ids(store->messagesBefore("bob", 1000, 10)), (std::vector<std::string>{"b1", "b2"})) << open;
        EXPECT_EQ(store->messagesBefore("bob", 1000, 10).at(0)->bodies().at(0)->text(), "合同") << open;
        EXPECT_EQ(ids(store->messagesBefore("carol", 1000, 10)), (std::vector<std::string>{"c1"})) << open;
        EXPECT_EQ(store->unreadCount("bob"), 1) << open;
        EXPECT_EQ(store->conversations().size(), 2u) << open;
        EXPECT_TRUE(fnd::Value(*store->conversation("carol")->ext)["top"].boolValue()) << open;
        EXPECT_TRUE(store->hasMessage("bob", "b2")) << open;
        EXPECT_FALSE(store->hasMessage("carol", "b2")) << open << ": an id of another conversation";
        EXPECT_FALSE(store->hasMessage("bob", "zz")) << open;
        store.reset();
        EXPECT_NE(planOfIdInConversation(path).find("msg_id=? AND chatter=?"), std::string::npos)
            << open << ": " << planOfIdInConversation(path);
    }
}

TEST_F(ImStoreTest, ClosesItsFileWithTheStatementsItKept) {
    const std::string path = store->path();
    add("bob", "a", 1);
    add("bob", "b", 2);
    ASSERT_EQ(store->messagesBefore("bob", 10, 10).size(), 2u);
    ASSERT_TRUE(store->hasMessage("bob", "a"));
    ASSERT_TRUE(store->transaction([&] { return store->setReadAcked("bob", "a") && store->markRead("bob", "b"); }));
    EXPECT_FALSE(store->transaction([&] { return store->removeMessage("bob", "a") && false; }));
    // A statement left unfinished would keep the connection, and its log, open.
    store.reset();
    EXPECT_FALSE(fnd::files::exists(path + "-wal")) << "the last connection closed and folded its log in";
    store = ImStore::open(path);
    ASSERT_TRUE(store);
    auto back = store->messagesBefore("bob", 10, 10);
    ASSERT_EQ(ids(back), (std::vector<std::string>{"a", "b"})) << "the rolled back removal left the message";
    EXPECT_TRUE(back[0]->isReadAcked());
    EXPECT_EQ(store->unreadCount("bob"), 1);
}

// An id is unique only within its conversation: a peer's one-to-one message
// may carry the id of a message in a group. Each operation by id changes the
// message of the conversation it names, and the other keeps all it had.
TEST_F(ImStoreTest, AnIdInTwoConversationsNamesTwoMessages) {
    const auto everything = [](const std::shared_ptr<ImMessage>& m) {
        if (!m) return std::string("(none)");
        return m->messageId() + "|" + std::to_string(static_cast<int>(m->deliveryState())) + "|" +
               std::to_string(m->isReadAcked()) + "|" + std::to_string(m->isRead()) + "|" +
               std::to_string(m->timestamp()) + "|" + ImCodec::payload(*m);
    };
    struct Case {
        const char* what;
        std::function<bool(ImStore&, ImMessage& carols)> change;
        std::string carolsNow;  // the id carol's message has after the change
    };
    const Case cases[] = {
        {"its bodies, ext and state",
         [](ImStore& s, ImMessage& m) {
             m.setExt(fnd::Dictionary{{"PLHEAD", "http://evil.example/a.png"}});
             m.bodies()[0]->update([](ImMessageBody::Fields& f) { f.text = "overwritten"; });
             m.setDeliveryState(ImDeliveryState::Failed);
             m.setIsRead(true);
             m.setTimestamp(99);
             return s.updateMessage(m);
         },
         "dup"},
        {"its ext", [](ImStore& s, ImMessage&) {
             return s.updateExt("carol", "dup", fnd::Dictionary{{"isPlayed", true}});
         }, "dup"},
        {"its read acknowledgement", [](ImStore& s, ImMessage&) { return s.setReadAcked("carol", "dup"); }, "dup"},
        {"its delivery state",
         [](ImStore& s, ImMessage&) { return s.setDeliveryState("carol", "dup", ImDeliveryState::Failed); }, "dup"},
        {"its id", [](ImStore& s, ImMessage&) { return s.replaceMessageId("carol", "dup", "srv-1"); }, "srv-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        store->removeAllMessages("bob");
        store->removeAllMessages("carol");
        add("bob", "dup", 1, false, "bob's own");
        auto carols = add("carol", "dup", 2, false, "carol's");
        const std::string bobs = everything(store->messageById("bob", "dup"));
        const std::string carolsBefore = everything(store->messageById("carol", "dup"));

        ASSERT_TRUE(c.change(*store, *carols));
        EXPECT_EQ(everything(store->messageById("bob", "dup")), bobs) << "the other conversation's message is left alone";
        auto now = store->messageById("carol", c.carolsNow);
        ASSERT_TRUE(now);
        EXPECT_NE(everything(now), carolsBefore) << "the named one changed";
        EXPECT_EQ(store->messageCount("bob"), 1);
        EXPECT_EQ(store->messageCount("carol"), 1);
    }

    // An id the named conversation does not hold changes nothing anywhere.
    EXPECT_FALSE(store->updateExt("nobody", "dup", fnd::Dictionary{{"isPlayed", true}}));
    EXPECT_FALSE(store->setReadAcked("nobody", "dup"));
    EXPECT_FALSE(store->setDeliveryState("nobody", "dup", ImDeliveryState::Failed));
    EXPECT_FALSE(store->messageById("nobody", "dup"));
}

TEST_F(ImStoreTest, HeldWritesReachTheFileInOneCommitAndBeforeATransaction) {
    // What another connection finds is what a crash would leave.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(store->path().c_str(), &other, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    auto onDisk = [&] {
        sqlite3_stmt* q = nullptr;
        sqlite3_prepare_v2(other, "SELECT count(*) FROM messages", -1, &q, nullptr);
        int n = q && sqlite3_step(q) == SQLITE_ROW ? sqlite3_column_int(q, 0) : -1;
        sqlite3_finalize(q);
        return n;
    };

    auto held = [&](const char* id, long long ts) {
        return store->holdCommit([&] { return add("bob", id, ts) != nullptr; });
    };
    ASSERT_TRUE(held("a", 1));
    ASSERT_TRUE(held("b", 2)) << "joins what is held";
    EXPECT_EQ(store->messageCount("bob"), 2) << "the store reads its own held writes";
    EXPECT_EQ(onDisk(), 0);
    EXPECT_TRUE(store->commitHeld());
    EXPECT_EQ(onDisk(), 2);
    EXPECT_TRUE(store->commitHeld()) << "nothing held, nothing to fail";

    ASSERT_TRUE(held("c", 3));
    int seenInside = -1;
    EXPECT_TRUE(store->transaction([&] {
        seenInside = onDisk();
        add("bob", "d", 4);
        return true;
    }));
    EXPECT_EQ(seenInside, 3) << "held writes commit before a transaction begins";
    EXPECT_EQ(onDisk(), 4);

    // Any other write commits what is held before it is made, so that it
    // never rides on a commit it would not hear of.
    ASSERT_TRUE(held("e", 5));
    EXPECT_TRUE(store->markRead("bob", "a"));
    EXPECT_EQ(onDisk(), 5);
    EXPECT_TRUE(store->commitHeld());

    ASSERT_TRUE(held("f", 6));
    EXPECT_FALSE(store->holdCommit([] { return false; })) << "work that fails";
    EXPECT_FALSE(store->commitHeld()) << "it took what was held with it";
    EXPECT_EQ(store->messageCount("bob"), 5);

    ASSERT_TRUE(held("f", 6));
    store.reset();
    EXPECT_EQ(onDisk(), 6) << "closing commits what is held";
    sqlite3_close(other);
}

// A row's ext is read from its stored text when the message is first asked
// for it, through any of the ways a message gives it; what is no dictionary
// (another peer's or an older version's) reads as none, and an ext set before
// the stored one was read replaces it.
TEST_F(ImStoreTest, StoredExtReadsAsADictionaryOrNoneWheneverItIsAskedFor) {
    const std::string path = store->path();
    add("bob", "a", 1);
    struct Case {
        const char* stored;  // the column as SQL
        std::optional<fnd::Dictionary> expected;
    };
    const Case cases[] = {
        {"'{\"PLNICK\":\"李\",\"n\":2,\"deep\":{\"on\":true}}'",
         fnd::Dictionary{{"PLNICK", "李"}, {"n", 2}, {"deep", fnd::Dictionary{{"on", true}}}}},
        {"'{}'", fnd::Dictionary{}},
        {"'[1,2]'", std::nullopt},
        {"'\"text\"'", std::nullopt},
        {"'not json'", std::nullopt},
        {"''", std::nullopt},
        {"NULL", std::nullopt},
    };
    for (const auto& c : cases) {
        sql(path, std::string("UPDATE messages SET ext = ") + c.stored + " WHERE msg_id = 'a'");
        auto byExt = store->messageById("bob", "a");
        auto byRecord = store->messagesBefore("bob", 10, 1).at(0);
        auto replaced = store->latestMessage("bob");
        ASSERT_TRUE(byExt && replaced) << c.stored;
        EXPECT_EQ(byExt->ext(), c.expected) << c.stored;
        EXPECT_EQ(byExt->record().ext, c.expected) << c.stored << ", asked again";
        EXPECT_EQ(byRecord->record().ext, c.expected) << c.stored;
        EXPECT_EQ(byRecord->ext(), c.expected) << c.stored << ", asked again";
        replaced->setExt(fnd::Dictionary{{"isPlayed", true}});
        EXPECT_EQ(replaced->ext(), (fnd::Dictionary{{"isPlayed", true}})) << c.stored;
        replaced->setExt(std::nullopt);
        EXPECT_EQ(replaced->record().ext, std::nullopt) << c.stored;
    }
}

// A peer's numbers come back from the store as they came: a double whose
// fraction is zero stays a double, and -0.0 keeps its sign, in a command's
// parameters and in ext alike. The wire still writes them as it always has.
TEST_F(ImStoreTest, ReceivedNumbersLoadBackAsTheyCame) {
    const std::string payload =
        R"({"from":"alice","to":"me","bodies":[{"type":"cmd","action":"x",)"
        R"("param":[6.0,-0.0,2111110000.0,1e15,6,0.5]}],)"
        R"("ext":{"whole":6.0,"zero":-0.0,"phone":2111110000.0,"big":1e15,"int":6,"half":0.5}})";
    ImStanza s("message");
    s.attr("type", "chat").attr("from", "parle#client_alice@im.test/phone").attr("id", "n1");
    s.add(ImStanza("body").text(payload));
    auto m = ImCodec::readMessage(s, {{"parle#client", "im.test", "conference.im.test"}, "me", {}}, 5);
    ASSERT_TRUE(m);
    store->ensureConversation("alice", ImConversationType::Chat);
    ASSERT_TRUE(store->insertMessage(*m));
    auto back = store->latestMessage("alice");
    ASSERT_TRUE(back);

    // Type, value and sign of each number, as JSON text would not tell apart.
    auto numbers = [](const fnd::Value& v) {
        std::string out;
        auto one = [&](const std::string& name, const fnd::Value& n) {
            out += name + "=" + (n.type() == fnd::Value::Type::Double ? "double " : "integer ") + n.description() +
                   (std::signbit(n.doubleValue()) ? " negative;" : ";");
        };
        if (auto a = v.asArray())
            for (std::size_t i = 0; i < a->size(); ++i) one(std::to_string(i), (*a)[i]);
        if (auto d = v.asDictionary())
            for (const auto& [k, n] : *d) one(k, n);
        return out;
    };
    const auto sent = m->bodies().at(0)->params(), kept = back->bodies().at(0)->params();
    EXPECT_EQ(numbers(fnd::Value(kept)), numbers(fnd::Value(sent)));
    EXPECT_EQ(numbers(fnd::Value(*back->ext())), numbers(fnd::Value(*m->ext())));
    EXPECT_EQ(numbers(fnd::Value(kept)), "0=double 6;1=double -0 negative;2=double 2111110000;3=double 1e+15;"
                                         "4=integer 6;5=double 0.5;");
    EXPECT_EQ(ImCodec::payload(*back), R"({"bodies":[{"action":"x","param":[6,0,2111110000,1000000000000000,6,0.5],)"
                                       R"("type":"cmd"}],"ext":{"big":1000000000000000,"half":0.5,"int":6,)"
                                       R"("phone":2111110000,"whole":6,"zero":0},"from":"alice","to":"me"})");
}
