// The IM client against a real XMPP server: a Prosody of the test's own with
// the service's modules, two or three clients of ours on loopback. The
// session runs on the virtual clock (its waits never expire here); the test
// pumps the main queue whenever a transport thread hands it work.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <iostream>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "foundation/Dispatch.h"
#include "foundation/Paths.h"
#include "im/ImStore.h"
#include "im/ImXmppTransport.h"
#include "im/support/ImCostlyStanza.h"
#include "im/support/ImXmppFixture.h"
#include "support/Harness.h"
#include "support/XmppTestSupport.h"

using namespace im;
using namespace imxmpp;

TEST_F(ImXmpp, OneToOneMessageIsConfirmedDeliveredAndReadAcked) {
    Client alice = signedIn("alice");
    Client bob = signedIn("bob");
    auto m = alice->sendMessage(text("bob", "hello 你好 <&>"));
    std::string clientId = m->messageId();
    ASSERT_TRUE(waitFor([&] { return !alice.delegate->sent.empty() && !bob.delegate->received.empty(); }));

    EXPECT_FALSE(alice.delegate->sendErrors[0]);
    EXPECT_EQ(m->deliveryState(), ImDeliveryState::Delivered);
    EXPECT_NE(m->messageId(), clientId) << "the server's id replaces the client's";
    auto stored = alice->conversationForChatter("bob", ImConversationType::Chat)->latestMessage();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->messageId(), m->messageId());
    EXPECT_EQ(stored->deliveryState(), ImDeliveryState::Delivered);

    auto got = bob.delegate->received[0];
    EXPECT_EQ(got->messageId(), m->messageId());
    EXPECT_EQ(got->from(), "alice");
    EXPECT_EQ(got->conversationChatter(), "alice");
    EXPECT_EQ(got->bodies()[0]->text(), "hello 你好 <&>");

    bob->sendReadAckForMessage(got);
    ASSERT_TRUE(waitFor([&] { return !alice.delegate->readAcks.empty(); }));
    EXPECT_EQ(alice.delegate->readAcks[0].chatId, m->messageId());
    EXPECT_EQ(alice.delegate->readAcks[0].from, "bob");
    EXPECT_TRUE(alice->conversationForChatter("bob", ImConversationType::Chat)->latestMessage()->isReadAcked());
    // Receipts and acknowledgements are never confirmed by the server.
    for (const auto& s : alice.spy->messages) {
        if (const ImStanza* r = s.child("received", kReceiptsNamespace); r && s.child("body")) {
            EXPECT_EQ(r->text(), clientId) << s.toXML();
        }
    }
}

TEST_F(ImXmpp, WrongPasswordIsRefused) {
    Client alice = makeClient();
    auto error = signIn(alice, "alice", "not-her-password");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, 1005);
    EXPECT_FALSE(alice->isLoggedIn());
}

// A server nobody answers for is not a wrong password: a loopback port on
// which nothing listens refuses the connection itself.
TEST_F(ImXmpp, AServerThatCannotBeReachedIsNotAWrongPassword) {
    const unsigned short closed = xmpptest::closedLoopbackPort();
    ASSERT_NE(closed, 0);
    Client alice = makeClient();
    ImXmppTransport::Options o;
    o.addressing = kAddressing;
    o.port = closed;
    o.allowPlaintext = true;
    o.didQueueWork = waiter.hook();
    alice.transport = std::make_shared<ImXmppTransport>(o);
    ImOptions options = alice->options();
    options.transport = alice.transport;
    alice->setOptions(options);
    auto error = signIn(alice, "alice", "alice-pw");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, static_cast<long>(ImErrorCode::ServerNotReachable));
    EXPECT_EQ(error->description, "the server cannot be reached");
    EXPECT_FALSE(alice->isLoggedIn());
}

TEST_F(ImXmpp, ForbiddenWordFailsWith1015AndIsNotDelivered) {
    Client alice = signedIn("alice");
    Client bob = signedIn("bob");
    auto bad = alice->sendMessage(text("bob", std::string("这里有") + kForbidden));
    alice->sendMessage(text("bob", "clean"));
    ASSERT_TRUE(waitFor([&] { return !alice.delegate->refused.empty() && !bob.delegate->received.empty(); }));
    EXPECT_EQ(alice.delegate->refused[0].code, 1015);
    EXPECT_EQ(alice.delegate->refused[0].id, bad->messageId());
    EXPECT_EQ(alice.delegate->refused[0].chatter, "bob");
    EXPECT_EQ(bad->deliveryState(), ImDeliveryState::Failed);
    ASSERT_EQ(bob.delegate->received.size(), 1u);
    EXPECT_EQ(bob.delegate->received[0]->bodies()[0]->text(), "clean");
    EXPECT_EQ(bob.spy->carrying(kForbidden), 0u);
}

TEST_F(ImXmpp, OfflineMessageArrivesAtTheNextSignInWithItsDelayStamp) {
    Client alice = signedIn("alice");
    auto m = alice->sendMessage(text("bob", "while you were away"));
    ASSERT_TRUE(waitFor([&] { return !alice.delegate->sent.empty(); }));
    EXPECT_FALSE(alice.delegate->sendErrors[0]);

    Client bob = signedIn("bob");
    ASSERT_TRUE(waitFor([&] { return !bob.delegate->offline.empty(); }));
    ASSERT_EQ(bob.delegate->offline[0].size(), 1u);
    auto got = bob.delegate->offline[0][0];
    EXPECT_EQ(got->bodies()[0]->text(), "while you were away");
    EXPECT_EQ(got->messageId(), m->messageId());
    EXPECT_TRUE(bob.delegate->received.empty()) << "offline messages come as one batch";

    ASSERT_EQ(bob.spy->carrying("while you were away"), 1u);
    const ImStanza* delay = nullptr;
    for (const auto& s : bob.spy->messages)
        if ((delay = s.child("delay", "urn:xmpp:delay"))) break;
    ASSERT_TRUE(delay);
    auto stamp = ImCodec::parseStamp(delay->attrOr("stamp"));
    ASSERT_TRUE(stamp);
    EXPECT_EQ(got->timestamp(), *stamp) << "the stamp's time, not the arrival";
    EXPECT_EQ(got->timestamp() % 1000, 0) << "whole seconds";
}

// A delay stamp dates a message only when the service or a room added it, so a
// sender that writes one in the service's name, to date its message as it
// pleases, has it taken off on the way.
TEST_F(ImXmpp, ASendersOwnDelayStampInTheServicesNameIsTakenOffOnTheWay) {
    Client bob = signedIn("bob");
    Client carol = signedIn("carol");
    ImStanza dated("message");
    dated.attr("type", "chat").attr("to", ImCodec::userAddress(kAddressing, "bob")).attr("id", "dated1");
    dated.add(ImStanza("body").text(R"({"from":"carol","to":"bob","bodies":[{"type":"txt","msg":"dated"}],"ext":{}})"));
    dated.add(ImStanza("delay").attr("xmlns", "urn:xmpp:delay").attr("from", kAddressing.chatDomain)
                  .attr("stamp", "2015-01-01T00:00:00Z"));
    ASSERT_TRUE(carol.transport->send(dated));
    ASSERT_TRUE(waitFor([&] { return bob.delegate->received.size() + bob.delegate->offline.size() == 1; }));
    ASSERT_EQ(bob.delegate->received.size(), 1u) << "a message passed off as one the service kept";
    EXPECT_EQ(bob.delegate->received[0]->bodies().at(0)->text(), "dated");
    for (const auto& s : bob.spy->messages)
        EXPECT_EQ(s.child("delay", "urn:xmpp:delay"), nullptr) << s.toXML();
    EXPECT_GT(bob.delegate->received[0]->timestamp(), *ImCodec::parseStamp("2016-01-01T00:00:00Z"));
}

