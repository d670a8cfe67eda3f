// Two (and three) clients in one process talking through the loopback
// service: one-to-one, group and chatroom messages with their receipts,
// chatroom membership events, groups left, contacts and push options.
#include <gtest/gtest.h>

#include "im/support/ImTestSupport.h"

using namespace im;
using imtest::Client;

namespace {
// Adds nothing to imtest::ImTest; it gives these cases their own suite name.
class ImTwoClients : public imtest::ImTest {};
}  // namespace

TEST_F(ImTwoClients, ExchangeOneToOneMessagesBothWays) {
    Client alice = signedIn("alice");
    Client bob = signedIn("bob");
    // Non-ASCII text and the XML specials <, & and > must survive the stanza and JSON encoding
    // unchanged.
    auto hello = alice->sendMessage(text("bob", "hello 你好 <&>"));
    runUntilIdle();
    ASSERT_EQ(bob.delegate->received.size(), 1u);
    auto got = bob.delegate->received[0];
    EXPECT_EQ(got->from(), "alice");
    // On the receiving side the conversation is keyed by the sender, not by the receiver's own
    // name.
    EXPECT_EQ(got->conversationChatter(), "alice");
    EXPECT_EQ(got->bodies()[0]->text(), "hello 你好 <&>");
    // The receiver sees the id the sender's message has after sending, so both stores key the
    // message alike.
    EXPECT_EQ(got->messageId(), hello->messageId());

    bob->sendMessage(text("alice", "hi back"));
    runUntilIdle();
    ASSERT_EQ(alice.delegate->received.size(), 1u);
    EXPECT_EQ(alice.delegate->received[0]->bodies()[0]->text(), "hi back");

    // Returns up to ten messages, oldest first: alice's own message at index 0, bob's reply at
    // index 1.
    auto aliceSide = alice->conversationForChatter("bob", ImConversationType::Chat)->loadNumbersOfMessages(10, 2e12);
    ASSERT_EQ(aliceSide.size(), 2u);
    EXPECT_EQ(aliceSide[0]->bodies()[0]->text(), "hello 你好 <&>");
    EXPECT_EQ(aliceSide[1]->bodies()[0]->text(), "hi back");
    // Each side answered the other's message with a receipt.
    auto hasReceipt = [&](const std::string& user) {
        for (const auto& x : service->receivedFrom(user))
            if (x.find("<received") != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(hasReceipt("alice"));
    EXPECT_TRUE(hasReceipt("bob"));
}

TEST_F(ImTwoClients, GroupMessagesReachEveryOtherMember) {
    // A three-member group, so one send must reach two others.
    service->createGroup("g1", "律师团", {"alice", "bob", "carol"});
    Client alice = signedIn("alice");
    Client bob = signedIn("bob");
    Client carol = signedIn("carol");
    auto m = text("g1", "hi", ImMessageType::GroupChat);
    // The ext travels with the message; each receiver checks the nickname field after delivery.
    m->setExt(fnd::Dictionary{{"PLNICK", "Alice"}, {"PLHEAD", "http://h/a.png"}});
    alice->sendMessage(m);
    runUntilIdle();
    // After the send the message's group sender is the sending username, not the nickname in its
    // ext.
    EXPECT_EQ(m->groupSenderName(), "alice");
    ASSERT_EQ(alice.delegate->sent.size(), 1u);
    EXPECT_FALSE(alice.delegate->sendErrors[0]);
    // Loops over pointers to the two other clients so the same checks run on both.
    for (Client* c : {&bob, &carol}) {
        ASSERT_EQ(c->delegate->received.size(), 1u);
        auto got = c->delegate->received[0];
        EXPECT_EQ(got->messageType(), ImMessageType::GroupChat);
        EXPECT_EQ(got->conversationChatter(), "g1");
        EXPECT_EQ(got->groupSenderName(), "alice");
        EXPECT_EQ(fnd::Value(*got->ext())["PLNICK"].stringValue(), "Alice");
    }
    // The sender is not sent its own group message back.
    EXPECT_TRUE(alice.delegate->received.empty()) << "the sender gets no copy";

    // Group acks are not sent.
    bob->sendReadAckForMessage(bob.delegate->received[0]);
    runUntilIdle();
    EXPECT_TRUE(alice.delegate->readAcks.empty());
}

TEST_F(ImTwoClients, GroupsListedAndLeft) {
    service->createGroup("g1", "律师团", {"alice", "bob"});
    // alice is not in g2, so her list holds only g1.
    service->createGroup("g2", "other", {"bob"});
    Client alice = signedIn("alice");
    Client bob = signedIn("bob");
    std::vector<ImGroup> fetched;
    alice->fetchMyGroupsList([&](const std::vector<ImGroup>& g, const std::optional<ImError>&) { fetched = g; });
    runUntilIdle();
    ASSERT_EQ(fetched.size(), 1u);
    EXPECT_EQ(fetched[0].groupSubject, "律师团");
    EXPECT_EQ(alice->groupList().size(), 1u);
    // A fetch raises one "groups" event with the count fetched.
    EXPECT_EQ(alice.delegate->events, (std::vector<std::string>{"groups:1"}));

    // The service removes alice with reason 2, which the "left" event carries as its last field.
    service->removeFromGroup("g1", "alice", 2);
    runUntilIdle();
    EXPECT_EQ(alice.delegate->events.back(), "left:g1:2");
    EXPECT_TRUE(alice->groupList().empty());

    // A message of a group the user left is stored without an event.
    service->inject("alice", "<message type='groupchat' from='parle#client_g1@conference.im.test/bob' id='late'><body>" +
                                 ImStanza::escape(R"({"from":"bob","to":"g1","bodies":[{"type":"txt","msg":"late"}]})", false) +
                                 "</body></message>");
    runUntilIdle();
    // A message of a group the user left raises no event, but the store below still files it under
    // g1.
    EXPECT_TRUE(alice.delegate->received.empty());
    auto stored = alice->conversationForChatter("g1", ImConversationType::GroupChat)->latestMessage();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->messageId(), "late");
}

TEST_F(ImTwoClients, ChatroomJoinMessagesOccupantsAndKick) {
    service->createChatroom("r1", "咨询室");
    Client alice = signedIn("alice");
    Client bob = signedIn("bob");

    std::vector<std::pair<ImChatroom, std::optional<ImError>>> joins;
    // Records each join's room and error in call order, so index 2 is the repeated join.
    auto record = [&](const ImChatroom& r, const std::optional<ImError>& e) { joins.emplace_back(r, e); };
    alice->joinChatroom("r1", record);
    runUntilIdle();
    bob->joinChatroom("r1", record);
    runUntilIdle();
    alice->joinChatroom("r1", record);  // already in: 1044, which counts as success
    runUntilIdle();
    ASSERT_EQ(joins.size(), 3u);
    EXPECT_FALSE(joins[0].second);
    EXPECT_EQ(joins[0].first.chatroomSubject, "咨询室");
    ASSERT_TRUE(joins[2].second);
    // A repeated join still brings back the room (alice stays in) along with code 1044, so the
    // callback carries an error on success.
    EXPECT_EQ(joins[2].second->code, 1044);
    // alice sees bob's join only; her own join raises no event.
    EXPECT_EQ(alice.delegate->events, (std::vector<std::string>{"join:r1:bob"}));

    auto m = text("r1", "room talk", ImMessageType::ChatRoom);
    alice->sendMessage(m);
    runUntilIdle();
    ASSERT_EQ(bob.delegate->received.size(), 1u);
    EXPECT_EQ(bob.delegate->received[0]->messageType(), ImMessageType::ChatRoom);
    // For a chatroom message the group sender is the sending user.
    EXPECT_EQ(bob.delegate->received[0]->groupSenderName(), "alice");
    ASSERT_EQ(alice.delegate->sent.size(), 1u);
    EXPECT_FALSE(alice.delegate->sendErrors[0]);

    // The same stanza again (a different id ring slot is not needed: the store has it).
    std::string again = "<message type='groupchat' from='parle#client_r1@conference.im.test/alice' id='" +
                        m->messageId() + "'><body>" + ImStanza::escape(ImCodec::payload(*m), false) +
                        "</body><roomtype xmlns='parle:x:roomtype' type='chatroom'/></message>";
    // Ten distinct one-to-one stanzas, each shown to bob, so the received count reaches 11 and the
    // repeat is caught after ten other arrivals.
    for (int i = 0; i < 10; ++i)
        service->inject("bob", "<message type='chat' from='parle#client_alice@im.test/phone' id='f" + std::to_string(i) +
                                   "'><body>" + ImStanza::escape(R"({"from":"alice","to":"bob","bodies":[]})", false) +
                                   "</body></message>");
    service->inject("bob", again);
    runUntilIdle();
    EXPECT_EQ(bob.delegate->received.size(), 11u) << "the chatroom copy is ignored, already stored";

    // The service kicks bob with reason 3; bob's event carries it and alice sees bob leave.
    service->kick("r1", "bob", 3);
    runUntilIdle();
    EXPECT_EQ(bob.delegate->events.back(), "kicked:r1:3");
    EXPECT_EQ(alice.delegate->events.back(), "leave:r1:bob");
    // The room no longer includes bob, so this message does not reach him.
    alice->sendMessage(text("r1", "after the kick", ImMessageType::ChatRoom));
    runUntilIdle();
    EXPECT_EQ(bob.delegate->received.size(), 11u);
    // The same repeated stanza after the kick is dropped because bob is not in the room, not
    // because of its id.
    service->inject("bob", again);
    runUntilIdle();
    EXPECT_EQ(bob.delegate->received.size(), 11u) << "rooms the user is not in are ignored";

    // Starts as an error so that only a completion clearing it passes.
    std::optional<ImError> left{ImError(-1)};
    alice->leaveChatroom("r1", [&](const ImChatroom&, const std::optional<ImError>& e) { left = e; });
    runUntilIdle();
    EXPECT_FALSE(left);
    // bob was kicked and alice left, so the service lists no occupants.
    EXPECT_TRUE(service->occupants("r1").empty());
}

TEST_F(ImTwoClients, ContactsBlockListAndPushOptions) {
    service->setBuddies("alice", {"bob", "carol", "dave"});
    service->setBlocked("alice", {"carol"});
    service->createGroup("g1", "x", {"alice"});
    Client alice = signedIn("alice");
    std::vector<ImBuddy> buddies;
    std::vector<std::string> blockedAtCompletion;
    alice->fetchBuddyList([&](const std::vector<ImBuddy>& b, const std::optional<ImError>&) {
        buddies = b;
        // Read inside the buddy completion: the block list must already hold the fetched entries
        // at that point.
        blockedAtCompletion = alice->blockedList();
    });
    runUntilIdle();
    ASSERT_EQ(buddies.size(), 3u);
    // The buddies keep the order the service gave them.
    EXPECT_EQ(buddies[1].username, "carol");
    EXPECT_EQ(blockedAtCompletion, (std::vector<std::string>{"carol"})) << "current when the buddies arrive";

    ImPushOptions push;
    push.displayStyle = ImPushDisplayStyle::MessageSummary;
    alice->updatePushOptions(push);
    // Ignoring g1's push is stored locally and sent to the service; both are checked below.
    alice->ignoreGroupPushNotification("g1", true);
    runUntilIdle();
    EXPECT_EQ(alice->pushNotificationOptions().displayStyle, ImPushDisplayStyle::MessageSummary);
    EXPECT_EQ(alice->ignoredGroupIds(), (std::vector<std::string>{"g1"}));
    ASSERT_TRUE(service->pushOptions("alice"));
    EXPECT_EQ(service->pushOptions("alice")->displayStyle, ImPushDisplayStyle::MessageSummary);
    EXPECT_EQ(service->ignoredGroups("alice"), (std::vector<std::string>{"g1"}));
}

TEST_F(ImTwoClients, ABuddyFetchFailsWhileTheServiceIsToldToAndKeepsTheLastList) {
    service->setBuddies("alice", {"bob", "carol"});
    service->setBlocked("alice", {"carol"});
    Client alice = signedIn("alice");
    struct Fetch {
        std::vector<ImBuddy> buddies;
        std::optional<ImError> error;
        int calls = 0;
    };
    // Runs one fetch to idle and returns what the completion recorded; f is filled only because
    // runUntilIdle lets the callback run before the return.
    auto fetch = [&] {
        Fetch f;
        alice->fetchBuddyList([&f](const std::vector<ImBuddy>& b, const std::optional<ImError>& e) {
            f.buddies = b;
            f.error = e;
            ++f.calls;
        });
        runUntilIdle();
        return f;
    };
    ASSERT_EQ(fetch().buddies.size(), 2u);

    // From here the service fails buddy fetches, while its lists change underneath.
    service->setBuddyFetchError(ImError(ImErrorCode::ServerNotReachable));
    service->setBuddies("alice", {"dave"});
    service->setBlocked("alice", {"bob"});
    Fetch failed = fetch();
    EXPECT_EQ(failed.calls, 1);
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(failed.error->code, static_cast<long>(ImErrorCode::ServerNotReachable));
    // A failed fetch hands the completion an empty list, once, with the error.
    EXPECT_TRUE(failed.buddies.empty());
    // The client's own list is still the one from the first fetch: bob then carol.
    ASSERT_EQ(alice->buddyList().size(), 2u) << "the client keeps the list it had";
    EXPECT_EQ(alice->buddyList()[0].username, "bob");
    // The block list shows the new entry even though the buddy fetch failed.
    EXPECT_EQ(alice->blockedList(), (std::vector<std::string>{"bob"})) << "the block list still answers";

    service->setBuddyFetchError(std::nullopt);
    Fetch again = fetch();
    EXPECT_FALSE(again.error);
    ASSERT_EQ(again.buddies.size(), 1u);
    // With the error cleared the next fetch returns the current list, just dave.
    EXPECT_EQ(again.buddies[0].username, "dave");
}

// Both clients are dropped from the session by the service, each with its own event, and neither
// stays signed in.
TEST_F(ImTwoClients, SignedInElsewhereAndRemovedFromServer) {
    Client alice = signedIn("alice");
    Client bob = signedIn("bob");
    service->signInElsewhere("alice");
    service->removeFromServer("bob");
    runUntilIdle();
    EXPECT_EQ(alice.delegate->events, (std::vector<std::string>{"elsewhere"}));
    EXPECT_EQ(bob.delegate->events, (std::vector<std::string>{"removed"}));
    EXPECT_FALSE(alice->isLoggedIn());
    EXPECT_FALSE(bob->isLoggedIn());
}
