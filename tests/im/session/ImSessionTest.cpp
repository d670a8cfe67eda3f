// Sign-in, the shared client, automatic sign-in with its callbacks, log-off,
// and how delegates are held and called.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "foundation/Paths.h"
#include "im/support/ImTestSupport.h"

using namespace im;
using imtest::Client;

namespace {
// Adds nothing to imtest::ImTest; the cases below use its service, makeClient, signedIn, text,
// advance and runUntilIdle, and the class gives them their own suite name.
class ImSession : public imtest::ImTest {};
}  // namespace

// Each case runs on a fresh client. The second case passes with "Alice " (capital letter and
// trailing space), and the username reported back is "alice", so the client or service matches
// names in a normalised form.
TEST_F(ImSession, SignsInWithNameAndPassword) {
    struct Case {
        std::string user, password;
        bool ok;
    };
    for (const auto& c : {Case{"alice", "alice-pw", true}, Case{"Alice ", "alice-pw", true},
                          Case{"alice", "wrong", false}, Case{"nobody", "x", false}, Case{"", "", false}}) {
        Client client = makeClient();
        fnd::Dictionary info;
        // The error starts as a non-empty ImError(-1), so a completion that never runs reads as a
        // failure; only a callback that clears it can pass an ok case.
        std::optional<ImError> error{ImError(-1)};
        client->loginWithUsername(c.user, c.password, [&](const fnd::Dictionary& i, const std::optional<ImError>& e) {
            info = i;
            error = e;
        });
        // Sign-in completes asynchronously, so the callback has not run until the loop is drained.
        runUntilIdle();
        EXPECT_EQ(!error.has_value(), c.ok) << c.user << "/" << c.password;
        EXPECT_EQ(client->isLoggedIn(), c.ok);
        // On success the info dictionary carries the normalised name ("alice" even for "Alice ");
        // on failure it is empty, so the lookup yields "".
        EXPECT_EQ(fnd::Value(info)["username"].stringValue(), c.ok ? "alice" : "");
        // A refused sign-in leaves the session down, not gone: the user's
        // store stays open, and their own messages there are theirs.
        EXPECT_EQ(fnd::Value(client->loginInfo())["username"].stringValue(),
                  c.user.empty() ? "" : c.user == "nobody" ? "nobody" : "alice");
    }
}

// Uses the process-wide client rather than makeClient, so the test registers the app key, sets the
// cert name and wires the transport by hand.
TEST_F(ImSession, TheSharedClientRegistersAndSignsIn) {
    auto& client = ImClient::sharedClient();
    // The return value is truthy on refusal and falsy on success: the bad key yields true and the
    // test key yields false.
    EXPECT_TRUE(client.registerSDKWithAppKey("bad-key", "product_push"));
    EXPECT_FALSE(client.registerSDKWithAppKey(imtest::kAppKey, "product_push"));
    EXPECT_EQ(client.apnsCertName(), "product_push");
    // A loopback transport to this fixture's service; optionsFor turns it into the options the
    // shared client needs before it can sign in.
    auto transport = std::make_shared<sandbox::ImLoopbackTransport>(service);
    client.setOptions(optionsFor(transport));
    EXPECT_FALSE(client.chatManager().loadDataFromDatabase()) << "no store before sign-in";
    std::optional<ImError> error{ImError(-1)};
    client.loginWithUsername("bob", "bob-pw", [&](const fnd::Dictionary&, const std::optional<ImError>& e) { error = e; });
    runUntilIdle();
    EXPECT_FALSE(error);
    // Importing into a new database reports false after sign-in; only loadDataFromDatabase below
    // is expected to find the store.
    EXPECT_FALSE(client.chatManager().importDataToNewDatabase());
    EXPECT_TRUE(client.chatManager().loadDataFromDatabase());
    // The failed load before sign-in is not counted, so the count is 1, not 2.
    EXPECT_EQ(client.chatManager().databaseLoadCount(), 1) << "only the load that found the store counts";

    // The record's own save goes through the shared client.
    auto m = client.chatManager().sendMessage(text("alice", "x"));
    // Lets the send finish, so the message is in the store before its ext is changed and saved.
    runUntilIdle();
    m->setExt(fnd::Dictionary{{"isPlayed", true}});
    EXPECT_TRUE(m->updateMessageExtToDB());
    // Reads the message back through the conversation, so the flag must come from what
    // updateMessageExtToDB stored, not from the object m.
    auto stored = client.chatManager().conversationForChatter("alice", ImConversationType::Chat)->latestMessage();
    EXPECT_TRUE(fnd::Value(*stored->ext())["isPlayed"].boolValue());
}