TEST_F(ImXmpp, GroupAndChatroomMessagesReachEveryMember) {
    Client alice = signedIn("alice");
    Client bob = signedIn("bob");
    Client carol = signedIn("carol");

    std::vector<ImGroup> groups;
    alice->fetchMyGroupsList([&](const std::vector<ImGroup>& g, const std::optional<ImError>&) { groups = g; });
    ASSERT_TRUE(waitFor([&] { return !groups.empty(); }));
    EXPECT_EQ(groups[0].groupId, "g1");
    EXPECT_EQ(groups[0].groupSubject, "律师团");

    auto m = text("g1", "group hi", ImMessageType::GroupChat);
    m->setExt(fnd::Dictionary{{"PLNICK", "Alice"}, {"PLHEAD", "http://h/a.png"}});
    alice->sendMessage(m);
    ASSERT_TRUE(waitFor([&] {
        return !alice.delegate->sent.empty() && !bob.delegate->received.empty() && !carol.delegate->received.empty();
    }));
    EXPECT_FALSE(alice.delegate->sendErrors[0]);
    for (Client* c : {&bob, &carol}) {
        ASSERT_EQ(c->delegate->received.size(), 1u);
        auto got = c->delegate->received[0];
        EXPECT_EQ(got->messageType(), ImMessageType::GroupChat);
        EXPECT_EQ(got->conversationChatter(), "g1");
        EXPECT_EQ(got->groupSenderName(), "alice");
        EXPECT_EQ(got->messageId(), m->messageId());
        EXPECT_EQ(fnd::Value(*got->ext())["PLNICK"].stringValue(), "Alice");
    }

    std::vector<std::optional<ImError>> joins;
    std::vector<std::string> subjects;
    // One after the other, so that each sees the later ones come in.
    std::size_t asked = 0;
    for (Client* c : {&alice, &bob, &carol}) {
        (*c)->joinChatroom("r1", [&](const ImChatroom& r, const std::optional<ImError>& e) {
            joins.push_back(e);
            subjects.push_back(r.chatroomSubject);
        });
        ++asked;
        ASSERT_TRUE(waitFor([&] { return joins.size() == asked; }));
    }
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_FALSE(joins[i]) << i;
        EXPECT_EQ(subjects[i], "咨询室");
    }
    ASSERT_TRUE(waitFor([&] {
        auto& e = alice.delegate->events;
        return std::count(e.begin(), e.end(), "join:r1:bob") && std::count(e.begin(), e.end(), "join:r1:carol");
    }));

    auto room = text("r1", "room talk", ImMessageType::ChatRoom);
    alice->sendMessage(room);
    ASSERT_TRUE(waitFor([&] {
        return alice.delegate->sent.size() == 2 && bob.delegate->received.size() == 2 && carol.delegate->received.size() == 2;
    }));
    EXPECT_FALSE(alice.delegate->sendErrors[1]);
    for (Client* c : {&bob, &carol}) {
        auto got = c->delegate->received[1];
        EXPECT_EQ(got->messageType(), ImMessageType::ChatRoom);
        EXPECT_EQ(got->conversationChatter(), "r1");
        EXPECT_EQ(got->groupSenderName(), "alice");
        bool roomtype = false;
        for (const auto& s : c->spy->messages)
            if (const ImStanza* r = s.child("roomtype", "parle:x:roomtype"))
                roomtype = r->attrOr("type") == "chatroom" && s.child("body")->text().find("room talk") != std::string::npos;
        EXPECT_TRUE(roomtype) << "the room keeps the chatroom marker";
    }
    EXPECT_TRUE(alice.delegate->received.empty()) << "the sender gets no copy of its own messages";

    std::optional<ImError> left{ImError(-1)};
    bob->leaveChatroom("r1", [&](const ImChatroom&, const std::optional<ImError>& e) { left = e; });
    ASSERT_TRUE(waitFor([&] {
        auto& e = alice.delegate->events;
        return !left && std::count(e.begin(), e.end(), "leave:r1:bob");
    }));
}

TEST_F(ImXmpp, ImageAndVoiceTravelThroughTheFileStoreWithTheTokenOnlyThere) {
    std::string aliceToken, bobToken;
    Client alice = signedInKeepingToken("alice", aliceToken);
    Client bob = signedInKeepingToken("bob", bobToken);
    ASSERT_FALSE(aliceToken.empty());
    ASSERT_NE(aliceToken, bobToken);
    fileStore->acceptToken(aliceToken, "alice");
    fileStore->acceptToken(bobToken, "bob");

    auto image = ImMessageBody::image(fnd::Data::fromString("JPEG-BYTES"), {1200, 900}, "image.jpg");
    std::string voicePath = fnd::paths::join(fnd::paths::tmp(), "voice.amr");
    ASSERT_TRUE(fnd::files::write(voicePath, std::string("#!AMR\nvoice-bytes")));
    auto voice = ImMessageBody::voice(voicePath, "audio", 3);
    alice->sendMessage(ImMessage::create("bob", {image}));
    alice->sendMessage(ImMessage::create("bob", {voice}));
    ASSERT_TRUE(waitFor([&] {
        return alice.delegate->sent.size() == 2 && bob.delegate->received.size() == 2 &&
               bob.delegate->attachmentChanges.size() == 2;
    }));
    EXPECT_FALSE(alice.delegate->sendErrors[0]);
    EXPECT_FALSE(alice.delegate->sendErrors[1]);
    ASSERT_EQ(fileStore->files().size(), 2u);

    auto gotImage = bob.delegate->received[0]->bodies()[0]->fields();
    EXPECT_EQ(gotImage.remotePath, image->remotePath());
    EXPECT_EQ(gotImage.thumbnailState, ImAttachmentState::Succeeded);
    EXPECT_EQ(fnd::files::read(gotImage.thumbnailLocalPath)->toString(),
              sandbox::ImLoopbackFileStore::thumbnailOf(fnd::Data::fromString("JPEG-BYTES")).toString());
    auto gotVoice = bob.delegate->received[1]->bodies()[0]->fields();
    EXPECT_EQ(gotVoice.attachmentState, ImAttachmentState::Succeeded);
    EXPECT_EQ(fnd::files::read(gotVoice.localPath)->toString(), "#!AMR\nvoice-bytes");
    EXPECT_EQ(bob.delegate->received[1]->bodies()[0]->duration(), 3);
    for (const auto& [m, e] : bob.delegate->attachmentChanges) EXPECT_FALSE(e);

    // Each user's token went to the file store, and nowhere on the stream.
    std::set<std::string> bearers;
    for (const auto& r : fileStore->requests()) {
        EXPECT_EQ(r.url.rfind(std::string(kFileStoreBase) + "/", 0), 0u) << r.url;
        for (const auto& [k, v] : r.headers)
            if (k == "Authorization") bearers.insert(v);
    }
    EXPECT_EQ(bearers, (std::set<std::string>{"Bearer " + aliceToken, "Bearer " + bobToken}));
    EXPECT_EQ(bob.spy->carrying(aliceToken), 0u);
}

