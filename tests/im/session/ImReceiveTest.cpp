// The receive pipeline: receipts answered, copies of a message, equal timestamps,
// offline messages with delay stamps, maintenance commands, left groups and
// chatrooms not joined, read acks and who may send them.
#include <gtest/gtest.h>

#include <algorithm>

#include "im/support/ImTestSupport.h"

using namespace im;
using imtest::Client;

namespace {

// Fixture for the receive path: each test signs carol in and uses `service->inject` to push raw
// stanzas down her stream, then reads back what her client answered and what reached its delegate.
class ImReceive : public imtest::ImTest {
protected:
    // A one-to-one stanza from alice's phone to carol, as the service delivers it.
    std::string fromAlice(const std::string& id, const std::string& payload, const std::string& extra = {}) {
        // The payload is escaped with `ImStanza::escape(payload, false)`, so JSON quotes and
        // brackets do not break the XML. `extra` goes after the body inside the message element;
        // the tests pass "<encrypt/>" there to mark the body as encrypted.
        return "<message type='chat' from='parle#client_alice@im.test/phone' to='parle#client_carol@im.test' id='" +
               id + "'><body>" + ImStanza::escape(payload, false) + "</body>" + extra + "</message>";
    }
    static std::string textPayload(const std::string& t) {
        // `t` is spliced into the JSON as it stands, without escaping, so every caller passes
        // plain words. For example, "hi" gives
        // {"from":"alice","to":"carol","bodies":[{"type":"txt","msg":"hi"}]}.
        return R"({"from":"alice","to":"carol","bodies":[{"type":"txt","msg":")" + t + R"("}]})";
    }
};

}  // namespace

TEST_F(ImReceive, AnswersEachChatMessageWithAReceipt) {
    Client carol = signedIn("carol");
    service->inject("carol", fromAlice("m1", textPayload("hi")));
    runUntilIdle();
    ASSERT_EQ(carol.delegate->received.size(), 1u);
    // `receivedFrom("carol")` lists the stanzas carol's client sent up to the service, so its
    // single entry here is the receipt.
    auto sent = service->receivedFrom("carol");
    ASSERT_EQ(sent.size(), 1u);
    auto receipt = ImStanza::parse(sent[0]);
    ASSERT_TRUE(receipt);
    // The receipt goes back to the full sending address with its resource ("/phone"), not to the
    // bare user.
    EXPECT_EQ(receipt->attrOr("to"), "parle#client_alice@im.test/phone");
    EXPECT_EQ(receipt->attrOr("id"), "m1");
    ASSERT_TRUE(receipt->child("received", kReceiptsNamespace));
    EXPECT_EQ(receipt->child("received")->attrOr("id"), "m1");
    EXPECT_EQ(carol.delegate->unreadChanges, 1);
    EXPECT_EQ(carol->conversationForChatter("alice", ImConversationType::Chat)->unreadMessagesCount(), 1);
}

