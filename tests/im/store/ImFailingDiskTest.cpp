// The store and the chat manager on a disk that fails at the commit: every
// write, and every message received or sent, either reaches the file and is
// reported done, or does not and is reported failed; nothing is acknowledged
// to the service that the file does not hold, and each is stored when tried
// again once the disk is back.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

#include "im/ImStore.h"
#include "im/support/ImTestSupport.h"

using namespace im;
using imtest::Client;
using imtest::FailingDisk;

namespace {

// A received message in chatter's conversation, addressed to "me", at a fixed timestamp of 1000
// with one text body; the store tests write it without a client.
std::shared_ptr<ImMessage> diskTestMessage(const std::string& chatter, const std::string& id, const std::string& text,
                                           ImDeliveryState state = ImDeliveryState::Delivered) {
    ImMessage::Record r = imtest::receivedRecord(id, chatter, "me");
    r.timestamp = 1000;
    r.deliveryState = state;
    return std::make_shared<ImMessage>(r, ImMessage::Bodies{ImMessageBody::text(text)});
}

// The delivery states of the rows with this id in each conversation, as a
// fresh look at the file finds them ("none" where there is none).
std::string statesOnDisk(const std::string& path, const std::string& id) {
    // A fresh connection to the file, so only what was committed is seen.
    auto look = ImStore::open(path);
    std::string out;
    for (const char* chatter : {"bob", "carol"}) {
        std::string states;
        // Every seeded row has timestamp 1000, so "before 1,000,000" with a limit of 10 returns
        // all rows of the conversation.
        for (const auto& m : look->messagesBefore(chatter, 1'000'000, 10))
            if (m->messageId() == id)
                states += (states.empty() ? "" : ",") + std::to_string(static_cast<int>(m->deliveryState()));
        // Delivering rows cast to 1 and Failed to 3 in the results the cases expect, so the seeded
        // store reads "bob:1,1 carol:1" and after bob's state is set Failed, "bob:3,3 carol:1".
        out += std::string(out.empty() ? "" : " ") + chatter + ":" + (states.empty() ? "none" : states);
    }
    return out;
}

// Platform fixture without an IM service; each case works on an ImStore directly.
class ImStoreDiskTest : public dravo::test::PlatformTest {
protected:
    // A store of its own for each case: bob's conversation holds "dup" twice
    // (a peer may reuse an id) and carol's once, each still on its way, and
    // bob's an unread "x".
    std::shared_ptr<ImStore> seeded(const std::string& name) {
        // One file per name in the library folder, so cases do not share state.
        auto store = ImStore::open(fnd::paths::join(fnd::paths::library(), name + ".sqlite"));
        EXPECT_TRUE(store);
        // Returns null after a failed expectation; callers assert on it and stop there.
        if (!store) return nullptr;
        // The conversation is made before its message is inserted.
        for (const char* chatter : {"bob", "carol"}) {
            store->ensureConversation(chatter, ImConversationType::Chat);
            EXPECT_TRUE(store->insertMessage(*diskTestMessage(chatter, "dup", "first", ImDeliveryState::Delivering)));
        }
        EXPECT_TRUE(store->insertMessage(*diskTestMessage("bob", "dup", "second", ImDeliveryState::Delivering)));
        auto x = diskTestMessage("bob", "x", "first");
        // x is unread so that the read-marking cases have something to change.
        x->setIsRead(false);
        EXPECT_TRUE(store->insertMessage(*x));
        return store;
    }
};

}  // namespace

