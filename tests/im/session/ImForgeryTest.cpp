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

namespace {

// A one-to-one stanza from carol, who is in none of bob's groups, asking for a receipt.
std::string strangersMessage(const std::string& id, const std::string& payload) {
    return "<message type='chat' from='parle#client_carol@im.test/phone' to='parle#client_bob@im.test' id='" + id +
           "'><body>" + ImStanza::escape(payload, false) + "</body><request xmlns='urn:xmpp:receipts'/></message>";
}

std::string strangersText(const std::string& text) {
    return R"({"from":"carol","to":"bob","bodies":[{"type":"txt","msg":")" + text + R"("}]})";
}

}  // namespace

// Carol reuses the id of the lawyer's message in bob's group for a voice
// message of her own, after enough others that bob's client no longer
// remembers the id: her message is hers, in her conversation, and the group's
// message keeps its text, its sender and its avatar through her voice's
// download and bob's read receipt to her.
TEST_F(ImForgery, AStrangersMessageReusingAGroupMessagesIdLeavesTheGroupsMessageAsItWas) {
    service->createGroup("g1", "律师团", {"alice", "bob"});
    Client alice = signedIn("alice");
    Client bob = signedIn("bob");
    auto said = text("g1", "请看合同第三条", ImMessageType::GroupChat);
    said->setExt(fnd::Dictionary{{"PLNICK", "王律师"}, {"PLHEAD", "http://files.im.test/avatars/wang.png"}});
    alice->sendMessage(said);
    runUntilIdle();
    ASSERT_EQ(bob.delegate->received.size(), 1u);
    const std::string id = bob.delegate->received[0]->messageId();
    auto groupsMessage = [&] {
        return bob->conversationForChatter("g1", ImConversationType::GroupChat)->latestMessage();
    };
    ASSERT_TRUE(groupsMessage());
    const std::string before = ImCodec::payload(*groupsMessage(), groupsMessage()->groupSenderName());

    for (int i = 0; i < 10; ++i) service->inject("bob", strangersMessage("filler" + std::to_string(i), strangersText("hi")));
    const auto voice = fileStore->keep(fnd::Data::fromString("#!AMR\ncarol"), "audio");
    service->inject("bob", strangersMessage(id, R"({"from":"carol","to":"bob","bodies":[{"type":"audio","url":")" +
                                                    voice.url + R"(","secret":")" + voice.secret +
                                                    R"(","filename":"audio","length":3,"file_length":11}],)"
                                                    R"("ext":{"PLNICK":"Carol","PLHEAD":"http://evil.example/c.png"}})"));
    runUntilIdle();

    ASSERT_EQ(bob.delegate->received.size(), 12u) << "her message reached bob, as any other would";
    auto hers = bob.delegate->received.back();
    EXPECT_EQ(hers->conversationChatter(), "carol");
    ASSERT_EQ(bob.delegate->attachmentChanges.size(), 1u) << "her voice was fetched";
    EXPECT_FALSE(bob.delegate->attachmentChanges[0].second);
    bob->sendReadAckForMessage(hers);
    runUntilIdle();

    auto kept = groupsMessage();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->messageId(), id);
    EXPECT_EQ(kept->bodies().at(0)->messageBodyType(), ImMessageBodyType::Text);
    EXPECT_EQ(ImCodec::payload(*kept, kept->groupSenderName()), before) << "text, sender and avatar as alice wrote them";
    EXPECT_FALSE(kept->isReadAcked()) << "bob's receipt was for carol's message";
    EXPECT_EQ(bob->conversationForChatter("g1", ImConversationType::GroupChat)->loadNumbersOfMessages(10, 1LL << 62).size(),
              1u);

    auto stored = bob->conversationForChatter("carol", ImConversationType::Chat)->latestMessage();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->messageId(), id) << "filed under her conversation with the id she sent";
    auto f = stored->bodies().at(0)->fields();
    EXPECT_EQ(f.type, ImMessageBodyType::Voice);
    EXPECT_EQ(f.attachmentState, ImAttachmentState::Succeeded);
    EXPECT_EQ(fnd::files::read(f.localPath)->toString(), "#!AMR\ncarol");
    EXPECT_TRUE(stored->isReadAcked());
}