// Each case draws one of three outcomes: no answer at all, a release sent to the service domain
// naming the original stanza, or an ordinary receipt echoing its id.
TEST_F(ImReceive, WhatIsNotStoredIsAnsweredToTheServiceAloneAndTheRestWithAReceipt) {
    struct Case {
        const char* what;
        std::string xml;
        // A null pointer here means the case expects carol's client to send nothing.
        const char* answeredTo;  // nothing: no answer
        bool released = false;   // answered to the service alone: nothing of it is stored
    };
    // A group message's sender is the group address with the member's name as resource.
    const std::string group = "parle#client_g1@conference.im.test";
    const Case cases[] = {
        {"a group's message without a body",
         "<message type='groupchat' from='" + group + "/alice' id='g-empty'><subject>律师团</subject></message>",
         "im.test", true},
        {"a peer's message another client wrote, in plain text",
         "<message type='chat' from='parle#client_alice@im.test/desk' id='c-plain'><body>hello</body></message>", "im.test",
         true},
        {"the service's state message", "<message from='im.test' id='s-state'><x xmlns='parle:x:state'/></message>",
         "im.test"},
        {"the service's state message with a body",
         "<message type='normal' from='im.test' id='s-body'><body>notice</body></message>", "im.test"},
        {"a peer's chat message without a body",
         "<message type='chat' from='parle#client_alice@im.test/phone' id='c-empty'><composing/></message>", nullptr},
    };
    Client carol = signedIn("carol");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // `before` counts the answers already sent, so each case checks only the answer its own
        // stanza drew.
        const auto before = service->receivedFrom("carol").size();
        const std::string id = ImStanza::parse(c.xml)->attrOr("id");
        service->inject("carol", c.xml);
        runUntilIdle();
        auto sent = service->receivedFrom("carol");
        // The case expects no answer, so the count of stanzas sent up must not have moved.
        if (!c.answeredTo) {
            EXPECT_EQ(sent.size(), before);
            continue;
        }
        ASSERT_EQ(sent.size(), before + 1);
        auto receipt = ImStanza::parse(sent.back());
        ASSERT_TRUE(receipt);
        EXPECT_EQ(receipt->attrOr("to"), c.answeredTo);
        // A release has no receipt child and an empty id. It carries the original stanza's id and
        // sender in a child in the keeping namespace.
        if (c.released) {
            EXPECT_FALSE(receipt->child("received", kReceiptsNamespace)) << "its sender is not told it was stored";
            EXPECT_EQ(receipt->attrOr("id"), "") << "an error answer to it names nothing the user sent";
            const ImStanza* release = receipt->child("release", kKeepingNamespace);
            ASSERT_TRUE(release);
            EXPECT_EQ(release->attrOr("id"), id);
            EXPECT_EQ(release->attrOr("from"), ImStanza::parse(c.xml)->attrOr("from"));
            continue;
        }
        // Every other case is answered with a receipt whose id and received child both repeat the
        // injected id.
        EXPECT_EQ(receipt->attrOr("id"), id);
        ASSERT_TRUE(receipt->child("received", kReceiptsNamespace));
        EXPECT_EQ(receipt->child("received")->attrOr("id"), id);
    }
    EXPECT_TRUE(carol.delegate->received.empty()) << "none of them is a chat message for the app";
}

// A message comes again (the service offers again what it did not hear
// acknowledged): each copy is acknowledged, so that the service lets go of it,
// but the message is shown and stored once, however late the copy comes. A
// copy is the same sender's message with the same id in the same conversation:
// another member's in a group, or the user's own from another device, is
// another message.
TEST_F(ImReceive, AMessageIsShownAndStoredOnceHoweverLateItComesAgain) {
    Client carol = signedIn("carol");
    // Builds a real group stanza through the codec, then overwrites its sender and id. This lets
    // two members' messages share the id "dup".
    auto inGroup = [](const std::string& member, const std::string& id, const std::string& text) {
        auto m = ImMessage::create("g7", {ImMessageBody::text(text)});
        m->setMessageType(ImMessageType::GroupChat);
        m->setFrom(member);
        auto stanza = ImCodec::messageStanza(imtest::testAddressing(), *m, ImCodec::payload(*m), imtest::testKey());
        EXPECT_TRUE(stanza);
        if (!stanza) return std::string();
        stanza->attr("from", ImCodec::memberAddress(imtest::testAddressing(), "g7", member)).attr("id", id);
        return stanza->toXML();
    };
    // Carol's own message from her "pad" resource, sent to alice with id "dup". It has the same id
    // as alice's message but a different sender, so it is not a copy.
    const std::string ownFromPad =
        "<message type='chat' from='parle#client_carol@im.test/pad' id='dup'><body>" +
        ImStanza::escape(R"({"from":"carol","to":"alice","bodies":[{"type":"txt","msg":"mine"}]})", false) +
        "</body></message>";
    struct Arrival {
        std::string xml;
        std::string shown;  // the text it is shown with; empty for a copy
    };
    // The list holds five first arrivals, then 12 fillers, then 4 late copies: 21 stanzas in all.
    // An empty `shown` marks a copy that must not appear.
    std::vector<Arrival> arrivals = {
        {fromAlice("dup", textPayload("first")), "first"},
        {fromAlice("dup", textPayload("copy at once")), ""},
        {ownFromPad, "mine"},
        {inGroup("alice", "dup", "alice in g7"), "alice in g7"},
        {inGroup("bob", "dup", "bob in g7"), "bob in g7"},
    };
    // Enough others that the copies below come long after their first.
    for (int i = 0; i < 12; ++i) {
        const std::string other = "other " + std::to_string(i);
        arrivals.push_back({fromAlice("o" + std::to_string(i), textPayload(other)), other});
    }
    // Each late copy repeats the sender, id and conversation of one of the first four distinct
    // messages, with other text. None may be shown or stored.
    for (const auto& late : {fromAlice("dup", textPayload("late copy")), ownFromPad, inGroup("alice", "dup", "late"),
                             inGroup("bob", "dup", "late")})
        arrivals.push_back({late, ""});

    std::vector<std::string> expected;
    // After every injection the whole received list is compared, so a copy shown at any step shows
    // up as an extra entry at that step.
    for (std::size_t i = 0; i < arrivals.size(); ++i) {
        SCOPED_TRACE(arrivals[i].xml);
        service->inject("carol", arrivals[i].xml);
        runUntilIdle();
        if (!arrivals[i].shown.empty()) expected.push_back(arrivals[i].shown);
        std::vector<std::string> shown;
        for (const auto& m : carol.delegate->received) shown.push_back(m->bodies().at(0)->text());
        EXPECT_EQ(shown, expected);
        // Every arrival, copies included, draws exactly one answer. For example, after index 1
        // (the immediate copy) two answers have gone up.
        EXPECT_EQ(service->receivedFrom("carol").size(), i + 1) << "each copy is acknowledged";
    }
    auto stored = [&](const std::string& chatter, ImConversationType type) {
        std::vector<std::string> texts;
        // Loads up to 100 messages before 1 << 50 ms, a time past any test timestamp, and keeps
        // those with id "dup". They are sorted so the check ignores storage order.
        for (const auto& m : carol->conversationForChatter(chatter, type)->loadNumbersOfMessages(100, 1LL << 50))
            if (m->messageId() == "dup") texts.push_back(m->bodies().at(0)->text());
        std::sort(texts.begin(), texts.end());
        return texts;
    };
    // The texts of alice's copies, "copy at once" and "late copy", are absent: the first arrival's
    // content is what is kept.
    EXPECT_EQ(stored("alice", ImConversationType::Chat), (std::vector<std::string>{"first", "mine"}));
    EXPECT_EQ(stored("g7", ImConversationType::GroupChat), (std::vector<std::string>{"alice in g7", "bob in g7"}));
}