TEST_F(ImStoreDiskTest, EveryWriteIsStoredAndReportedOrReportedFailedAndStoredWhenTriedAgain) {
    // Each case pairs a store write with a check of its effect that works on any ImStore, the
    // test's own or a fresh one on the same path.
    struct Case {
        const char* what;
        std::function<bool(ImStore&)> write;
        // Whether the write's effect is in the store.
        std::function<bool(ImStore&)> done;
    };
    // Built outside the table; its lambda captures it by reference.
    auto changedX = diskTestMessage("bob", "x", "changed");
    // The "dup" cases expect both of bob's rows changed and carol's row, same id, untouched.
    const Case cases[] = {
        {"a message filed", [](ImStore& s) { return s.insertMessage(*diskTestMessage("bob", "new", "n")); },
         [](ImStore& s) { return s.messageById("bob", "new") != nullptr; }},
        {"a message rewritten", [&](ImStore& s) { return s.updateMessage(*changedX); },
         [](ImStore& s) { return s.messageById("bob", "x")->bodies().at(0)->text() == "changed"; }},
        {"the state of an id held twice",
         [](ImStore& s) { return s.setDeliveryState("bob", "dup", ImDeliveryState::Failed); },
         [](ImStore& s) { return statesOnDisk(s.path(), "dup") == "bob:3,3 carol:1"; }},
        {"the server's id for an id held twice", [](ImStore& s) { return s.replaceMessageId("bob", "dup", "srv"); },
         [](ImStore& s) { return statesOnDisk(s.path(), "srv") == "bob:1,1 carol:none"; }},
        {"a message deleted", [](ImStore& s) { return s.removeMessage("bob", "x"); },
         [](ImStore& s) { return !s.messageById("bob", "x"); }},
        {"every message of a conversation deleted", [](ImStore& s) { return s.removeAllMessages("bob"); },
         [](ImStore& s) { return s.messageCount("bob") == 0; }},
        {"a conversation deleted with its messages", [](ImStore& s) { return s.removeConversation("bob", true); },
         [](ImStore& s) { return !s.conversation("bob") && s.messageCount("bob") == 0; }},
        {"a message marked read", [](ImStore& s) { return s.markRead("bob", "x"); },
         [](ImStore& s) { return s.messageById("bob", "x")->isRead(); }},
        {"every message marked read", [](ImStore& s) { return s.markAllRead("bob"); },
         [](ImStore& s) { return s.unreadCount("bob") == 0; }},
        {"a read acknowledgement", [](ImStore& s) { return s.setReadAcked("bob", "x"); },
         [](ImStore& s) { return s.messageById("bob", "x")->isReadAcked(); }},
        {"a message's ext", [](ImStore& s) { return s.updateExt("bob", "x", fnd::Dictionary{{"isPlayed", true}}); },
         [](ImStore& s) { return s.messageById("bob", "x")->ext().has_value(); }},
        {"a conversation's ext",
         [](ImStore& s) { return s.setConversationExt("bob", fnd::Dictionary{{"draft", "d"}}); },
         [](ImStore& s) { return s.conversation("bob")->ext.has_value(); }},
        {"a transaction of two messages",
         [](ImStore& s) {
             // Both inserts in one transaction, so the check needs both rows or neither.
             return s.transaction([&] {
                 return s.insertMessage(*diskTestMessage("bob", "t1", "1")) &&
                        s.insertMessage(*diskTestMessage("carol", "t2", "2"));
             });
         },
         [](ImStore& s) { return s.messageById("bob", "t1") && s.messageById("carol", "t2"); }},
    };
    // Gives each run its own store: 13 cases, each run alone and while held, use case0 to case25.
    int n = 0;
    for (const auto& c : cases) {
        // Alone, and while the commit of a burst's message is held.
        for (bool whileHeld : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (whileHeld ? ", while a burst is held" : ""));
            auto store = seeded("case" + std::to_string(n++));
            ASSERT_TRUE(store);
            if (whileHeld) {
                // Inserts a burst message whose commit is held open, so the case's write has to
                // commit alongside it.
                ASSERT_TRUE(store->holdCommit([&] { return store->insertMessage(*diskTestMessage("bob", "burst", "b")); }));
            }
            bool written, heldCommitted = true, active;
            {
                // The disk fails only while this object lives; active() is kept so a failing disk
                // that never took hold fails the case instead of letting it pass.
                FailingDisk disk;
                active = disk.active();
                written = c.write(*store);
                // Commits the held burst while the disk still fails.
                if (whileHeld) heldCommitted = store->commitHeld();
            }
            ASSERT_TRUE(active);
            EXPECT_FALSE(written) << "reported failed";
            // The store's own view must match the file: the failed write leaves no trace in it
            // either.
            EXPECT_FALSE(c.done(*store)) << "and not stored";
            EXPECT_FALSE(c.done(*ImStore::open(store->path()))) << "nor on disk";
            if (whileHeld) {
                EXPECT_FALSE(heldCommitted) << "the holder hears that its burst is lost";
                EXPECT_FALSE(store->messageById("bob", "burst"));
            }
            // The same store object takes the write once the disk is back, so a failed commit
            // leaves it usable.
            EXPECT_TRUE(c.write(*store)) << "tried again with the disk back";
            EXPECT_TRUE(c.done(*ImStore::open(store->path())));
        }
    }
}

