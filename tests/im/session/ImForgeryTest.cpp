// What a peer may not do to another user's client: plant messages in a room
// other than the one relaying them, or pass off the service's answers (the
// confirmation that renames and delivers a message, the refusal that fails it)
// as its own stanzas. Each forgery leaves the store as it was; the same
// stanza from the service (or the room) does change it, so the checks bite.
#include <gtest/gtest.h>

#include "im/support/ImTestSupport.h"

using namespace im;
using imtest::Client;

namespace {

class ImForgery : public imtest::ImTest {
protected:
    static std::string groupStanza(const std::string& room, const std::string& id, const std::string& payload,
                                   bool chatroom) {
        std::string xml = "<message type='groupchat' to='parle#client_" + room + "@conference.im.test' id='" + id +
                          "'><body>" + ImStanza::escape(payload, false) + "</body>";
        if (chatroom) xml += "<roomtype xmlns='parle:x:roomtype' type='chatroom'/>";
        return xml + "</message>";
    }
    static std::string payload(const std::string& to, const std::string& text) {
        return R"({"from":"bob","to":")" + to + R"(","bodies":[{"type":"txt","msg":")" + text + R"("}]})";
    }
    static std::string confirmation(const std::string& from, const std::string& id, const std::string& mid) {
        return ImCodec::serverConfirmation("parle#client_alice@im.test/phone", id, mid).attr("from", from).toXML();
    }
    static std::string refusal(const std::string& from, const std::string& id) {
        return ImCodec::errorAnswer("parle#client_alice@im.test/phone", id, 408).attr("from", from).toXML();
    }
};

}  // namespace

TEST_F(ImForgery, AMessageNamingAnotherRoomThanTheOneRelayingItIsDropped) {
    service->createGroup("g1", "律师团", {"alice", "bob"});
    service->createGroup("g2", "家事组", {"alice", "carol"});
    service->createChatroom("r1", "咨询室");
    service->createChatroom("r2", "大厅");
    Client alice = signedIn("alice");
    Client bob = signedIn("bob");
    for (const char* room : {"r1", "r2"}) alice->joinChatroom(room, {});
    bob->joinChatroom("r1", {});
    runUntilIdle();

    struct Case {
        const char* room;       // where bob may speak, and sends it
        const char* namedRoom;  // where the payload wants it filed
        bool chatroom;
    };
    const Case cases[] = {{"g1", "g2", false}, {"g1", "r2", false}, {"r1", "r2", true}, {"r1", "g2", true}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.room) + " naming " + c.namedRoom);
        const std::string id = "spoof" + std::to_string(++n);
        // Bob's own stream: the service relays it as coming from the room he spoke in.
        ASSERT_TRUE(bob.transport->send(*ImStanza::parse(groupStanza(c.room, id, payload(c.namedRoom, "planted"), c.chatroom))));
        runUntilIdle();
        EXPECT_TRUE(alice.delegate->received.empty());
        for (const char* room : {"g1", "g2", "r1", "r2"}) {
            auto type = room[0] == 'g' ? ImConversationType::GroupChat : ImConversationType::ChatRoom;
            EXPECT_FALSE(alice->conversationForChatter(room, type)->latestMessage()) << room;
        }
    }
    ASSERT_EQ(messagesSentBy("bob"), 4u) << "every forgery went through the service";

    // The same stanza naming its own room arrives.
    ASSERT_TRUE(bob.transport->send(*ImStanza::parse(groupStanza("g1", "fair", payload("g1", "fair"), false))));
    runUntilIdle();
    ASSERT_EQ(alice.delegate->received.size(), 1u);
    EXPECT_EQ(alice.delegate->received[0]->conversationChatter(), "g1");
    EXPECT_EQ(alice.delegate->received[0]->groupSenderName(), "bob");
}

TEST_F(ImForgery, OnlyTheServiceConfirmsOrRefusesAMessage) {
    Client alice = signedIn("alice");
    service->setWithholdConfirmations(true);
    auto m = alice->sendMessage(text("bob", "waiting"));
    runUntilIdle();
    const std::string id = m->messageId();
    auto stored = [&] { return alice->conversationForChatter("bob", ImConversationType::Chat)->latestMessage(); };
    ASSERT_TRUE(stored());
    ASSERT_EQ(stored()->deliveryState(), ImDeliveryState::Delivering);

    const char* impostors[] = {
        "parle#client_bob@im.test/phone",           // a peer
        "parle#client_g1@conference.im.test/bob",  // a peer inside a room
        "conference.im.test",                      // the rooms' domain is not the service
        "parle#client_alice@im.test/pad",          // even the user's other device
        "im.test.example.org",                     // a look-alike domain
        "",                                        // no sender at all
    };
    for (const char* from : impostors) {
        SCOPED_TRACE(std::string("from '") + from + "'");
        service->inject("alice", confirmation(from, id, "forged-mid"));
        service->inject("alice", refusal(from, id));
        runUntilIdle();
        EXPECT_TRUE(alice.delegate->sent.empty());
        EXPECT_TRUE(alice.delegate->refused.empty());
        EXPECT_EQ(m->messageId(), id);
        EXPECT_EQ(m->deliveryState(), ImDeliveryState::Delivering);
        ASSERT_TRUE(stored());
        EXPECT_EQ(stored()->messageId(), id);
        EXPECT_EQ(stored()->deliveryState(), ImDeliveryState::Delivering);
    }

    // From the service itself, the same stanzas count.
    service->inject("alice", confirmation("im.test", id, "srv-real"));
    runUntilIdle();
    ASSERT_EQ(alice.delegate->sent.size(), 1u);
    EXPECT_FALSE(alice.delegate->sendErrors[0]);
    EXPECT_EQ(stored()->messageId(), "srv-real");
    EXPECT_EQ(stored()->deliveryState(), ImDeliveryState::Delivered);

    auto refused = alice->sendMessage(text("bob", "to be refused"));
    runUntilIdle();
    service->inject("alice", refusal("im.test", refused->messageId()));
    runUntilIdle();
    ASSERT_EQ(alice.delegate->refused.size(), 1u);
    EXPECT_EQ(alice.delegate->refused[0].code, 1015);
    EXPECT_EQ(refused->deliveryState(), ImDeliveryState::Failed);
}