TEST_F(ImXmpp, StreamCutWhileSendingDeliversOnceAfterTheReconnect) {
    Client alice = signedIn("alice", /*throughRelay=*/true);
    Client bob = signedIn("bob");
    ASSERT_EQ(relay->connections(), 1);

    // Cut just as the message goes out: it is held or written again, never lost.
    relay->cut();
    auto first = alice->sendMessage(text("bob", "across the cut"));
    ASSERT_TRUE(waitFor([&] { return alice.delegate->sent.size() == 1 && bob.delegate->received.size() == 1; }));
    EXPECT_FALSE(alice.delegate->sendErrors[0]);
    EXPECT_EQ(first->deliveryState(), ImDeliveryState::Delivered);
    EXPECT_GE(relay->connections(), 2) << "the transport reconnected by itself";

    // The server routes it but its confirmation is lost with the stream: the
    // message is written again on the next stream and confirmed with the same
    // server id, and the peer still gets one copy.
    relay->muffle(true);
    auto second = alice->sendMessage(text("bob", "confirmation lost"));
    ASSERT_TRUE(waitFor([&] { return bob.spy->carrying("confirmation lost") == 1; }));
    relay->cut();
    relay->muffle(false);
    ASSERT_TRUE(waitFor([&] { return alice.delegate->sent.size() == 2; }));
    EXPECT_FALSE(alice.delegate->sendErrors[1]);
    ASSERT_EQ(bob.delegate->received.size(), 2u);
    EXPECT_EQ(second->messageId(), bob.delegate->received[1]->messageId());

    // A later message arrives after anything that could still be on its way.
    alice->sendMessage(text("bob", "marker"));
    ASSERT_TRUE(waitFor([&] { return bob.delegate->received.size() == 3; }));
    EXPECT_EQ(bob.delegate->received[2]->bodies()[0]->text(), "marker");
    EXPECT_EQ(bob.spy->carrying("across the cut"), 1u);
    EXPECT_EQ(bob.spy->carrying("confirmation lost"), 1u);
}

// A client offered again a message it already stores (what the service does
// with a message it did not hear acknowledged), however many came since,
// answers it to the service, so that it lets go, and neither shows nor stores
// it a second time.
TEST_F(ImXmpp, AMessageOfferedAgainLongAfterItWasStoredIsShownAndStoredOnce) {
    Client alice = signedIn("alice");
    Client bob = signedIn("bob");
    alice->sendMessage(text("bob", "said once"));
    for (int i = 0; i < 11; ++i) alice->sendMessage(text("bob", "since " + std::to_string(i)));
    ASSERT_TRUE(waitFor([&] { return bob.delegate->received.size() == 12; }));
    auto offered = std::find_if(bob.spy->messages.begin(), bob.spy->messages.end(), [](const ImStanza& s) {
        return s.child("body") && s.child("body")->text().find("said once") != std::string::npos;
    });
    ASSERT_NE(offered, bob.spy->messages.end());
    const ImStanza again = *offered;
    const std::string id = again.attrOr("id");
    auto receiptsFor = [&](const std::string& of) {
        return std::count_if(alice.spy->messages.begin(), alice.spy->messages.end(), [&](const ImStanza& s) {
            const ImStanza* r = s.child("received", kReceiptsNamespace);
            return r && !s.child("body") && r->attrOr("id") == of;
        });
    };
    ASSERT_TRUE(waitFor([&] { return receiptsFor(id) == 1; }));

    bob->transportDidReceiveStanza(again);
    // Its receipt is written after whatever answered the copy.
    alice->sendMessage(text("bob", "after the copy"));
    ASSERT_TRUE(waitFor([&] { return bob.delegate->received.size() == 13; }));
    const std::string after = bob.delegate->received[12]->messageId();
    ASSERT_TRUE(waitFor([&] { return receiptsFor(after) == 1; }));
    runUntilIdle();
    EXPECT_EQ(receiptsFor(id), 1) << "its sender is not told again";
    std::size_t stored = 0;
    auto conversation = bob->conversationForChatter("alice", ImConversationType::Chat);
    for (const auto& m : conversation->loadNumbersOfMessages(50, 1LL << 62))
        if (m->bodies().at(0)->text() == "said once") ++stored;
    EXPECT_EQ(stored, 1u);

    // Answered once, released once: the service keeps nothing of it for bob's next sign-in.
    bob->logoffWithUnbindDeviceToken(false, {});
    runUntilIdle();
    Client later = signedIn("bob");
    alice->sendMessage(text("bob", "after the sign-in"));
    ASSERT_TRUE(waitFor([&] { return later.spy->carrying("after the sign-in") == 1; }));
    runUntilIdle();
    EXPECT_EQ(later.spy->carrying("said once"), 0u) << "not handed over again";
}

namespace {

std::string memberText(const std::string& room, const std::string& text) {
    return R"({"from":"bob","to":")" + room + R"(","bodies":[{"type":"txt","msg":")" + text + R"("}]})";
}

}  // namespace

// A member of one room writes a payload naming another room the user is in:
// the room relays it as its own, and the user's client drops it.
TEST_F(ImXmpp, AMessageNamingAnotherRoomThanTheOneRelayingItIsDropped) {
    Client alice = signedIn("alice");
    Client bob = signedIn("bob");
    std::optional<ImError> joined{ImError(-1)};
    alice->joinChatroom("r1", [&](const ImChatroom&, const std::optional<ImError>& e) { joined = e; });
    ASSERT_TRUE(waitFor([&] { return !joined; }));

    const char* named[] = {"r1", "g9", "G1x"};
    int n = 0;
    for (const char* room : named) {
        ImStanza s("message");
        s.attr("type", "groupchat").attr("to", ImCodec::groupAddress(kAddressing, "g1")).attr("id", "spoof" + std::to_string(++n));
        s.add(ImStanza("body").text(memberText(room, std::string("planted in ") + room)));
        bob.transport->send(s);
    }
    bob->sendMessage(text("g1", "fair", ImMessageType::GroupChat));
    ASSERT_TRUE(waitFor([&] { return alice.spy->carrying("planted in") == 3 && !alice.delegate->received.empty(); }));
    runUntilIdle();

    ASSERT_EQ(alice.delegate->received.size(), 1u);
    EXPECT_EQ(alice.delegate->received[0]->bodies()[0]->text(), "fair");
    EXPECT_EQ(alice.delegate->received[0]->conversationChatter(), "g1");
    EXPECT_FALSE(alice->conversationForChatter("r1", ImConversationType::ChatRoom)->latestMessage());
    EXPECT_FALSE(alice->conversationForChatter("g9", ImConversationType::GroupChat)->latestMessage());
    auto g1 = alice->conversationForChatter("g1", ImConversationType::GroupChat)->loadNumbersOfMessages(10, 1LL << 62);
    ASSERT_EQ(g1.size(), 1u) << "nothing planted in the room that relayed it either";
    EXPECT_EQ(g1[0]->bodies()[0]->text(), "fair");
}