TEST_F(ImReceive, SpreadsEqualTimestampsByAMillisecond) {
    Client carol = signedIn("carol");
    // All three are injected before the queue runs, so they arrive at the same virtual instant.
    for (const char* id : {"a", "b", "c"}) service->inject("carol", fromAlice(id, textPayload(id)));
    runUntilIdle();
    ASSERT_EQ(carol.delegate->received.size(), 3u);
    // The first message takes the clock's time as it is; the second and third would equal it and
    // are moved to t + 1 and t + 2.
    const long long t = 1'700'000'000'000LL;
    EXPECT_EQ(carol.delegate->received[0]->timestamp(), t);
    EXPECT_EQ(carol.delegate->received[1]->timestamp(), t + 1);
    EXPECT_EQ(carol.delegate->received[2]->timestamp(), t + 2);
    // Loads up to 10 messages before t + 10; the index check shows they come oldest first.
    auto history = carol->conversationForChatter("alice", ImConversationType::Chat)->loadNumbersOfMessages(10, t + 10);
    ASSERT_EQ(history.size(), 3u);
    EXPECT_EQ(history[2]->messageId(), "c") << "the order survives the store";
    // After 5 ms, "d" arrives at t + 5, which is past t + 2, so it keeps its own time rather than
    // being bumped.
    advance(0.005);
    service->inject("carol", fromAlice("d", textPayload("d")));
    runUntilIdle();
    EXPECT_EQ(carol.delegate->received.back()->timestamp(), t + 5);
}

TEST_F(ImReceive, OfflineMessagesArriveAsOneBatchWithTheirDelayStamps) {
    Client alice = signedIn("alice");
    Client bob = signedIn("bob");
    // Bob's stream is cut while his client still counts as signed in; the service holds what comes
    // for him.
    service->dropStream("bob");
    runUntilIdle();
    alice->sendMessage(text("bob", "one"));
    runUntilIdle();
    advance(10);
    alice->sendMessage(text("bob", "two"));
    runUntilIdle();
    EXPECT_EQ(service->offlineCount("bob"), 2u);
    // The 50 s gap before reconnecting checks that the timestamps come from the delay stamps (send
    // times 0 and 10 s) and not from when the batch arrives.
    advance(50);
    service->restoreStream("bob");
    runUntilIdle();
    EXPECT_TRUE(bob.delegate->received.empty()) << "offline messages come as a batch";
    ASSERT_EQ(bob.delegate->offline.size(), 1u);
    ASSERT_EQ(bob.delegate->offline[0].size(), 2u);
    EXPECT_EQ(bob.delegate->offline[0][0]->timestamp(), 1'700'000'000'000LL);
    EXPECT_EQ(bob.delegate->offline[0][1]->timestamp(), 1'700'000'010'000LL);
    EXPECT_EQ(bob->conversationForChatter("alice", ImConversationType::Chat)->unreadMessagesCount(), 2);
}

