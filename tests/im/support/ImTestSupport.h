#pragma once
// Shared pieces of the IM tests: a disk that fails, a delegate that records
// every callback, a spy on the stanzas a transport hands over, and a fixture
// with the loopback service, its file store and any number of clients in one
// process, all on the virtual clock.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Dispatch.h"
#include "foundation/Paths.h"
#include "im/ImChatManager.h"
#include "im/ImClient.h"
#include "im/ImCodec.h"
#include "sandbox/im/ImLoopbackFileStore.h"
#include "sandbox/im/ImLoopbackService.h"
#include "sandbox/im/ImLoopbackTransport.h"
#include "support/Harness.h"
#include "support/LoopbackIm.h"

namespace imtest {

inline const char* kAppKey = "parle#client";

inline im::ImAddressing testAddressing() { return {kAppKey, "im.test", "conference.im.test"}; }

// The payload key of the tests; the app's comes from its settings.
inline fnd::Data testKey() { return fnd::Data::fromString("test-key-0123456789abcdef-012345"); }

// A disk that takes no more bytes, while it lives: every write to a regular
// file fails (EFBIG), so SQLite's commits really fail. The limit holds for
// the whole process, this test's own output files included: keep its scope
// to the work under test and assert after it ends.
class FailingDisk {
public:
    // `room`: the size no file may grow past (0: no write at all goes).
    explicit FailingDisk(rlim_t room = 0) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);  // the write fails instead of ending the process
        rlimit none = saved_;
        none.rlim_cur = room;
        active_ = setrlimit(RLIMIT_FSIZE, &none) == 0;
    }
    ~FailingDisk() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    FailingDisk(const FailingDisk&) = delete;
    FailingDisk& operator=(const FailingDisk&) = delete;
    // False when the limit could not be set: the test is then no test.
    bool active() const { return active_; }

private:
    rlimit saved_{};
    void (*previous_)(int) = SIG_DFL;
    bool active_ = false;
};

struct RecordingDelegate : im::ImChatDelegate {
    std::vector<im::ImMessagePtr> received, commands, sent;
    std::vector<std::vector<im::ImMessagePtr>> offline;
    std::vector<std::optional<im::ImError>> sendErrors;
    struct Refusal {
        std::string id, chatter;
        long code;
    };
    std::vector<Refusal> refused;
    std::vector<im::ImReceipt> readAcks;
    std::vector<std::pair<im::ImMessagePtr, std::optional<im::ImError>>> attachmentChanges;
    std::vector<std::string> events;  // everything else, as text
    int unreadChanges = 0;

    void didReceiveMessage(const im::ImMessagePtr& m) override { received.push_back(m); }
    void didReceiveCmdMessage(const im::ImMessagePtr& m) override { commands.push_back(m); }
    void didReceiveOfflineMessages(const std::vector<im::ImMessagePtr>& ms) override { offline.push_back(ms); }
    void didSendMessage(const im::ImMessagePtr& m, const std::optional<im::ImError>& e) override {
        sent.push_back(m);
        sendErrors.push_back(e);
    }
    void didReceiveMessageId(const std::string& id, const std::string& chatter,
                             const std::optional<im::ImError>& e) override {
        refused.push_back({id, chatter, e ? e->code : 0});
    }
    void didReceiveHasReadResponse(const im::ImReceipt& r) override { readAcks.push_back(r); }
    void didMessageAttachmentsStatusChanged(const im::ImMessagePtr& m, const std::optional<im::ImError>& e) override {
        attachmentChanges.emplace_back(m, e);
    }
    void didUnreadMessagesCountChanged() override { ++unreadChanges; }
    void didUpdateGroupList(const std::vector<im::ImGroup>& g, const std::optional<im::ImError>&) override {
        events.push_back("groups:" + std::to_string(g.size()));
    }
    void didLeave(const im::ImGroup& g, long long reason, const std::optional<im::ImError>&) override {
        events.push_back("left:" + g.groupId + ":" + std::to_string(reason));
    }
    void occupantDidJoin(const im::ImChatroom& r, const std::string& u) override {
        events.push_back("join:" + r.chatroomId + ":" + u);
    }
    void occupantDidLeave(const im::ImChatroom& r, const std::string& u) override {
        events.push_back("leave:" + r.chatroomId + ":" + u);
    }
    void beKickedOutFromChatroom(const im::ImChatroom& r, long long reason) override {
        events.push_back("kicked:" + r.chatroomId + ":" + std::to_string(reason));
    }
    void willAutoLoginWithInfo(const fnd::Dictionary& info, const std::optional<im::ImError>& e) override {
        events.push_back("will:" + fnd::Value(info)["username"].description() + (e ? ":error" : ""));
    }
    void didAutoLoginWithInfo(const fnd::Dictionary& info, const std::optional<im::ImError>& e) override {
        events.push_back("did:" + fnd::Value(info)["username"].description() + (e ? ":error" : ""));
    }
    void didLoginFromOtherDevice() override { events.push_back("elsewhere"); }
    void didRemovedFromServer() override { events.push_back("removed"); }
};