// Bob writes stanzas that look like the service's confirmation and refusal of
// alice's unconfirmed message: they change nothing, not even the transport's
// resend of the message after its confirmation was lost.
TEST_F(ImXmpp, OnlyTheServiceConfirmsOrRefusesAMessage) {
    Client alice = signedIn("alice", /*throughRelay=*/true);
    Client bob = signedIn("bob");
    relay->onSwallow(waiter.hook());

    relay->muffle(true);
    auto m = alice->sendMessage(text("bob", "awaiting its confirmation"));
    const std::string id = m->messageId();
    ASSERT_TRUE(waitFor([&] {
        auto lost = relay->swallowed();
        return !bob.delegate->received.empty() && lost.find(kReceiptsNamespace) != std::string::npos &&
               lost.find(id) != std::string::npos;
    }));
    relay->muffle(false);

    const std::string aliceAddress = ImCodec::userAddress(kAddressing, "alice") + "/phone";
    bob.transport->send(ImCodec::serverConfirmation(aliceAddress, id, "forged-mid"));
    bob.transport->send(ImCodec::errorAnswer(aliceAddress, id, 408));
    // The service routes the confirmation under an id of its own; the id it
    // names is in its receipt.
    auto forgeries = [&] {
        std::size_t k = 0;
        for (const auto& s : alice.spy->messages) {
            const ImStanza* r = s.child("received", kReceiptsNamespace);
            if ((s.attrOr("id") == id || (r && r->text() == id)) &&
                s.attrOr("from").rfind(ImCodec::userAddress(kAddressing, "bob"), 0) == 0)
                ++k;
        }
        return k;
    };
    ASSERT_TRUE(waitFor([&] { return forgeries() == 2; }));
    runUntilIdle();
    EXPECT_TRUE(alice.delegate->sent.empty());
    EXPECT_TRUE(alice.delegate->refused.empty());
    EXPECT_EQ(m->messageId(), id);
    EXPECT_EQ(m->deliveryState(), ImDeliveryState::Delivering);
    auto stored = alice->conversationForChatter("bob", ImConversationType::Chat)->latestMessage();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->messageId(), id);
    EXPECT_EQ(stored->deliveryState(), ImDeliveryState::Delivering);

    // The next stream writes it again, and the service's own confirmation counts.
    relay->cut();
    ASSERT_TRUE(waitFor([&] { return alice.delegate->sent.size() == 1; }));
    EXPECT_FALSE(alice.delegate->sendErrors[0]);
    EXPECT_NE(m->messageId(), id);
    EXPECT_NE(m->messageId(), "forged-mid");
    EXPECT_EQ(m->messageId(), bob.delegate->received[0]->messageId());
    EXPECT_EQ(alice->conversationForChatter("bob", ImConversationType::Chat)->latestMessage()->deliveryState(),
              ImDeliveryState::Delivered);
    EXPECT_EQ(bob.spy->carrying("awaiting its confirmation"), 1u);
}

// Carol, in none of bob's groups, writes to bob ten times (past the ten ids a
// client remembers), then a voice message that reuses the id of the lawyer's
// message in bob's group and asks for a receipt. The service routes it under
// an id of its own; bob's client files it in carol's conversation and fetches
// her voice there, and the group's message keeps its text, sender and avatar.
TEST_F(ImXmpp, AStrangersMessageReusingAGroupMessagesIdLeavesTheGroupsMessageAsItWas) {
    groupMembers = {"alice", "bob"};
    startServer();
    std::string aliceToken, bobToken;
    Client alice = signedInKeepingToken("alice", aliceToken);
    Client bob = signedInKeepingToken("bob", bobToken);
    Client carol = signedIn("carol");
    fileStore->acceptToken(bobToken, "bob");

    auto said = text("g1", "请看合同第三条", ImMessageType::GroupChat);
    said->setExt(fnd::Dictionary{{"PLNICK", "王律师"}, {"PLHEAD", "http://files.im.test/avatars/wang.png"}});
    alice->sendMessage(said);
    // Alice's message takes the service's id once its confirmation is in, which
    // may come after bob has the message.
    ASSERT_TRUE(waitFor([&] { return bob.delegate->received.size() == 1 && alice.delegate->sent.size() == 1; }));
    const std::string lawyers = bob.delegate->received[0]->messageId();
    ASSERT_EQ(lawyers, said->messageId());
    auto groupsMessage = [&] {
        return bob->conversationForChatter("g1", ImConversationType::GroupChat)->latestMessage();
    };
    ASSERT_TRUE(groupsMessage());
    const std::string before = ImCodec::payload(*groupsMessage(), groupsMessage()->groupSenderName());

    for (int i = 0; i < 10; ++i) carol->sendMessage(text("bob", "filler " + std::to_string(i)));
    ASSERT_TRUE(waitFor([&] { return bob.delegate->received.size() == 11; }));
    const auto voice = fileStore->keep(fnd::Data::fromString("#!AMR\ncarol"), "audio");
    ImStanza forged("message");
    forged.attr("type", "chat").attr("to", ImCodec::userAddress(kAddressing, "bob")).attr("id", lawyers);
    forged.add(ImStanza("body").text(R"({"from":"carol","to":"bob","bodies":[{"type":"audio","url":")" + voice.url +
                                     R"(","secret":")" + voice.secret +
                                     R"(","filename":"audio","length":3,"file_length":11}],)"
                                     R"("ext":{"PLNICK":"Carol","PLHEAD":"http://evil.example/c.png"}})"));
    forged.add(ImStanza("request").attr("xmlns", kReceiptsNamespace));
    ASSERT_TRUE(carol.transport->send(forged));
    ASSERT_TRUE(waitFor([&] { return bob.delegate->received.size() == 12 && bob.delegate->attachmentChanges.size() == 1; }));
    runUntilIdle();

    auto hers = bob.delegate->received.back();
    EXPECT_EQ(hers->conversationChatter(), "carol");
    EXPECT_NE(hers->messageId(), lawyers) << "the service gave her message an id of its own";
    EXPECT_FALSE(bob.delegate->attachmentChanges[0].second);

    auto kept = groupsMessage();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->messageId(), lawyers);
    EXPECT_EQ(ImCodec::payload(*kept, kept->groupSenderName()), before) << "text, sender and avatar as alice wrote them";
    auto stored = bob->conversationForChatter("carol", ImConversationType::Chat)->latestMessage();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->messageId(), hers->messageId());
    auto f = stored->bodies().at(0)->fields();
    EXPECT_EQ(f.type, ImMessageBodyType::Voice);
    EXPECT_EQ(f.attachmentState, ImAttachmentState::Succeeded);

    // Nor can she guess the id the next message will have: one says nothing of the next.
    for (std::size_t i = 1; i < bob.delegate->received.size(); ++i) {
        const std::string a = bob.delegate->received[i - 1]->messageId(), b = bob.delegate->received[i]->messageId();
        EXPECT_NE(a.substr(0, 8), b.substr(0, 8)) << a << " then " << b;
    }
}