TEST_F(ImReceive, ConsumesTheServiceMaintenanceCommands) {
    Client carol = signedIn("carol");
    // Nine command actions: the eight `pk_` ones are taken by the client itself, and only
    // `app_refresh` reaches the delegate.
    for (const char* action : {"pk_retrieve_dns", "pk_upload_dns", "pk_change_appkey", "pk_change_servers",
                               "pk_start_debug", "pk_stop_debug", "pk_upload_log", "pk_print_user", "app_refresh"}) {
        // Each stanza's id is its action name, so no two share an id and none is dropped as a copy
        // of another.
        service->inject("carol", fromAlice(action, std::string(R"({"from":"alice","to":"carol","bodies":[{"type":"cmd","action":")") +
                                                       action + R"("}]})"));
    }
    runUntilIdle();
    ASSERT_EQ(carol.delegate->commands.size(), 1u) << "only the app's own command reaches it";
    EXPECT_EQ(carol.delegate->commands[0]->bodies()[0]->action(), "app_refresh");
    EXPECT_TRUE(carol.delegate->received.empty());
    EXPECT_TRUE(carol->conversations().empty()) << "commands are not stored";
    EXPECT_EQ(carol->appKey(), imtest::kAppKey) << "nothing acted on pk_change_appkey";
}

TEST_F(ImReceive, DropsUnreadablePayloadsWithoutACallback) {
    Client carol = signedIn("carol");
    service->inject("carol", fromAlice("x1", "not json"));
    service->inject("carol", fromAlice("x2", R"({"from":null,"to":"carol","bodies":[]})"));
    // x1 has no JSON, x2 has a null sender and no bodies, and x3's payload names a sender other
    // than the stanza's. The unterminated stanza after x4 is not well-formed XML.
    service->inject("carol", fromAlice("x3", R"({"from":"mallory","to":"carol","bodies":[{"type":"txt","msg":"I am alice"}]})"));
    // Encrypted with the test key and marked with <encrypt/>, this is the only payload the client
    // can read, so "sealed" is the one message expected.
    service->inject("carol", fromAlice("x4", *ImCodec::encrypt(textPayload("sealed"), imtest::testKey()), "<encrypt/>"));
    service->inject("carol", "<message type='chat'><body>broken");
    runUntilIdle();
    ASSERT_EQ(carol.delegate->received.size(), 1u);
    EXPECT_EQ(carol.delegate->received[0]->bodies()[0]->text(), "sealed");
    EXPECT_TRUE(carol.delegate->commands.empty());
    EXPECT_TRUE(carol.delegate->offline.empty());
}

TEST_F(ImReceive, DropsADeeplyNestedMessageAndGoesOn) {
    Client carol = signedIn("carol");
    // Deep enough to overflow the stack of a reader that recurses without a limit.
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    const std::string ext = R"({"from":"alice","to":"carol","ext":{"a":)" + deep + R"(},"bodies":[{"type":"txt","msg":"x"}]})";
    const std::string param = R"({"from":"alice","to":"carol","bodies":[{"type":"cmd","action":"x","param":)" + deep + "}]}";
    service->inject("carol", fromAlice("d1", ext));
    service->inject("carol", fromAlice("d2", param));
    // The same nested payloads are also sent encrypted, so the decrypted text goes through the
    // same depth limit.
    service->inject("carol", fromAlice("d3", *ImCodec::encrypt(ext, imtest::testKey()), "<encrypt/>"));
    service->inject("carol", fromAlice("d4", *ImCodec::encrypt(param, imtest::testKey()), "<encrypt/>"));
    // Injected last, this shows the stream keeps being read after the nested stanzas are dropped.
    service->inject("carol", fromAlice("after", textPayload("still here")));
    runUntilIdle();
    ASSERT_EQ(carol.delegate->received.size(), 1u);
    EXPECT_EQ(carol.delegate->received[0]->bodies()[0]->text(), "still here");
    EXPECT_TRUE(carol.delegate->commands.empty());
    auto stored = carol->conversationForChatter("alice", ImConversationType::Chat)->loadNumbersOfMessages(10, 1LL << 50);
    ASSERT_EQ(stored.size(), 1u) << "nothing of the nested messages is stored";
    EXPECT_EQ(stored[0]->messageId(), "after");
}