// A stranger who guesses the id a group message will have and sends it first
// does not make bob's client drop the group's message as a copy of hers. The
// loopback service's ids cannot be guessed: the group's message comes here as
// a service whose ids can be would relay it, under the stranger's id.
TEST_F(ImForgery, AStrangersMessageSentFirstWithAnIdDoesNotDropTheGroupsMessageWithIt) {
    service->createGroup("g1", "律师团", {"alice", "bob"});
    Client bob = signedIn("bob");
    const std::string guessed = "0123456789abcdef0123456789abcdef";
    service->inject("bob", strangersMessage(guessed, strangersText("first")));
    auto said = ImMessage::create("g1", {ImMessageBody::text("请看合同第三条")});
    said->setMessageType(ImMessageType::GroupChat);
    said->setFrom("alice");
    auto relayed = ImCodec::messageStanza(imtest::testAddressing(), *said, ImCodec::payload(*said), imtest::testKey());
    ASSERT_TRUE(relayed);
    relayed->attr("type", "groupchat").attr("id", guessed)
        .attr("from", ImCodec::memberAddress(imtest::testAddressing(), "g1", "alice"));
    service->inject("bob", relayed->toXML());
    runUntilIdle();

    ASSERT_EQ(bob.delegate->received.size(), 2u);
    EXPECT_EQ(bob.delegate->received[0]->conversationChatter(), "carol");
    EXPECT_EQ(bob.delegate->received[1]->messageId(), guessed);
    EXPECT_EQ(bob.delegate->received[1]->conversationChatter(), "g1");
    auto kept = bob->conversationForChatter("g1", ImConversationType::GroupChat)->latestMessage();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->bodies().at(0)->text(), "请看合同第三条");
}