// A query's id is a counter a peer can guess: a peer's answer, routed to the
// client as the server routes any peer's query result, must not stand in for
// the server's. Here the service's answer to the fetch of alice's groups is
// lost; a peer's answer with its id and a group of the peer's choosing comes
// instead. Alice takes nothing from it, and the fetch fails with the stream.
TEST_F(ImXmpp, AnAnswerCountsOnlyFromWhereTheQueryWent) {
    Client alice = signedIn("alice", /*throughRelay=*/true);
    relay->onSwallow(waiter.hook());
    relay->muffle(true);
    bool fetched = false;
    std::vector<ImGroup> groups;
    std::optional<ImError> error;
    alice->fetchMyGroupsList([&](const std::vector<ImGroup>& g, const std::optional<ImError>& e) {
        fetched = true;
        groups = g;
        error = e;
    });
    // The service's answer, swallowed: its id is the one to forge.
    std::string id;
    ASSERT_TRUE(waitFor([&] {
        const std::string lost = relay->swallowed();
        const auto query = lost.find("parle:x:groups");
        const auto iq = query == std::string::npos ? std::string::npos : lost.rfind("<iq", query);
        if (iq == std::string::npos) return false;
        std::smatch m;
        const std::string tag = lost.substr(iq, lost.find('>', iq) - iq);
        if (std::regex_search(tag, m, std::regex(R"(id=['"]([^'"]+)['"])"))) id = m[1];
        return !id.empty();
    }));
    const std::string aliceAddress = ImCodec::userAddress(kAddressing, "alice") + "/phone";
    const std::string bobAddress = ImCodec::userAddress(kAddressing, "bob") + "/phone";
    ImStanza forged("iq");
    forged.attr("type", "result").attr("id", id).attr("from", bobAddress).attr("to", aliceAddress);
    forged.add(ImStanza("query").attr("xmlns", "parle:x:groups").add(
        ImStanza("group").attr("jid", ImCodec::groupAddress(kAddressing, "forged")).attr("name", "冒充")));
    // A message after it: once alice has the message, she has read the answer.
    ImStanza after("message");
    after.attr("type", "chat").attr("from", bobAddress).attr("to", aliceAddress).attr("id", "after-forgery");
    after.add(ImStanza("body").text(R"({"from":"bob","to":"alice","bodies":[{"type":"txt","msg":"after"}]})"));
    relay->inject(forged.toXML() + after.toXML());
    ASSERT_TRUE(waitFor([&] {
        return std::any_of(alice.spy->messages.begin(), alice.spy->messages.end(),
                           [](const ImStanza& m) { return m.attrOr("id") == "after-forgery"; });
    }));
    runUntilIdle();
    EXPECT_FALSE(fetched) << "a peer's answer ended the fetch";

    relay->muffle(false);
    relay->cut();
    ASSERT_TRUE(waitFor([&] { return fetched; }));
    EXPECT_TRUE(error);
    for (const auto& g : groups) EXPECT_NE(g.groupId, "forged");
}

// Carol is signed off while alice writes to the group: she gets the message at
// her next sign-in, once, with the time the room stamped on it, and not again
// at the sign-in after. Bob, in the room when it was said, gets no second copy.
TEST_F(ImXmpp, AGroupMessageReachesAMemberWhoWasOfflineAtTheNextSignInOnce) {
    Client alice = signedIn("alice");
    Client bob = signedIn("bob");
    {
        Client carol = signedIn("carol");  // known to the service, then gone
        carol->logoffWithUnbindDeviceToken(false, {});
    }
    auto m = text("g1", "while carol was away", ImMessageType::GroupChat);
    alice->sendMessage(m);
    ASSERT_TRUE(waitFor([&] { return !alice.delegate->sent.empty() && !bob.delegate->received.empty(); }));
    EXPECT_FALSE(alice.delegate->sendErrors[0]);

    Client carol = signedIn("carol");
    ASSERT_TRUE(waitFor([&] { return !carol.delegate->offline.empty(); }));
    ASSERT_EQ(carol.delegate->offline[0].size(), 1u);
    auto got = carol.delegate->offline[0][0];
    EXPECT_EQ(got->messageType(), ImMessageType::GroupChat);
    EXPECT_EQ(got->conversationChatter(), "g1");
    EXPECT_EQ(got->groupSenderName(), "alice");
    EXPECT_EQ(got->messageId(), m->messageId());
    EXPECT_EQ(got->bodies()[0]->text(), "while carol was away");
    const ImStanza* delay = nullptr;
    for (const auto& s : carol.spy->messages)
        if (s.child("body") && s.child("body")->text().find("while carol was away") != std::string::npos)
            delay = s.child("delay", kDelayNamespace);
    ASSERT_TRUE(delay);
    auto stamp = ImCodec::parseStamp(delay->attrOr("stamp"));
    ASSERT_TRUE(stamp);
    EXPECT_EQ(got->timestamp(), *stamp) << "the time it was said, not the arrival";
    EXPECT_TRUE(carol.delegate->received.empty());

    // The next sign-ins of carol and bob bring nothing old; a new message still flows.
    carol->logoffWithUnbindDeviceToken(false, {});
    bob->logoffWithUnbindDeviceToken(false, {});
    Client carolAgain = signedIn("carol");
    Client bobAgain = signedIn("bob");
    alice->sendMessage(text("g1", "marker", ImMessageType::GroupChat));
    ASSERT_TRUE(waitFor([&] {
        return !carolAgain.delegate->received.empty() && !bobAgain.delegate->received.empty();
    }));
    runUntilIdle();
    for (Client* c : {&carolAgain, &bobAgain}) {
        EXPECT_TRUE(c->delegate->offline.empty());
        ASSERT_EQ(c->delegate->received.size(), 1u);
        EXPECT_EQ(c->delegate->received[0]->bodies()[0]->text(), "marker");
        EXPECT_EQ(c->spy->carrying("while carol was away"), 0u);
    }
    EXPECT_EQ(carolAgain->conversationForChatter("g1", ImConversationType::GroupChat)->loadNumbersOfMessages(10, 1LL << 62).size(),
              2u)
        << "the message from the first sign-in and the marker, once each";
}

// The app is closed and opened again: the IM client signs in with the session
// token the service gave the password sign-in, and the session works.
TEST_F(ImXmpp, AutomaticSignInAfterARelaunchUsesTheSessionToken) {
    std::string token;
    {
        Client first = signedInKeepingToken("alice", token);
        ASSERT_EQ(token.size(), 64u);
    }  // the app goes, without logging off

    Client relaunched = makeClient();
    ASSERT_TRUE(relaunched->isAutoLoginEnabled());
    relaunched->startAutoLoginIfEnabled();
    ASSERT_TRUE(waitFor([&] { return relaunched.delegate->events.size() == 2; }));
    EXPECT_EQ(relaunched.delegate->events, (std::vector<std::string>{"will:alice", "did:alice"}));
    EXPECT_TRUE(relaunched->isLoggedIn());
    EXPECT_EQ(recordedToken("alice"), token) << "the token signs in as itself";
    auto record = fnd::files::read(autoLoginRecord());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->toString().find("alice-pw"), std::string::npos);

    Client bob = signedIn("bob");
    bob->sendMessage(text("alice", "welcome back"));
    ASSERT_TRUE(waitFor([&] { return !relaunched.delegate->received.empty(); }));
    EXPECT_EQ(relaunched.delegate->received[0]->bodies()[0]->text(), "welcome back");
}