TEST_F(ImReceive, OwnMessagesFromAnotherDeviceAreFiledUnderThePeerAsRead) {
    Client carol = signedIn("carol");
    service->inject("carol",
                    "<message type='chat' from='parle#client_carol@im.test/pad' id='own'><body>" +
                        ImStanza::escape(R"({"from":"carol","to":"alice","bodies":[{"type":"txt","msg":"from my pad"}]})", false) +
                        "</body></message>");
    runUntilIdle();
    ASSERT_EQ(carol.delegate->received.size(), 1u);
    // The payload's "to" (alice) decides the conversation, not the sending account (carol).
    EXPECT_EQ(carol.delegate->received[0]->conversationChatter(), "alice");
    // Carol's own message is filed as read: the unread count stays 0 and the delegate hears no
    // unread change.
    EXPECT_EQ(carol->conversationForChatter("alice", ImConversationType::Chat)->unreadMessagesCount(), 0);
    EXPECT_EQ(carol.delegate->unreadChanges, 0);
}

TEST_F(ImReceive, ReadAcksComeFromTheReaderOnly) {
    Client alice = signedIn("alice");
    Client bob = signedIn("bob");
    Client carol = signedIn("carol");
    auto m = alice->sendMessage(text("bob", "read me"));
    runUntilIdle();
    ASSERT_EQ(bob.delegate->received.size(), 1u);
    auto received = bob.delegate->received[0];
    // Both sides hold the id the service confirmed, which is what a read ack refers to.
    EXPECT_EQ(received->messageId(), m->messageId()) << "both sides know the server's id";

    // carol cannot mark alice's message as read.
    carol->sendReadAckForMessage(std::make_shared<ImMessage>(
        imtest::receivedRecord(m->messageId(), "alice", "carol"), ImMessage::Bodies{}));
    runUntilIdle();
    EXPECT_TRUE(alice.delegate->readAcks.empty());

    bob->sendReadAckForMessage(received);
    runUntilIdle();
    ASSERT_EQ(alice.delegate->readAcks.size(), 1u);
    // The ack names the message by its server id and the reader as sender.
    EXPECT_EQ(alice.delegate->readAcks[0].chatId, m->messageId());
    EXPECT_EQ(alice.delegate->readAcks[0].from, "bob");
    // The read flag is set on alice's stored message, on the object bob's delegate received, and
    // on bob's stored copy.
    EXPECT_TRUE(alice->conversationForChatter("bob", ImConversationType::Chat)->latestMessage()->isReadAcked());
    EXPECT_TRUE(received->isReadAcked());
    EXPECT_TRUE(bob->conversationForChatter("alice", ImConversationType::Chat)->latestMessage()->isReadAcked());
}

TEST_F(ImReceive, DeliveryReceiptsOnlyWhenSwitchedOn) {
    // Each round signs in fresh clients on the same service.
    for (bool on : {false, true}) {
        Client alice = signedIn("alice");
        Client bob = makeClient();
        // Bob's options are set before `loginWithUsername`, so his session starts with the chosen
        // setting.
        auto o = bob->options();
        o.enableDeliveryNotification = on;
        bob->setOptions(o);
        bob->loginWithUsername("bob", "bob-pw", {});
        runUntilIdle();
        // `receivedFrom("bob")` keeps the earlier round's stanzas, so counting starts after them.
        std::size_t before = service->receivedFrom("bob").size();
        alice->sendMessage(text("bob", "x"));
        runUntilIdle();
        std::size_t deliveries = 0;
        for (std::size_t i = before; i < service->receivedFrom("bob").size(); ++i)
            if (service->receivedFrom("bob")[i].find("<delivery") != std::string::npos) ++deliveries;
        EXPECT_EQ(deliveries, on ? 1u : 0u) << on;
    }
}