TEST_F(ImSession, AutomaticSignInKeepsATokenNotThePassword) {
    {
        Client alice = makeClient();
        alice->setIsAutoLoginEnabled(true);
        alice->loginWithUsername("alice", "alice-pw", {});
        runUntilIdle();
        ASSERT_TRUE(alice->isLoggedIn());
    }
    std::string record = fnd::paths::join(fnd::paths::join(fnd::paths::library(), "ImClient"), "autologin.json");
    auto data = fnd::files::read(record);
    ASSERT_TRUE(data);
    // The record must not contain the password in any form the raw text search would find.
    EXPECT_EQ(data->toString().find("alice-pw"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(stat(record.c_str(), &st), 0);
    // Permission bits 0600: read and write for the owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The next launch.
    Client again = makeClient();
    // A fresh client reports automatic sign-in as on, learned from what the earlier client left
    // behind.
    EXPECT_TRUE(again->isAutoLoginEnabled());
    again->startAutoLoginIfEnabled();
    runUntilIdle();
    // The delegate hears a "will" event before the attempt and a "did" event with the user after
    // it succeeds.
    EXPECT_EQ(again.delegate->events, (std::vector<std::string>{"will:alice", "did:alice"}));
    EXPECT_TRUE(again->isLoggedIn());

    // Switched off: the record goes and the launch after that stays signed out.
    again->setIsAutoLoginEnabled(false);
    EXPECT_FALSE(fnd::files::exists(record));
    Client third = makeClient();
    third->startAutoLoginIfEnabled();
    runUntilIdle();
    EXPECT_TRUE(third.delegate->events.empty());
    EXPECT_FALSE(third->isLoggedIn());
}

// The record is written by hand with a token the service never issued, so the automatic attempt
// must fail at the service.
TEST_F(ImSession, AutomaticSignInWithARevokedTokenReportsTheError) {
    std::string dir = fnd::paths::join(fnd::paths::library(), "ImClient");
    fnd::files::createDirectory(dir);
    fnd::files::write(fnd::paths::join(dir, "autologin.json"), std::string(R"({"username":"alice","token":"stale"})"), 0600);
    Client alice = makeClient();
    alice->startAutoLoginIfEnabled();
    runUntilIdle();
    // On failure the "did" event carries no user ("(null)") and an error.
    EXPECT_EQ(alice.delegate->events, (std::vector<std::string>{"will:alice", "did:(null):error"}));
    // A refused token switches automatic sign-in off, so later launches do not keep retrying it.
    EXPECT_FALSE(alice->isAutoLoginEnabled());
}

// Logging off ends the session token with the service: a copy of the
// automatic sign-in record made before signs nobody in afterwards.
TEST_F(ImSession, LogOffEndsTheSessionToken) {
    std::string record = fnd::paths::join(fnd::paths::join(fnd::paths::library(), "ImClient"), "autologin.json");
    Client alice = makeClient();
    alice->setIsAutoLoginEnabled(true);
    alice->loginWithUsername("alice", "alice-pw", {});
    runUntilIdle();
    // A copy of the record taken while the token is still live, to be put back after log-off.
    auto kept = fnd::files::read(record);
    ASSERT_TRUE(kept);
    std::string token = fnd::Value(ImCodec::valueFromJSON(kept->toString()))["token"].stringValue();
    // The service maps the token to alice before log-off; the check at the next step shows the
    // mapping is gone after it.
    ASSERT_EQ(service->tokenOwner(token), "alice");

    alice->logoffWithUnbindDeviceToken(false, {});
    runUntilIdle();
    EXPECT_FALSE(service->tokenOwner(token));
    // Puts the pre-log-off copy back, whatever log-off did to the file, so the next client tries
    // the ended token.
    ASSERT_TRUE(fnd::files::write(record, kept->toString(), 0600));
    Client again = makeClient();
    again->startAutoLoginIfEnabled();
    runUntilIdle();
    EXPECT_EQ(again.delegate->events, (std::vector<std::string>{"will:alice", "did:(null):error"}));
    EXPECT_FALSE(again->isLoggedIn());
}

TEST_F(ImSession, LogOffUnbindsTheDeviceTokenAndFailsWhatIsPending) {
    Client alice = makeClient();
    // The device token is bound before sign-in, and the check after sign-in shows the service
    // learned it then.
    alice->bindDeviceToken(fnd::Data::fromString("device-1"));
    alice->loginWithUsername("alice", "alice-pw", {});
    runUntilIdle();
    EXPECT_EQ(service->deviceToken("alice"), "device-1");
    // With confirmations withheld the message stays pending, so the log-off has something
    // unconfirmed to fail.
    service->setWithholdConfirmations(true);
    auto m = alice->sendMessage(text("bob", "x"));
    runUntilIdle();
    bool done = false;
    alice->logoffWithUnbindDeviceToken(true, [&](const fnd::Dictionary&, const std::optional<ImError>& e) {
        // done is set only when the completion comes back without an error.
        done = !e;
    });
    runUntilIdle();
    EXPECT_TRUE(done);
    EXPECT_FALSE(alice->isLoggedIn());
    EXPECT_TRUE(alice->loginInfo().empty());
    EXPECT_FALSE(service->deviceToken("alice"));
    // The pending send is failed by the log-off itself, not by a later time-out.
    EXPECT_EQ(m->deliveryState(), ImDeliveryState::Failed);
    // Moves the fake clock on; the one sent report from the log-off must stay the only one, so no
    // confirmation timer outlives the session.
    advance(500);
    EXPECT_EQ(alice.delegate->sent.size(), 1u) << "no late time-out after the log-off";
}

TEST_F(ImSession, DelegatesAreHeldWeaklyAndCalledOnTheMainQueue) {
    Client alice = signedIn("alice");
    Client bob = signedIn("bob");
    auto extra = std::make_shared<imtest::RecordingDelegate>();
    bob->addDelegate(extra);
    // Adding the same delegate twice still yields one call per message: extra receives 1, not 2.
    bob->addDelegate(extra);  // a second registration is harmless
    auto gone = std::make_shared<imtest::RecordingDelegate>();
    bob->addDelegate(gone);
    // The client keeps no strong reference, so dropping the last shared_ptr destroys the delegate
    // and later deliveries skip it.
    gone.reset();

    // Records whether didReceiveMessage runs on the main thread.
    struct MainCheck : im::ImChatDelegate {
        bool onMain = false;
        void didReceiveMessage(const im::ImMessagePtr&) override { onMain = fnd::dispatch::isMainThread(); }
    };
    auto check = std::make_shared<MainCheck>();
    bob->addDelegate(check);

    alice->sendMessage(text("bob", "x"));
    runUntilIdle();
    EXPECT_EQ(extra->received.size(), 1u);
    EXPECT_TRUE(check->onMain);

    // Removal is by raw pointer; after it extra stays at one message while bob's own delegate sees
    // both.
    bob->removeDelegate(extra.get());
    alice->sendMessage(text("bob", "y"));
    runUntilIdle();
    EXPECT_EQ(extra->received.size(), 1u);
    EXPECT_EQ(bob.delegate->received.size(), 2u);
}

TEST_F(ImSession, ConversationsTrackUnreadAndRemoval) {
    Client alice = signedIn("alice");
    Client bob = signedIn("bob");
    for (const char* t : {"1", "2", "3"}) alice->sendMessage(text("bob", t));
    runUntilIdle();
    auto conversation = bob->conversationForChatter("alice", ImConversationType::Chat);
    EXPECT_EQ(conversation->unreadMessagesCount(), 3);
    EXPECT_EQ(bob->totalUnreadMessagesCount(), 3);
    // Asks for one message older than a timestamp far in the future, which returns the newest:
    // "3".
    auto first = conversation->loadNumbersOfMessages(1, 2e12);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0]->bodies()[0]->text(), "3");
    int changes = bob.delegate->unreadChanges;
    // Marking one of the three read leaves two unread.
    EXPECT_TRUE(conversation->markMessageWithId(first[0]->messageId()));
    EXPECT_EQ(conversation->unreadMessagesCount(), 2);
    EXPECT_TRUE(conversation->markAllMessagesAsRead());
    runUntilIdle();
    EXPECT_EQ(conversation->unreadMessagesCount(), 0);
    // One unread-change notification for the single mark and one for the mark-all.
    EXPECT_EQ(bob.delegate->unreadChanges, changes + 2);

    EXPECT_EQ(bob->conversations().size(), 1u);
    // true also deletes the conversation's messages, so the conversation fetched afterwards has no
    // latest message.
    EXPECT_TRUE(bob->removeConversationByChatter("alice", true));
    EXPECT_TRUE(bob->conversations().empty());
    EXPECT_FALSE(bob->conversationForChatter("alice", ImConversationType::Chat)->latestMessage());
}