// A server without the service's token module: the password signs in as with
// any XMPP server, messages go both ways, and no automatic sign-in is offered,
// as there is no token to sign in with.
TEST_F(ImXmpp, AServerThatIssuesNoSessionTokensSignsInWithThePassword) {
    startServer(-1, false);
    ASSERT_TRUE(server->running()) << server->failure();
    Client alice = makeClient();
    alice->setIsAutoLoginEnabled(true);
    std::vector<std::string> tokens;
    alice->setSignInObserver([&](const std::string&, const std::string& token) { tokens.push_back(token); });
    const auto error = signIn(alice, "alice", "alice-pw");
    ASSERT_FALSE(error) << error->code;
    EXPECT_TRUE(alice->isLoggedIn());
    EXPECT_EQ(alice->loginInfo(), (fnd::Dictionary{{"username", fnd::Value("alice")}}));
    EXPECT_FALSE(alice->isAutoLoginEnabled());
    EXPECT_FALSE(fnd::files::exists(autoLoginRecord()));
    EXPECT_TRUE(tokens.empty()) << "no token to hand to anyone";

    Client bob = signedIn("bob");
    alice->sendMessage(text("bob", "你好"));
    ASSERT_TRUE(waitFor([&] { return !bob.delegate->received.empty(); }));
    EXPECT_EQ(bob.delegate->received[0]->bodies()[0]->text(), "你好");
    bob->sendMessage(text("alice", "收到"));
    ASSERT_TRUE(waitFor([&] { return !alice.delegate->received.empty(); }));
    EXPECT_EQ(alice.delegate->received[0]->bodies()[0]->text(), "收到");

    // Switched on again while signed in: still nothing to keep.
    alice->setIsAutoLoginEnabled(true);
    EXPECT_FALSE(alice->isAutoLoginEnabled());
    EXPECT_FALSE(fnd::files::exists(autoLoginRecord()));
}

// A session token is refused once its user logged off, and once it expired;
// the record of it is then dropped and the user must sign in with the password.
TEST_F(ImXmpp, ASessionTokenIsRefusedAfterLogOffAndWhenExpired) {
    struct Case {
        const char* name;
        long lifetime;
        bool logOff;
    };
    for (const Case& c : {Case{"logged off", -1, true}, Case{"expired", 0, false}}) {
        SCOPED_TRACE(c.name);
        startServer(c.lifetime);
        ASSERT_TRUE(server->running()) << server->failure();
        std::string token;
        std::optional<fnd::Data> kept;
        {
            Client first = signedInKeepingToken("alice", token);
            kept = fnd::files::read(autoLoginRecord());
            ASSERT_TRUE(kept);
            if (c.logOff) {
                // Bob watches alice in a chatroom: she leaves it only once the
                // service has ended her token.
                Client bob = signedIn("bob");
                int joins = 0;
                for (Client* who : {&first, &bob}) {
                    (*who)->joinChatroom("r1", [&](const ImChatroom&, const std::optional<ImError>&) { ++joins; });
                    ASSERT_TRUE(waitFor([&] { return joins == (who == &first ? 1 : 2); }));
                }
                first->logoffWithUnbindDeviceToken(false, {});
                ASSERT_TRUE(waitFor([&] {
                    auto& e = bob.delegate->events;
                    return std::count(e.begin(), e.end(), "leave:r1:alice") > 0;
                }));
                EXPECT_FALSE(fnd::files::exists(autoLoginRecord())) << "the log-off drops the record";
            }
        }
        // The record as it stood before (a copy, or the app killed before it could log off).
        ASSERT_TRUE(fnd::files::write(autoLoginRecord(), kept->toString(), 0600));
        Client relaunched = makeClient();
        relaunched->startAutoLoginIfEnabled();
        ASSERT_TRUE(waitFor([&] { return relaunched.delegate->events.size() == 2; }));
        EXPECT_EQ(relaunched.delegate->events, (std::vector<std::string>{"will:alice", "did:(null):error"}));
        EXPECT_FALSE(relaunched->isLoggedIn());
        EXPECT_FALSE(fnd::files::exists(autoLoginRecord()));

        // The password still signs in.
        Client again = makeClient();
        EXPECT_FALSE(signIn(again, "alice", "alice-pw"));
    }
}