TEST_F(ImReceive, AGroupsHistoryReachesItsMembersWithTheTimeItWasWritten) {
    service->createGroup("g7", "咨询室", {"alice", "bob", "carol"});
    Client bob = signedIn("bob");
    auto written = [&](const std::string& text) {
        auto m = ImMessage::create("g7", {ImMessageBody::text(text)});
        m->setMessageType(ImMessageType::GroupChat);
        m->setFrom("alice");
        auto stanza = ImCodec::messageStanza(imtest::testAddressing(), *m, ImCodec::payload(*m), imtest::testKey());
        EXPECT_TRUE(stanza);
        return *stanza;
    };
    // One day before the clock's 1'700'000'000'000 ms: 1'699'913'600'000.
    const long long dayAgo = 1'700'000'000'000 - 86'400'000;
    ASSERT_TRUE(service->postToGroup("g7", "alice", written("昨天"), dayAgo));
    ASSERT_TRUE(service->postToGroup("g7", "alice", written("刚才"), dayAgo + 3'600'000));
    // `postToGroup` refuses a sender who is not a member and a group that does not exist, and
    // returns false.
    EXPECT_FALSE(service->postToGroup("g7", "dave", written("外人"), dayAgo)) << "not a member";
    EXPECT_FALSE(service->postToGroup("g8", "alice", written("无群"), dayAgo)) << "no such group";
    runUntilIdle();

    // A member online has it at once, one offline at the next sign-in; both with the time it was written.
    Client carol = signedIn("carol");
    for (Client* member : {&bob, &carol}) {
        // Loads up to 10 messages before dayAgo plus one day, which covers both posts.
        auto stored = (*member)->conversationForChatter("g7", ImConversationType::GroupChat)->loadNumbersOfMessages(10, dayAgo + 86'400'000);
        ASSERT_EQ(stored.size(), 2u);
        // Each stored time is the one given to `postToGroup`, not when the member received it.
        EXPECT_EQ(stored[0]->timestamp(), dayAgo);
        EXPECT_EQ(stored[1]->timestamp(), dayAgo + 3'600'000);
        EXPECT_EQ(stored[0]->bodies().front()->text(), "昨天");
        EXPECT_EQ(stored[0]->groupSenderName(), "alice");
    }
    // `postToGroup` acts inside the service; alice never signed in, and nothing went up her
    // stream.
    EXPECT_EQ(service->receivedFrom("alice").size(), 0u) << "nothing went through alice's session";
}

TEST_F(ImReceive, AGroupMessageWrittenNowIsNewForMembersOnlineAndKeptForTheOthers) {
    service->createGroup("g7", "咨询室", {"alice", "bob", "carol"});
    Client bob = signedIn("bob");
    auto m = ImMessage::create("g7", {ImMessageBody::text("您好")});
    m->setMessageType(ImMessageType::GroupChat);
    m->setFrom("alice");
    auto stanza = ImCodec::messageStanza(imtest::testAddressing(), *m, ImCodec::payload(*m), imtest::testKey());
    ASSERT_TRUE(stanza);
    // Unlike `postToGroup`, `sendToGroup` delivers the message as new: live to members online and
    // held for the others.
    ASSERT_TRUE(service->sendToGroup("g7", "alice", *stanza));
    EXPECT_FALSE(service->sendToGroup("g7", "dave", *stanza)) << "not a member";
    EXPECT_FALSE(service->sendToGroup("g8", "alice", *stanza)) << "no such group";
    runUntilIdle();

    // Bob's client hears a new message (its app plays the sound, raises the alerts), not history.
    ASSERT_EQ(bob.delegate->received.size(), 1u);
    EXPECT_TRUE(bob.delegate->offline.empty());
    EXPECT_EQ(bob.delegate->received[0]->bodies().front()->text(), "您好");
    EXPECT_EQ(bob.delegate->received[0]->groupSenderName(), "alice");

    // Carol was away: it waits for her and comes as what she missed.
    EXPECT_EQ(service->offlineCount("carol"), 1u);
    Client carol = signedIn("carol");
    runUntilIdle();
    EXPECT_TRUE(carol.delegate->received.empty());
    // Held messages reach her as the offline batch, not through `received`.
    ASSERT_EQ(carol.delegate->offline.size(), 1u);
    ASSERT_EQ(carol.delegate->offline[0].size(), 1u);
    EXPECT_EQ(carol.delegate->offline[0][0]->bodies().front()->text(), "您好");
}