// A peer may date its own message as it likes, and a server that passes on
// what senders write brings its stamp along: a delay the peer wrote, whoever
// it names as its author, leaves the time the message arrived. A message the
// server kept for later is dated by the server's stamp, added after the
// sender's, even after a peer's that claims to be the server's.
TEST_F(ImForgery, APeersOwnDelayStampDatesNothing) {
    Client alice = signedIn("alice");
    advance(60);
    const long long arrival = 1'700'000'060'000LL;
    auto delay = [](const std::string& by, const std::string& stamp) {
        std::string d = "<delay xmlns='urn:xmpp:delay' stamp='" + stamp + "'";
        if (!by.empty()) d += " from='" + by + "'";
        return d + "/>";
    };
    // Bob's message as such a server hands it to alice.
    auto deliverDated = [&](const std::string& text, const std::string& delays) {
        service->inject("alice", "<message type='chat' from='parle#client_bob@im.test/phone' "
                                 "to='parle#client_alice@im.test' id='" + text + "'><body>" +
                                     ImStanza::escape(payload("alice", text), false) + "</body>" + delays +
                                     "</message>");
        runUntilIdle();
    };
    int n = 0;
    for (const char* by : {"", "parle#client_bob@im.test", "parle#client_bob@im.test/pad", "evil.example",
                           "parle#client_g1@conference.im.test"}) {
        const std::string text = "dated" + std::to_string(++n);
        deliverDated(text, delay(by, "2015-01-01T00:00:00Z"));
        auto got = alice->conversationForChatter("bob", ImConversationType::Chat)->latestMessage();
        ASSERT_TRUE(got) << by;
        EXPECT_EQ(got->bodies().at(0)->text(), text) << by;
        EXPECT_GE(got->timestamp(), arrival) << by << ": a peer's delay dated its message";
    }
    EXPECT_EQ(alice.delegate->received.size(), 5u);
    EXPECT_TRUE(alice.delegate->offline.empty());

    deliverDated("kept", delay("im.test", "2015-01-01T00:00:00Z") +
                             delay("im.test", ImCodec::formatStamp(arrival + 30'000)));
    ASSERT_EQ(alice.delegate->offline.size(), 1u);
    ASSERT_EQ(alice.delegate->offline[0].size(), 1u);
    EXPECT_EQ(alice.delegate->offline[0][0]->timestamp(), arrival + 30'000) << "the server's stamp, when it kept it";
}

// Our service takes off every delay stamp a sender wrote, even one in the
// service's or the room's name, before it relays the message: each arrives as
// new, dated when it came. What it holds for someone away, and a group's
// history, come with the service's own stamp alone.
TEST_F(ImForgery, TheServiceTakesOffTheDelayStampsSendersWrite) {
    service->createGroup("g1", "律师团", {"alice", "bob"});
    service->createChatroom("r1", "咨询室");
    Client alice = signedIn("alice");
    Client bob = signedIn("bob");
    for (Client* c : {&alice, &bob}) (*c)->joinChatroom("r1", {});
    runUntilIdle();
    auto spy = std::make_shared<imtest::StanzaSpy>();
    spy->session = alice.manager;
    alice.transport->setListener(spy);
    advance(60);
    const long long now = 1'700'000'060'000LL;

    // The delays on the stanza of a message carrying `text`, as "from@stamp".
    auto delaysOf = [&](const std::string& text) {
        std::vector<std::string> out;
        for (const auto& s : spy->messages) {
            const ImStanza* body = s.child("body");
            if (!body || body->text().find(text) == std::string::npos) continue;
            for (const auto& c : s.children())
                if (c.localName() == "delay") out.push_back(c.attrOr("from") + "@" + c.attrOr("stamp"));
        }
        return out;
    };
    struct Case {
        const char *to, *by;  // the addressee, and whose name the sender's delays give
        bool chatroom;
    };
    const Case cases[] = {{"alice", "im.test", false},
                          {"g1", "parle#client_g1@conference.im.test", false},
                          {"g1", "im.test", false},
                          {"r1", "parle#client_r1@conference.im.test", true}};
    auto sendDated = [&](const Case& c, const std::string& text) {
        const bool group = std::string(c.to) != "alice";
        std::string xml = "<message type='" + std::string(group ? "groupchat" : "chat") + "' to='parle#client_" + c.to +
                          (group ? "@conference.im.test" : "@im.test") + "' id='" + text + "'><body>" +
                          ImStanza::escape(payload(c.to, text), false) + "</body>";
        if (c.chatroom) xml += "<roomtype xmlns='parle:x:roomtype' type='chatroom'/>";
        for (const char* stamp : {"2015-01-01T00:00:00Z", "2016-01-01T00:00:00Z"})
            xml += "<delay xmlns='urn:xmpp:delay' from='" + std::string(c.by) + "' stamp='" + stamp + "'/>";
        ASSERT_TRUE(bob.transport->send(*ImStanza::parse(xml + "</message>")));
        runUntilIdle();
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string text = "live" + std::to_string(++n);
        SCOPED_TRACE(std::string(c.to) + " dated by " + c.by);
        sendDated(c, text);
        ASSERT_EQ(spy->carrying(text), 1u);
        EXPECT_EQ(delaysOf(text), std::vector<std::string>{});
        ASSERT_EQ(alice.delegate->received.size(), static_cast<std::size_t>(n)) << "taken as new, not as kept";
        EXPECT_EQ(alice.delegate->received.back()->bodies().at(0)->text(), text);
        EXPECT_GE(alice.delegate->received.back()->timestamp(), now);
    }
    EXPECT_TRUE(alice.delegate->offline.empty());

    service->dropStream("alice");
    runUntilIdle();
    advance(30);
    sendDated(cases[0], "away1");
    advance(1);
    sendDated(cases[1], "away2");
    advance(60);
    service->restoreStream("alice");
    runUntilIdle();
    EXPECT_EQ(delaysOf("away1"), std::vector<std::string>{"im.test@" + ImCodec::formatStamp(now + 30'000)});
    EXPECT_EQ(delaysOf("away2"), std::vector<std::string>{"im.test@" + ImCodec::formatStamp(now + 31'000)});
    ASSERT_EQ(alice.delegate->offline.size(), 1u);
    ASSERT_EQ(alice.delegate->offline[0].size(), 2u);
    EXPECT_EQ(alice.delegate->offline[0][0]->timestamp(), now + 30'000);
    EXPECT_EQ(alice.delegate->offline[0][1]->timestamp(), now + 31'000);

    ImStanza history("message");
    history.attr("to", "parle#client_g1@conference.im.test").attr("id", "history1");
    history.add(ImStanza("body").text(payload("g1", "history1")));
    ASSERT_TRUE(service->postToGroup("g1", "bob", history, now - 86'400'000));
    runUntilIdle();
    EXPECT_EQ(delaysOf("history1"), std::vector<std::string>{"im.test@" + ImCodec::formatStamp(now - 86'400'000)});
    ASSERT_EQ(alice.delegate->offline.size(), 2u);
    EXPECT_EQ(alice.delegate->offline[1].at(0)->timestamp(), now - 86'400'000);
}