TEST_F(ImStoreDiskTest, AHeldLossIsReportedEvenWhenMoreHasBeenHeldSince) {
    auto store = seeded("loss");
    ASSERT_TRUE(store);
    // a is inserted with its commit held.
    ASSERT_TRUE(store->holdCommit([&] { return store->insertMessage(*diskTestMessage("bob", "a", "a")); }));
    bool transacted, active;
    {
        FailingDisk disk;
        active = disk.active();
        // Commits what is held first, which fails: "a" is gone.
        transacted = store->transaction([&] { return store->insertMessage(*diskTestMessage("bob", "b", "b")); });
    }
    ASSERT_TRUE(active);
    EXPECT_FALSE(transacted);
    ASSERT_TRUE(store->holdCommit([&] { return store->insertMessage(*diskTestMessage("bob", "c", "c")); }));
    // A later hold does not wipe the loss; the next commitHeld still reports false.
    EXPECT_FALSE(store->commitHeld()) << "the holder filed \"a\" and must hear it is lost";
    EXPECT_FALSE(store->messageById("bob", "a"));
    // The loss is reported once; the next commitHeld succeeds.
    EXPECT_TRUE(store->commitHeld()) << "told once";
}

// A write that fails half-way (here a second writer's trigger refuses the
// second row, as a crash would stop it) leaves every row of the id as it was.
TEST_F(ImStoreDiskTest, AStateOrIdChangesInEveryRowOfTheIdOrInNone) {
    auto store = seeded("rows");
    ASSERT_TRUE(store);
    // A second connection to the same file, used only to add and drop the trigger.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(store->path().c_str(), &other), SQLITE_OK);
    // Refuses an update of the later of bob's two "dup" rows, so any statement touching both rows
    // fails after the first.
    ASSERT_EQ(sqlite3_exec(other,
                           "CREATE TRIGGER refuse_second BEFORE UPDATE ON messages WHEN OLD.seq = "
                           "(SELECT max(seq) FROM messages WHERE chatter = 'bob' AND msg_id = 'dup') "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    EXPECT_FALSE(store->setDeliveryState("bob", "dup", ImDeliveryState::Failed));
    // Neither bob row changed, so the first row's update was undone with the second's refusal.
    EXPECT_EQ(statesOnDisk(store->path(), "dup"), "bob:1,1 carol:1");
    // Changing the id updates the same rows, so the trigger refuses it too.
    EXPECT_FALSE(store->replaceMessageId("bob", "dup", "srv"));
    EXPECT_EQ(statesOnDisk(store->path(), "dup"), "bob:1,1 carol:1");
    // No row took the new id.
    EXPECT_EQ(statesOnDisk(store->path(), "srv"), "bob:none carol:none");
    ASSERT_EQ(sqlite3_exec(other, "DROP TRIGGER refuse_second", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    // With the trigger gone the same call succeeds on both of bob's rows and leaves carol's alone.
    EXPECT_TRUE(store->replaceMessageId("bob", "dup", "srv"));
    EXPECT_EQ(statesOnDisk(store->path(), "srv"), "bob:1,1 carol:none");
}

namespace {

class ImManagerDiskTest : public imtest::ImTest {
protected:
    // What the file of a user's store holds, seen by a connection of its own.
    std::shared_ptr<ImStore> fileOf(const std::string& user) {
        // Opens the user's store file in the app key's store folder on a separate connection, so
        // it sees only committed rows.
        return ImStore::open(fnd::paths::join(ImChatManager::storeFolder(imtest::kAppKey), user + ".sqlite"));
    }
    // A one-to-one stanza from peer to me with an escaped JSON text body; extra is appended after
    // the body, such as a delay element.
    static std::string chatFrom(const std::string& peer, const std::string& me, const std::string& id,
                                const std::string& text, const std::string& extra = {}) {
        return "<message type='chat' from='parle#client_" + peer + "@im.test/phone' to='parle#client_" + me +
               "@im.test' id='" + id + "'><body>" +
               ImStanza::escape(R"({"from":")" + peer + R"(","to":")" + me + R"(","bodies":[{"type":"txt","msg":")" +
                                    text + R"("}]})",
                                false) +
               "</body>" + extra + "</message>";
    }
    // Receipts, and releases of what the client will not store (a copy of
    // one it stored): each answers an arrival, so the service lets go of it.
    std::size_t answersFrom(const std::string& user) {
        std::size_t n = 0;
        for (const auto& x : service->receivedFrom(user))
            if (x.find(kReceiptsNamespace) != std::string::npos || x.find(kKeepingNamespace) != std::string::npos) ++n;
        return n;
    }
    // No error maps to 0, so it compares directly with error codes.
    static long errorCode(const std::optional<ImError>& e) { return e ? e->code : 0; }
};

}  // namespace