// Sits between a client's transport and its session and keeps every message
// stanza the transport handed over.
struct StanzaSpy : im::ImTransportListener {
    std::weak_ptr<im::ImTransportListener> session;
    std::vector<im::ImStanza> messages;
    int streamEnds = 0;
    // While set, the session is handed no message stanza, as if the user's
    // app never took it: nothing is stored, shown or acknowledged.
    bool deaf = false;
    void transportDidReceiveStanza(const im::ImStanza& s) override {
        messages.push_back(s);
        if (deaf) return;
        if (auto l = session.lock()) l->transportDidReceiveStanza(s);
    }
    void transportStreamDidChange(bool up) override {
        if (!up) ++streamEnds;
        if (auto l = session.lock()) l->transportStreamDidChange(up);
    }
    void transportOccupantDidChange(const im::ImChatroom& r, const std::string& u, bool j) override {
        if (auto l = session.lock()) l->transportOccupantDidChange(r, u, j);
    }
    void transportKickedFromChatroom(const im::ImChatroom& r, long long reason) override {
        if (auto l = session.lock()) l->transportKickedFromChatroom(r, reason);
    }
    void transportDidLeaveGroup(const im::ImGroup& g, long long reason) override {
        if (auto l = session.lock()) l->transportDidLeaveGroup(g, reason);
    }
    void transportMessageFailed(const std::string& id, const im::ImError& e) override {
        if (auto l = session.lock()) l->transportMessageFailed(id, e);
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
            if (const im::ImStanza* b = s.child("body"); b && b->text().find(text) != std::string::npos) ++n;
        return n;
    }
};

// A one-to-one message record as the receiving side files it.
inline im::ImMessage::Record receivedRecord(const std::string& id, const std::string& from, const std::string& to) {
    im::ImMessage::Record r;
    r.messageId = id;
    r.from = from;
    r.to = to;
    r.conversationChatter = from;
    r.deliveryState = im::ImDeliveryState::Delivered;
    return r;
}

// A file's bytes as text, "(missing)" when it cannot be read.
inline std::string contents(const std::string& path) {
    auto d = fnd::files::read(path);
    return d ? d->toString() : "(missing)";
}

// The files the client downloaded attachments to.
inline std::vector<std::string> downloadedFiles() {
    std::vector<std::string> out;
    std::error_code ec;
    const std::string folder = fnd::paths::join(fnd::paths::library(), "ImAttachments");
    for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec))
        out.push_back(it->path().string());
    return out;
}

struct Client {
    std::shared_ptr<im::ImChatManager> manager;
    std::shared_ptr<sandbox::ImLoopbackTransport> transport;
    std::shared_ptr<RecordingDelegate> delegate;
    im::ImChatManager* operator->() const { return manager.get(); }
};

class ImTest : public dravo::test::PlatformTest {
protected:
    static constexpr const char* kFileStore = "http://files.im.test";

    void SetUp() override {
        service = std::make_shared<sandbox::ImLoopbackService>(testAddressing());
        fileStore = std::make_shared<sandbox::ImLoopbackFileStore>(service, kFileStore, kAppKey);
        for (const char* u : {"alice", "bob", "carol"}) service->addUser(u, std::string(u) + "-pw");
    }

    im::ImOptions optionsFor(const std::shared_ptr<sandbox::ImLoopbackTransport>& transport) {
        im::ImOptions o;
        o.chatDomain = testAddressing().chatDomain;
        o.groupDomain = testAddressing().groupDomain;
        o.payloadKey = testKey();
        o.fileStoreBaseURL = kFileStore;
        o.transport = transport;
        o.attachmentTransport = fileStore;
        return o;
    }

    // A client of its own (not the shared one), so that several run in one process.
    Client makeClient(std::shared_ptr<sandbox::ImLoopbackTransport> transport = nullptr) {
        Client c;
        c.manager = std::make_shared<im::ImChatManager>();
        c.transport = transport ? std::move(transport) : std::make_shared<sandbox::ImLoopbackTransport>(service);
        c.delegate = std::make_shared<RecordingDelegate>();
        c.manager->setAppKey(kAppKey);
        c.manager->setOptions(optionsFor(c.transport));
        c.manager->addDelegate(c.delegate);
        return c;
    }

    Client signedIn(const std::string& user) {
        Client c = makeClient();
        EXPECT_TRUE(dravo::test::signInLoopbackIm(user, *c.manager, user + "-pw")) << "sign-in of " << user;
        return c;
    }

    // A client of `on` (the fixture's service when null), with a spy between
    // its transport and its session from before the first stanza.
    Client signedInWithSpy(const std::string& user, std::shared_ptr<StanzaSpy>& spy,
                           const std::shared_ptr<sandbox::ImLoopbackService>& on = nullptr) {
        Client c = makeClient(std::make_shared<sandbox::ImLoopbackTransport>(on ? on : service));
        std::optional<im::ImError> error{im::ImError(-1)};
        c->loginWithUsername(user, user + "-pw",
                             [&](const fnd::Dictionary&, const std::optional<im::ImError>& e) { error = e; });
        spy = std::make_shared<StanzaSpy>();
        spy->session = c.manager;
        c.transport->setListener(spy);
        runUntilIdle();
        EXPECT_FALSE(error) << "sign-in of " << user;
        return c;
    }

    std::shared_ptr<im::ImMessage> text(const std::string& to, const std::string& t,
                                        im::ImMessageType type = im::ImMessageType::Chat) {
        auto m = im::ImMessage::create(to, {im::ImMessageBody::text(t)});
        m->setMessageType(type);
        return m;
    }

    // The number of message stanzas with a body the service received from a user.
    std::size_t messagesSentBy(const std::string& user) {
        std::size_t n = 0;
        for (const auto& x : service->receivedFrom(user))
            if (x.find("<body>") != std::string::npos && x.find("urn:xmpp:receipts") == std::string::npos) ++n;
        return n;
    }

    std::shared_ptr<sandbox::ImLoopbackService> service;
    std::shared_ptr<sandbox::ImLoopbackFileStore> fileStore;
};

}  // namespace imtest