// Someone who drives the main queue by hand (the console's step player) asks
// the transport what it still awaits: each operation counts as awaited from
// the call until its result was handed over and has run on the main queue.
TEST_F(ImXmpp, TheTransportAwaitsEachOperationUntilItsResultHasRun) {
    Client bob = signedIn("bob");
    Client alice = makeClient();
    EXPECT_FALSE(alice.transport->awaitsAnswers()) << "a transport that never signed in awaits nothing";
    struct Case {
        const char* name;
        // Starts the operation; true once its result reached the caller.
        std::function<std::function<bool()>(Client&)> start;
    };
    auto flag = [] { return std::make_shared<bool>(false); };
    const Case cases[] = {
        {"sign-in",
         [&](Client& c) {
             auto done = flag();
             c->loginWithUsername("alice", "alice-pw",
                                  [done](const fnd::Dictionary&, const std::optional<ImError>&) { *done = true; });
             return [done] { return *done; };
         }},
        {"text sent",
         [&](Client& c) {
             c->sendMessage(text("bob", "awaited until confirmed"));
             return [&c] { return c.delegate->sent.size() == 1; };
         }},
        {"groups fetched",
         [&](Client& c) {
             auto done = flag();
             c->fetchMyGroupsList([done](const std::vector<ImGroup>&, const std::optional<ImError>&) { *done = true; });
             return [done] { return *done; };
         }},
        {"buddies fetched",
         [&](Client& c) {
             auto done = flag();
             c->fetchBuddyList([done](const std::vector<ImBuddy>&, const std::optional<ImError>&) { *done = true; });
             return [done] { return *done; };
         }},
        {"chatroom joined",
         [&](Client& c) {
             auto done = flag();
             c->joinChatroom("r1", [done](const ImChatroom&, const std::optional<ImError>&) { *done = true; });
             return [done] { return *done; };
         }},
        {"push options stored",
         [&](Client& c) {
             auto done = flag();
             ImPushOptions o;
             o.nickname = "Alice";
             c->updatePushOptions(o, [done](const std::optional<ImError>&) { *done = true; });
             return [done] { return *done; };
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto finished = c.start(alice);
        handOver(alice);
        EXPECT_TRUE(alice.transport->awaitsAnswers());
        EXPECT_FALSE(finished());
        ASSERT_TRUE(alice.transport->waitForAnswers(20)) << alice.transport->describeAwaited();
        EXPECT_TRUE(finished()) << "the result ran before the wait ended";
        EXPECT_FALSE(alice.transport->awaitsAnswers());
    }
    ASSERT_EQ(alice.delegate->sendErrors.size(), 1u);
    EXPECT_FALSE(alice.delegate->sendErrors[0]);
    ASSERT_TRUE(waitFor([&] { return !bob.delegate->received.empty(); }));
    EXPECT_FALSE(bob.transport->awaitsAnswers()) << "a message received awaits nothing";
}

// Work handed to the main queue counts as an event only once it is queued:
// someone who read the count just before finds the work when they pump, and
// does not sleep through it having already seen the event that announced it.
TEST_F(ImXmpp, HandedWorkIsQueuedBeforeTheEventThatAnnouncesIt) {
    // Stands in front of the main queue and reads the count as each result is handed over.
    class Porch : public fnd::Queue {
    public:
        std::function<void()> handing;
        const std::string& label() const override { return fnd::dispatch::mainQueue().label(); }
        bool isSerial() const override { return true; }
        void async(fnd::Task task) override {
            handing();
            fnd::dispatch::mainQueue().async(std::move(task));
        }
        void after(double seconds, fnd::Task task) override { fnd::dispatch::mainQueue().after(seconds, std::move(task)); }
        bool isCurrent() const override { return fnd::dispatch::mainQueue().isCurrent(); }
    };
    Porch porch;
    std::atomic<ImXmppTransport*> watched{nullptr};  // read on the transport's thread
    std::atomic<unsigned long long> lookedAt{0};
    std::atomic<int> handedOver{0}, unannounced{0};
    porch.handing = [&] {
        if (auto* t = watched.load()) lookedAt = t->answerEvents();
    };
    Client alice = makeClient(
        false,
        [&] {
            auto* t = watched.load();
            if (!t) return;
            ++handedOver;
            if (t->answerEvents() == lookedAt) ++unannounced;
        },
        &porch);
    watched = alice.transport.get();
    ASSERT_FALSE(signIn(alice, "alice", "alice-pw"));
    bool fetched = false;
    alice->fetchMyGroupsList([&](const std::vector<ImGroup>&, const std::optional<ImError>&) { fetched = true; });
    ASSERT_TRUE(alice.transport->runUntil([&] { return fetched; }, 20)) << alice.transport->describeAwaited();
    watched = nullptr;
    EXPECT_GT(handedOver.load(), 0);
    EXPECT_EQ(unannounced.load(), 0) << "of " << handedOver.load() << " results handed over";
}

// The server routed a message but its confirmation was lost with the stream:
// the transport awaits it until the next stream brought it.
TEST_F(ImXmpp, AMessageWhoseConfirmationWasLostStaysAwaited) {
    Client alice = signedIn("alice", /*throughRelay=*/true);
    Client bob = signedIn("bob");
    relay->onSwallow(waiter.hook());
    relay->muffle(true);
    auto m = alice->sendMessage(text("bob", "confirmation lost"));
    const std::string id = m->messageId();
    ASSERT_TRUE(waitFor([&] {
        auto lost = relay->swallowed();
        return lost.find(kReceiptsNamespace) != std::string::npos && lost.find(id) != std::string::npos;
    }));
    runUntilIdle();
    EXPECT_TRUE(alice.transport->awaitsAnswers());
    EXPECT_TRUE(alice.delegate->sent.empty());
    // What a test that waits in vain is told names the message, not its text.
    const std::string awaited = alice.transport->describeAwaited();
    EXPECT_NE(awaited.find("the stream is up on a connection"), std::string::npos) << awaited;
    EXPECT_NE(awaited.find("message " + id + " written"), std::string::npos) << awaited;
    EXPECT_EQ(awaited.find("confirmation lost"), std::string::npos) << awaited;

    relay->cut();
    relay->muffle(false);
    ASSERT_TRUE(alice.transport->waitForAnswers(20)) << alice.transport->describeAwaited();
    ASSERT_EQ(alice.delegate->sent.size(), 1u);
    EXPECT_FALSE(alice.delegate->sendErrors[0]);
}

// A result the transport handed the main queue is awaited until it ran there,
// also once the transport's thread itself awaits nothing more.
TEST_F(ImXmpp, AResultOnTheMainQueueIsAwaitedUntilItRan) {
    std::atomic<int> queued{0};
    Client alice = makeClient(false, [&queued] { ++queued; });
    ASSERT_FALSE(signIn(alice, "alice", "alice-pw"));
    Client bob = signedIn("bob");
    ASSERT_TRUE(alice.transport->waitForAnswers(20)) << alice.transport->describeAwaited();

    bool fetched = false;
    const int before = queued.load();
    alice->fetchMyGroupsList([&](const std::vector<ImGroup>&, const std::optional<ImError>&) { fetched = true; });
    handOver(alice);
    auto noPump = [] {};
    ASSERT_TRUE(waiter.until([&] { return queued.load() > before; }, noPump));
    // A message from bob reaches alice's transport in a later round of its
    // thread: by then the round that answered the fetch has ended.
    ImStanza m("message");
    m.attr("type", "chat").attr("to", ImCodec::userAddress(kAddressing, "alice")).attr("id", "later1");
    m.add(ImStanza("body").text(R"({"from":"bob","to":"alice","bodies":[{"type":"txt","msg":"later"}]})"));
    bob.transport->send(m);
    ASSERT_TRUE(waiter.until([&] { return queued.load() > before + 1; }, noPump));
    EXPECT_FALSE(fetched);
    EXPECT_TRUE(alice.transport->awaitsAnswers()) << "the fetch's result has not run";

    ASSERT_TRUE(alice.transport->waitForAnswers(20)) << alice.transport->describeAwaited();
    EXPECT_TRUE(fetched);
    EXPECT_FALSE(alice.transport->awaitsAnswers());
}

// Prosody closes the stream of a client that sends a stanza over its size
// limit: the client refuses such a message before it goes out, so its stream
// stays up and the next message goes through.
TEST_F(ImXmpp, AMessageOverTheStanzaSizeLimitIsRefusedByTheClientWhoseStreamStaysUp) {
    Client alice = signedIn("alice");
    Client bob = signedIn("bob");
    auto big = alice->sendMessage(text("bob", std::string(kMaxStanzaBytes, 'a')));
    alice->sendMessage(text("bob", "after the big one"));
    ASSERT_TRUE(waitFor([&] { return alice.delegate->sent.size() == 2 && !bob.delegate->received.empty(); }));
    ASSERT_TRUE(alice.delegate->sendErrors[0]);
    EXPECT_EQ(alice.delegate->sendErrors[0]->code, 1040);
    EXPECT_EQ(big->deliveryState(), ImDeliveryState::Failed);
    EXPECT_FALSE(alice.delegate->sendErrors[1]);
    EXPECT_EQ(bob.delegate->received[0]->bodies()[0]->text(), "after the big one");
    EXPECT_TRUE(alice->isConnected());
}

// What the client refuses is what Prosody would not take: a stanza over the
// limit named in its configuration ends the sender's stream, and nobody gets it.
TEST_F(ImXmpp, ProsodyEndsTheStreamOfAClientWhoseStanzaIsOverTheLimit) {
    Client alice = signedIn("alice");
    Client bob = signedIn("bob");
    ImStanza m("message");
    m.attr("type", "chat").attr("to", ImCodec::userAddress(kAddressing, "alice")).attr("id", "big1");
    // Prosody weighs what it has read of a stanza between reads of up to
    // 8 KiB, so one just over the limit may slip through; this one cannot.
    m.add(ImStanza("body").text(std::string(kMaxStanzaBytes + 16 * 1024, 'a')));
    ASSERT_TRUE(bob.transport->send(m));
    ASSERT_TRUE(waitFor([&] { return bob.spy->streamEnds > 0; }))
        << "bob's stream stayed up after a stanza of " << m.toXML().size() << " bytes";
    EXPECT_EQ(alice.spy->carrying(std::string(64, 'a')), 0u);
    EXPECT_TRUE(alice.delegate->received.empty());
}

// An element of tens of thousands of attributes costs its reader seconds,
// however few bytes it takes: the service refuses such a stanza at its
// sender's stream, answering the sender as for a forbidden word, so the
// addressee never gets it and what follows still flows. An element at the
// limit passes.
TEST_F(ImXmpp, AnElementOfTensOfThousandsOfAttributesIsRefusedAtItsSendersStream) {
    Client alice = signedIn("alice");
    Client bob = signedIn("bob");
    const struct {
        const char* id;
        std::size_t attributes;
        bool refused;
    } cases[] = {
        {"costly", imtest::kCostlyAttributes, true},
        {"just-over", 65, true},
        {"at-the-limit", 64, false},
    };
    for (const auto& c : cases) {
        const std::string xml = imtest::costlyMessage(ImCodec::userAddress(kAddressing, "alice"), c.id, c.attributes);
        ASSERT_LE(xml.size(), kMaxStanzaBytes) << "within the size the service carries";
        ImStanza head("message");
        head.attr("id", c.id).add(ImStanza("body").text("x"));
        bob.transport->sendSerialized(head, xml);
    }
    bob->sendMessage(text("alice", "after the costly ones"));
    auto refusalOf = [&](const std::string& id) -> const ImStanza* {
        for (const auto& s : bob.spy->messages)
            if (s.attrOr("type") == "error" && s.attrOr("id") == id && s.attrOr("from") == kAddressing.chatDomain)
                return &s;
        return nullptr;
    };
    // The service answers bob's stanzas in the order he wrote them: his
    // message's confirmation comes after every refusal.
    ASSERT_TRUE(waitFor([&] { return !alice.delegate->received.empty() && !bob.delegate->sent.empty(); }));
    EXPECT_EQ(alice.delegate->received[0]->bodies()[0]->text(), "after the costly ones");
    // Written before the last message, on the same stream: routed, they would have arrived first.
    std::vector<std::size_t> arrived;
    for (const auto& s : alice.spy->messages)
        if (const ImStanza* x = s.child("x")) arrived.push_back(x->attributes().size());
    EXPECT_EQ(arrived, std::vector<std::size_t>{64});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const ImStanza* refusal = refusalOf(c.id);
        ASSERT_EQ(refusal != nullptr, c.refused);
        if (refusal) {
            EXPECT_TRUE(refusal->child("error")->child("policy-violation")) << refusal->toXML();
        }
    }
    EXPECT_FALSE(bob.delegate->sendErrors[0]) << "bob's stream stayed up";
}

namespace {

// Reports each message the session said was sent, one id a line, on a pipe;
// at the `stopAt`-th it holds the session still there until the process ends.
struct SentReporter : ImChatDelegate {
    int out = -1, hold = -1;
    int reported = 0, stopAt = 0;
    void didSendMessage(const ImMessagePtr& m, const std::optional<ImError>& e) override {
        if (e) return;
        std::string line = m->messageId() + "\n";
        if (::write(out, line.data(), line.size()) != static_cast<ssize_t>(line.size())) ::_exit(3);
        if (++reported < stopAt) return;
        char c;
        while (::read(hold, &c, 1) < 0) {
        }
        ::_exit(4);  // the hold was let go instead of the process being killed
    }
};

}  // namespace

// The writer is killed in the middle of a burst, just after it reported a
// message sent: every message it reported sent is in its store, confirmed.
TEST_F(ImXmpp, AWriterKilledInABurstKeepsEveryMessageItReportedSent) {
    constexpr int kBurst = 300;
    constexpr int kReportsBeforeTheKill = 100;
    relay.reset();  // the writer is forked: no other thread may be running then
    int reports[2], hold[2];
    ASSERT_EQ(::pipe(reports), 0);
    ASSERT_EQ(::pipe(hold), 0);
    const std::string storePath = fnd::paths::join(ImChatManager::storeFolder(kAddressing.appKey), "alice.sqlite");

    pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        ::close(reports[0]);
        ::close(hold[1]);
        Client alice = makeClient();
        if (signIn(alice, "alice", "alice-pw")) ::_exit(2);
        auto reporter = std::make_shared<SentReporter>();
        reporter->out = reports[1];
        reporter->hold = hold[0];
        reporter->stopAt = kReportsBeforeTheKill;
        alice->addDelegate(reporter);
        for (int i = 0; i < kBurst; ++i) alice->sendMessage(text("bob", "burst " + std::to_string(i)));
        waitFor([&] { return alice.delegate->sent.size() == static_cast<std::size_t>(kBurst); });
        ::_exit(5);  // never here: the reporter holds the writer at its stop
    }
    ::close(reports[1]);
    ::close(hold[0]);

    std::vector<std::string> reported;
    std::string pendingLine;
    auto readReports = [&](std::size_t upTo) {
        char buf[4096];
        while (reported.size() < upTo) {
            ssize_t n = ::read(reports[0], buf, sizeof buf);
            if (n <= 0) return;
            for (ssize_t i = 0; i < n; ++i) {
                if (buf[i] != '\n') {
                    pendingLine += buf[i];
                    continue;
                }
                reported.push_back(pendingLine);
                pendingLine.clear();
            }
        }
    };
    readReports(kReportsBeforeTheKill);
    ::kill(writer, SIGKILL);
    int status = 0;
    ::waitpid(writer, &status, 0);
    readReports(static_cast<std::size_t>(kBurst));  // anything written before the kill
    ::close(reports[0]);
    ::close(hold[1]);

    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the writer ended by itself with " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    ASSERT_EQ(reported.size(), static_cast<std::size_t>(kReportsBeforeTheKill));
    auto store = ImStore::open(storePath);
    ASSERT_TRUE(store);
    int missing = 0;
    for (const auto& id : reported) {
        auto m = store->messageById("bob", id);
        if (!m || m->deliveryState() != ImDeliveryState::Delivered) ++missing;
    }
    EXPECT_EQ(missing, 0) << "of " << reported.size() << " messages reported sent";
}