// Each case: what `fail` does on a disk that fails, what `lost` finds after
// (nothing stored, and that reported), then `again` (the service offering it
// again, the user resending) with the disk back, and what `stored` finds.
TEST_F(ImManagerDiskTest, EachWriteIsStoredAndReportedOrReportedFailedAndStoredWhenTriedAgain) {
    struct Case {
        const char* what;
        std::function<void(Client&)> prepare;
        std::function<void(Client&)> fail;
        std::function<void(Client&)> lost;
        std::function<void(Client&)> again;
        std::function<void(Client&)> stored;
    };
    std::string me, peer;  // users of each case's own, so each has a store of its own
    // Shared by the lambdas; prepare fills it and fail and again deliver it.
    std::vector<ImStanza> batch;
    std::vector<std::shared_ptr<ImMessage>> sent;
    std::shared_ptr<ImMessage> earlier;
    // Starts true so that the lost check passes only if the removal actually ran and reported
    // false.
    bool removed = true;
    std::string firstId;
    // Replaces sent with count new messages to peer, keeping them for resending.
    auto sendTexts = [&](Client& c, int count) {
        sent.clear();
        for (int i = 0; i < count; ++i) sent.push_back(c->sendMessage(text(peer, "t" + std::to_string(i))));
    };
    // Each send reports DatabaseFailed, ends Failed, has no row in the file, and none reaches the
    // service.
    auto expectSentLost = [&](Client& c) {
        ASSERT_EQ(c.delegate->sent.size(), sent.size());
        for (std::size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(errorCode(c.delegate->sendErrors[i]), static_cast<long>(ImErrorCode::DatabaseFailed));
            EXPECT_EQ(sent[i]->deliveryState(), ImDeliveryState::Failed);
            EXPECT_FALSE(fileOf(me)->messageById(peer, sent[i]->messageId()));
        }
        EXPECT_EQ(messagesSentBy(me), 0u) << "nothing the store lost goes out";
    };
    auto resendAll = [&](Client& c) {
        for (auto& m : sent) c->resendMessage(m);
    };
    // The delegate holds the first round's failures and then the resend's reports; for a burst of
    // 3 there are 6, and entries 3 to 5 must have no error.
    auto expectSentStored = [&](Client& c) {
        ASSERT_EQ(c.delegate->sent.size(), 2 * sent.size());
        for (std::size_t i = 0; i < sent.size(); ++i) {
            EXPECT_FALSE(c.delegate->sendErrors[sent.size() + i]);
            auto row = fileOf(me)->messageById(peer, sent[i]->messageId());
            ASSERT_TRUE(row);
            EXPECT_EQ(row->deliveryState(), ImDeliveryState::Delivered);
        }
        EXPECT_EQ(messagesSentBy(me), sent.size());
    };
    const Case cases[] = {
        {"a batch of arrivals",
         [&](Client&) {
             // r1 is a live message; r2 carries a delay element and is expected as an offline
             // arrival.
             batch = {*ImStanza::parse(chatFrom(peer, me, "r1", "live")),
                      *ImStanza::parse(chatFrom(peer, me, "r2", "kept",
                                                "<delay xmlns='urn:xmpp:delay' from='im.test' stamp='2023-11-14T22:00:00Z'/>"))};
         },
         [&](Client& c) { c->transportDidReceiveStanzas(batch); },
         [&](Client& c) {
             EXPECT_EQ(answersFrom(me), 0u) << "nothing acknowledged";
             EXPECT_TRUE(c.delegate->received.empty());
             EXPECT_TRUE(c.delegate->offline.empty());
             EXPECT_EQ(fileOf(me)->messageCount(peer), 0);
         },
         [&](Client& c) { c->transportDidReceiveStanzas(batch); },
         [&](Client& c) {
             // Four answers in all for the two messages, as the message says.
             EXPECT_EQ(answersFrom(me), 4u) << "the batch kept and stored, and each copy offered again answered";
             ASSERT_EQ(c.delegate->received.size(), 1u);
             EXPECT_EQ(c.delegate->received[0]->messageId(), "r1");
             ASSERT_EQ(c.delegate->offline.size(), 1u);
             EXPECT_EQ(c.delegate->offline[0].size(), 1u);
             // Two rows: the copies offered again are answered but not stored a second time.
             EXPECT_EQ(fileOf(me)->messageCount(peer), 2);
         }},
        {"a message sent", [](Client&) {}, [&](Client& c) { sendTexts(c, 1); }, expectSentLost, resendAll,
         expectSentStored},
        {"a burst", [](Client&) {}, [&](Client& c) { sendTexts(c, 3); }, expectSentLost, resendAll, expectSentStored},
        {"a message deleted while a burst's commit is held",
         [&](Client& c) {
             // Sent and stored while the disk works, so there is a row to delete during the
             // failure.
             earlier = c->sendMessage(text(peer, "earlier"));
             runUntilIdle();
             ASSERT_TRUE(fileOf(me)->messageById(peer, earlier->messageId()));
             // Clears the delegate so index 0 below is the failed send.
             c.delegate->sent.clear();
             c.delegate->sendErrors.clear();
         },
         [&](Client& c) {
             sendTexts(c, 1);
             // Per the case's name the send's commit is held when the removal runs; the removal
             // fails with it.
             removed = c->conversationForChatter(peer, ImConversationType::Chat)->removeMessageWithId(earlier->messageId());
         },
         [&](Client& c) {
             // The removal reported failure and the row is still in the file.
             EXPECT_FALSE(removed) << "reported failed";
             EXPECT_TRUE(fileOf(me)->messageById(peer, earlier->messageId())) << "and still there";
             ASSERT_EQ(c.delegate->sent.size(), 1u);
             EXPECT_EQ(errorCode(c.delegate->sendErrors[0]), static_cast<long>(ImErrorCode::DatabaseFailed));
             EXPECT_FALSE(fileOf(me)->messageById(peer, sent[0]->messageId()));
         },
         [&](Client& c) {
             removed = c->conversationForChatter(peer, ImConversationType::Chat)->removeMessageWithId(earlier->messageId());
             resendAll(c);
         },
         [&](Client& c) {
             EXPECT_TRUE(removed);
             EXPECT_FALSE(fileOf(me)->messageById(peer, earlier->messageId()));
             ASSERT_EQ(c.delegate->sent.size(), 2u);
             EXPECT_FALSE(c.delegate->sendErrors[1]);
             EXPECT_TRUE(fileOf(me)->messageById(peer, sent[0]->messageId()));
         }},
        {"the service's confirmation (the state and the server's id)",
         [&](Client& c) {
             // Withholding keeps the send Delivering, so the confirmation can be delivered by hand
             // during the failure.
             service->setWithholdConfirmations(true);
             sendTexts(c, 1);
             runUntilIdle();
             firstId = sent[0]->messageId();
             // A confirmation from the chat domain mapping firstId to "srv-1", the server's id.
             batch = {ImCodec::serverConfirmation(ImCodec::userAddress(imtest::testAddressing(), me), firstId, "srv-1")
                          .attr("from", imtest::testAddressing().chatDomain)};
         },
         [&](Client& c) { c->transportDidReceiveStanzas(batch); },
         [&](Client& c) {
             EXPECT_TRUE(c.delegate->sent.empty()) << "not reported sent";
             // The refused confirmation changes neither the in-memory id nor the state.
             EXPECT_EQ(sent[0]->messageId(), firstId);
             EXPECT_EQ(sent[0]->deliveryState(), ImDeliveryState::Delivering);
             auto row = fileOf(me)->messageById(peer, firstId);
             ASSERT_TRUE(row);
             EXPECT_EQ(row->deliveryState(), ImDeliveryState::Delivering);
         },
         [&](Client& c) { c->transportDidReceiveStanzas(batch); },
         [&](Client& c) {
             ASSERT_EQ(c.delegate->sent.size(), 1u);
             EXPECT_FALSE(c.delegate->sendErrors[0]);
             // Once stored, the message takes the server's id and the old id row is gone.
             EXPECT_EQ(sent[0]->messageId(), "srv-1");
             auto row = fileOf(me)->messageById(peer, "srv-1");
             ASSERT_TRUE(row);
             EXPECT_EQ(row->deliveryState(), ImDeliveryState::Delivered);
             EXPECT_FALSE(fileOf(me)->messageById(peer, firstId));
             // Twice the confirmation wait passes with no second report, so the confirmation
             // stopped its timer.
             advance(ImChatManager::kConfirmationWait * 2);
             EXPECT_EQ(c.delegate->sent.size(), 1u) << "its wait ended with the confirmation";
         }},
    };
    // Each case gets new users, so its store and the service's records start empty.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        me = "me" + std::to_string(n);
        peer = "peer" + std::to_string(n++);
        for (const auto& u : {me, peer}) service->addUser(u, u + "-pw");
        // Reset each time because the confirmation case turns withholding on.
        service->setWithholdConfirmations(false);
        Client client = signedIn(me);
        signedIn(peer);
        c.prepare(client);
        bool active;
        {
            // runUntilIdle runs inside the failing scope, so the asynchronous writes fail too.
            FailingDisk disk;
            active = disk.active();
            c.fail(client);
            runUntilIdle();
        }
        ASSERT_TRUE(active);
        // After the disk is back; lost checks what the failure left, then again retries and stored
        // checks the outcome.
        c.lost(client);
        c.again(client);
        runUntilIdle();
        c.stored(client);
    }
}

