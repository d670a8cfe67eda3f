// The IM client against a real XMPP server: a Prosody of the test's own with
// the service's modules, two or three clients of ours on loopback. The
// session runs on the virtual clock (its waits never expire here); the test
// pumps the main queue whenever a transport thread hands it work.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "XmppTestSupport.h"
#include "foundation/Paths.h"
#include "im/ImXmppTransport.h"
#include "im/support/ImTestSupport.h"
#include "support/Harness.h"

using namespace im;

namespace {

const ImAddressing kAddressing{"parle#client", "im.test", "conference.im.test"};
const char* kForbidden = "违禁词";
const char* kFileStoreBase = "http://files.im.test";

// Sits between a client's transport and its session and keeps every message
// stanza the transport handed over.
struct StanzaSpy : ImTransportListener {
    std::weak_ptr<ImTransportListener> session;
    std::vector<ImStanza> messages;
    void transportDidReceiveStanza(const ImStanza& s) override {
        messages.push_back(s);
        if (auto l = session.lock()) l->transportDidReceiveStanza(s);
    }
    void transportStreamDidChange(bool up) override {
        if (auto l = session.lock()) l->transportStreamDidChange(up);
    }
    void transportOccupantDidChange(const ImChatroom& r, const std::string& u, bool j) override {
        if (auto l = session.lock()) l->transportOccupantDidChange(r, u, j);
    }
    void transportKickedFromChatroom(const ImChatroom& r, long long reason) override {
        if (auto l = session.lock()) l->transportKickedFromChatroom(r, reason);
    }
    void transportDidLeaveGroup(const ImGroup& g, long long reason) override {
        if (auto l = session.lock()) l->transportDidLeaveGroup(g, reason);
    }
    void transportSignedInElsewhere() override {
        if (auto l = session.lock()) l->transportSignedInElsewhere();
    }
    void transportRemovedFromServer() override {
        if (auto l = session.lock()) l->transportRemovedFromServer();
    }
    // Message stanzas with a body whose payload holds `text`.
    std::size_t carrying(const std::string& text) const {
        std::size_t n = 0;
        for (const auto& s : messages)
            if (const ImStanza* b = s.child("body"); b && b->text().find(text) != std::string::npos) ++n;
        return n;
    }
};

struct Client {
    std::shared_ptr<ImChatManager> manager;
    std::shared_ptr<ImXmppTransport> transport;
    std::shared_ptr<imtest::RecordingDelegate> delegate;
    std::shared_ptr<StanzaSpy> spy;
    ImChatManager* operator->() const { return manager.get(); }
};

class ImXmpp : public dravo::test::PlatformTest {
protected:
    void SetUp() override {
        xmpptest::ProsodyServer::Config c;
        c.appKey = kAddressing.appKey;
        c.chatDomain = kAddressing.chatDomain;
        c.groupDomain = kAddressing.groupDomain;
        for (const char* u : {"alice", "bob", "carol"}) c.users.emplace_back(u, std::string(u) + "-pw");
        c.forbiddenWords = {kForbidden};
        c.groups = {{"g1", "律师团", {"alice", "bob", "carol"}}};
        c.chatrooms = {{"r1", "咨询室", {}}};
        c.tokenSecret = "secret-" + std::to_string(xmpptest::freePort()) + "-" + std::to_string(::getpid());
        server = std::make_unique<xmpptest::ProsodyServer>(c);
        ASSERT_TRUE(server->running()) << server->failure();
        relay = std::make_unique<xmpptest::Relay>(server->port());
        service = std::make_shared<sandbox::ImLoopbackService>(kAddressing);
        fileStore = std::make_shared<sandbox::ImLoopbackFileStore>(service, kFileStoreBase, kAddressing.appKey);
    }

    Client makeClient(bool throughRelay = false) {
        ImXmppTransport::Options o;
        o.addressing = kAddressing;
        o.port = throughRelay ? relay->port() : server->port();
        o.allowPlaintext = true;  // a loopback server without a certificate
        o.reconnectDelay = 0.05;
        o.didQueueWork = waiter.hook();
        Client c;
        c.transport = std::make_shared<ImXmppTransport>(o);
        c.manager = std::make_shared<ImChatManager>();
        c.delegate = std::make_shared<imtest::RecordingDelegate>();
        c.spy = std::make_shared<StanzaSpy>();
        c.manager->setAppKey(kAddressing.appKey);
        ImOptions options;
        options.chatDomain = kAddressing.chatDomain;
        options.groupDomain = kAddressing.groupDomain;
        options.payloadKey = imtest::testKey();
        options.fileStoreBaseURL = kFileStoreBase;
        options.transport = c.transport;
        options.attachmentTransport = fileStore;
        c.manager->setOptions(options);
        c.manager->addDelegate(c.delegate);
        return c;
    }

    std::optional<ImError> signIn(Client& c, const std::string& user, const std::string& password) {
        std::optional<ImError> error{ImError(-1)};
        bool done = false;
        c->loginWithUsername(user, password, [&](const fnd::Dictionary&, const std::optional<ImError>& e) {
            error = e;
            done = true;
        });
        // The spy goes between transport and session before the first stanza.
        c.spy->session = c.manager;
        c.transport->setListener(c.spy);
        EXPECT_TRUE(waitFor([&] { return done; })) << "sign-in of " << user;
        return error;
    }

    Client signedIn(const std::string& user, bool throughRelay = false) {
        Client c = makeClient(throughRelay);
        EXPECT_FALSE(signIn(c, user, user + "-pw")) << "sign-in of " << user;
        return c;
    }

    bool waitFor(const std::function<bool()>& done) {
        return waiter.until(done, [this] { runUntilIdle(); });
    }

    static std::shared_ptr<ImMessage> text(const std::string& to, const std::string& t,
                                           ImMessageType type = ImMessageType::Chat) {
        auto m = ImMessage::create(to, {ImMessageBody::text(t)});
        m->setMessageType(type);
        return m;
    }

    xmpptest::Waiter waiter;
    std::unique_ptr<xmpptest::ProsodyServer> server;
    std::unique_ptr<xmpptest::Relay> relay;
    std::shared_ptr<sandbox::ImLoopbackService> service;
    std::shared_ptr<sandbox::ImLoopbackFileStore> fileStore;
};

}  // namespace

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
    service->acceptToken(server->tokenFor("alice"), "alice");
    service->acceptToken(server->tokenFor("bob"), "bob");
    Client alice = signedIn("alice");
    Client bob = signedIn("bob");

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
    EXPECT_EQ(bearers, (std::set<std::string>{"Bearer " + server->tokenFor("alice"), "Bearer " + server->tokenFor("bob")}));
    EXPECT_EQ(bob.spy->carrying(server->tokenFor("alice")), 0u);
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