// A client that stays up stores a batch its disk refused once the disk takes
// writes again: on its own after a while, or before the next batch, with no
// new sign-in and without the service offering it again. Until then nothing
// of it is acknowledged or shown; then all of it is, once, in order.
TEST_F(ImManagerDiskTest, ABatchTheDiskRefusedIsStoredOnceTheDiskIsBackWithoutANewSignIn) {
    struct Case {
        const char* what;
        std::function<void(const std::string& me, const std::string& peer)> then;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"after a while", [&](const std::string&, const std::string&) { advance(ImChatManager::kArrivalsRetryWait); },
         {"r1", "r2"}},
        {"before the next batch",
         [&](const std::string& me, const std::string& peer) {
             // A new stanza arrives; the client stores the refused batch first, so r3 is shown
             // after r1 and r2.
             service->inject(me, chatFrom(peer, me, "r3", "next"));
             runUntilIdle();
         },
         {"r1", "r2", "r3"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // New user names per case keep stores and service records apart.
        const std::string me = "keeper" + std::to_string(n), peer = "writer" + std::to_string(n++);
        for (const auto& u : {me, peer}) service->addUser(u, u + "-pw");
        Client client = signedIn(me);
        bool active;
        {
            FailingDisk disk;
            active = disk.active();
            client->transportDidReceiveStanzas(
                {*ImStanza::parse(chatFrom(peer, me, "r1", "one")), *ImStanza::parse(chatFrom(peer, me, "r2", "two"))});
            runUntilIdle();
            // Three retry intervals pass while the disk still fails, so the retries are refused as
            // well.
            advance(ImChatManager::kArrivalsRetryWait * 3);  // tried again meanwhile, and refused again
        }
        ASSERT_TRUE(active);
        EXPECT_EQ(answersFrom(me), 0u);
        EXPECT_TRUE(client.delegate->received.empty());
        EXPECT_EQ(fileOf(me)->messageCount(peer), 0);

        c.then(me, peer);
        std::vector<std::string> shown;
        for (const auto& m : client.delegate->received) shown.push_back(m->messageId());
        EXPECT_EQ(shown, c.shown);
        // One answer per shown message: 2 after the wait, 3 with the next batch.
        EXPECT_EQ(answersFrom(me), c.shown.size());
        EXPECT_EQ(fileOf(me)->messageCount(peer), static_cast<long>(c.shown.size()));

        // More retry intervals add neither shows nor answers, so the stored batch is not retried.
        advance(ImChatManager::kArrivalsRetryWait * 3);
        EXPECT_EQ(client.delegate->received.size(), c.shown.size()) << "stored, it is not tried again";
        EXPECT_EQ(answersFrom(me), c.shown.size());
    }
}

// A refused batch belongs to the session it came in: a log-off drops it (the
// next user of the client never gets it in their store), and a client torn
// down takes it along. Neither acknowledged it, so the service still holds it.
TEST_F(ImManagerDiskTest, ABatchTheDiskRefusedGoesWithItsSession) {
    struct Case {
        const char* what;
        bool tornDown;
    };
    // One case logs off and signs a different user into the same manager; the other destroys the
    // manager.
    const Case cases[] = {{"logged off, and another user signed in", false}, {"the client torn down", true}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string me = "leaver" + std::to_string(n), next = "successor" + std::to_string(n),
                          peer = "writer" + std::to_string(n++);
        for (const auto& u : {me, next, peer}) service->addUser(u, u + "-pw");
        Client client = signedIn(me);
        bool active;
        {
            FailingDisk disk;
            active = disk.active();
            // A single message for me arrives while the disk fails.
            client->transportDidReceiveStanza(*ImStanza::parse(chatFrom(peer, me, "kept", "for me only")));
            runUntilIdle();
        }
        ASSERT_TRUE(active);
        if (c.tornDown) {
            // Destroys the manager, taking the refused batch with it.
            client.manager.reset();
        } else {
            client->logoffWithUnbindDeviceToken(false, {});
            runUntilIdle();
            // The same manager is reused by the next user.
            ASSERT_TRUE(dravo::test::signInLoopbackIm(next, *client.manager, next + "-pw"));
        }
        // Enough retry intervals for a pending batch to have been stored if it were still held.
        advance(ImChatManager::kArrivalsRetryWait * 3);
        if (!c.tornDown) {
            // A message for the successor: it is shown, stored and answered on its own, and the
            // earlier batch is not stored with it.
            client->transportDidReceiveStanza(*ImStanza::parse(chatFrom(peer, next, "new", "for the successor")));
            runUntilIdle();
            ASSERT_EQ(client.delegate->received.size(), 1u);
            EXPECT_EQ(client.delegate->received[0]->messageId(), "new");
            EXPECT_FALSE(fileOf(next)->messageById(peer, "kept"));
            EXPECT_EQ(answersFrom(next), 1u);
        }
        // Nobody answered the refused message, so the service still holds it.
        EXPECT_EQ(answersFrom(me), 0u);
        EXPECT_FALSE(fileOf(me)->messageById(peer, "kept"));
    }
}

namespace {

// A loopback transport that records the sends the session gave up.
struct ForgetfulTransport : sandbox::ImLoopbackTransport {
    using sandbox::ImLoopbackTransport::ImLoopbackTransport;
    // The ids the session gave up on, in call order.
    std::vector<std::string> forgotten;
    // Records the id instead of running the base transport's handling.
    void forgetMessage(const std::string& messageId) override { forgotten.push_back(messageId); }
};

}  // namespace

// A batch that ends a send (the service refuses it) ends it only once the
// batch is stored: refused by the disk, the send is left as it was, still
// delivering and still held by the transport, and is ended when the batch is
// stored after all.
TEST_F(ImManagerDiskTest, ASendARefusedBatchWouldEndIsEndedOnlyOnceTheBatchIsStored) {
    auto transport = std::make_shared<ForgetfulTransport>(service);
    Client alice = makeClient(transport);
    ASSERT_TRUE(dravo::test::signInLoopbackIm("alice", *alice.manager, "alice-pw"));
    // Withholding keeps the send Delivering, so the refusal below finds it pending.
    service->setWithholdConfirmations(true);
    auto m = alice->sendMessage(text("bob", "refused"));
    runUntilIdle();
    const std::string id = m->messageId();
    // An error answer from the chat domain for the pending send's id, with code 404.
    const ImStanza refusal =
        ImCodec::errorAnswer(ImCodec::userAddress(imtest::testAddressing(), "alice"), id, 404)
            .attr("from", imtest::testAddressing().chatDomain);
    bool active;
    {
        FailingDisk disk;
        active = disk.active();
        alice->transportDidReceiveStanza(refusal);
        runUntilIdle();
    }
    ASSERT_TRUE(active);
    // The batch holding the refusal was not stored, so the send is neither ended nor forgotten,
    // and its row stays Delivering.
    EXPECT_TRUE(transport->forgotten.empty()) << "the transport still holds it";
    EXPECT_TRUE(alice.delegate->refused.empty());
    EXPECT_EQ(m->deliveryState(), ImDeliveryState::Delivering);
    EXPECT_EQ(fileOf("alice")->messageById("bob", id)->deliveryState(), ImDeliveryState::Delivering);

    // One retry interval with the disk back stores the batch, and only then is the send ended:
    // forgotten once, reported refused, and Failed in memory and in the file.
    advance(ImChatManager::kArrivalsRetryWait);
    EXPECT_EQ(transport->forgotten, std::vector<std::string>{id});
    ASSERT_EQ(alice.delegate->refused.size(), 1u);
    EXPECT_EQ(alice.delegate->refused[0].id, id);
    EXPECT_EQ(m->deliveryState(), ImDeliveryState::Failed);
    EXPECT_EQ(fileOf("alice")->messageById("bob", id)->deliveryState(), ImDeliveryState::Failed);
}
