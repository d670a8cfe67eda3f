#pragma once
// The IM client against a real XMPP server: a Prosody of the test's own (with
// the service's modules, or a standard one without them), clients of ours on
// loopback, and a spy between each client's transport and its session. The
// session runs on the virtual clock; the test pumps the main queue whenever a
// transport thread hands it work.
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Dispatch.h"
#include "foundation/Paths.h"
#include "im/ImXmppTransport.h"
#include "im/support/ImTestSupport.h"
#include "support/Harness.h"
#include "support/XmppTestSupport.h"

namespace imxmpp {

using namespace im;

inline const ImAddressing kAddressing{"parle#client", "im.test", "conference.im.test"};
inline const char* kForbidden = "违禁词";
inline const char* kFileStoreBase = "http://files.im.test";

using imtest::StanzaSpy;

struct Client {
    std::shared_ptr<ImChatManager> manager;
    std::shared_ptr<ImXmppTransport> transport;
    std::shared_ptr<imtest::RecordingDelegate> delegate;
    std::shared_ptr<StanzaSpy> spy;
    ImChatManager* operator->() const { return manager.get(); }
};

class ImXmpp : public dravo::test::PlatformTest {
protected:
    void SetUp() override { startServer(); }
    void TearDown() override {
        if (!HasFailure() || !server) return;
        const std::string log = server->log();
        std::cerr << "the server's log" << (log.size() > kLogShown ? ", its end" : "") << ":\n"
                  << log.substr(log.size() > kLogShown ? log.size() - kLogShown : 0) << "\n";
    }
    static constexpr std::size_t kLogShown = 256 * 1024;

    // A fresh server (the one before, if any, goes with all it stored).
    void startServer(long tokenLifetime = -1, bool sessionTokens = true) {
        xmpptest::ProsodyServer::Config c = serverConfig();
        c.tokenLifetime = tokenLifetime;
        c.sessionTokens = sessionTokens;
        startServer(c);
    }
    void startServer(const xmpptest::ProsodyServer::Config& c) {
        relay.reset();
        server.reset();
        server = std::make_unique<xmpptest::ProsodyServer>(c);
        ASSERT_TRUE(server->running()) << server->failure();
        relay = std::make_unique<xmpptest::Relay>(server->port());
        // The file store knows the tokens only the XMPP server issued as the test hands them over.
        fileStore = std::make_shared<sandbox::ImLoopbackFileStore>(nullptr, kFileStoreBase, kAddressing.appKey);
    }
    // The test's users, group, chatroom and forbidden word on a server with the service's modules.
    xmpptest::ProsodyServer::Config serverConfig() const {
        xmpptest::ProsodyServer::Config c;
        c.appKey = kAddressing.appKey;
        c.chatDomain = kAddressing.chatDomain;
        c.groupDomain = kAddressing.groupDomain;
        for (const char* u : {"alice", "bob", "carol"}) c.users.emplace_back(u, std::string(u) + "-pw");
        c.forbiddenWords = {kForbidden};
        c.groups = {{"g1", "律师团", groupMembers}};
        c.chatrooms = {{"r1", "咨询室", {}}};
        return c;
    }

    // `queued` runs (on the transport's thread) each time the transport hands the main queue work.
    Client makeClient(bool throughRelay = false, std::function<void()> queued = {}, fnd::Queue* resultQueue = nullptr) {
        ImXmppTransport::Options o;
        o.resultQueue = resultQueue;
        o.addressing = kAddressing;
        o.port = throughRelay ? relay->port() : server->port();
        o.allowPlaintext = !encrypted;  // a loopback server without a certificate, unless the test gave it one
        o.trustedCertificateFile = trustedCertificate;
        o.reconnectDelay = 0.05;
        o.didQueueWork = queued ? [queued, wake = waiter.hook()] {
            queued();
            wake();
        } : waiter.hook();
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
        // The sign-in ends once the initial presence is written, but the server
        // may still read another client's message before it, and keep that as
        // offline. It has taken the presence once it answers what came after.
        if (!error) {
            bool answered = false;
            c.transport->fetchBuddies([&](const std::vector<ImBuddy>&, const std::optional<ImError>&) { answered = true; });
            EXPECT_TRUE(waitFor([&] { return answered; })) << "the server's answer after the sign-in of " << user;
        }
        return error;
    }

    Client signedIn(const std::string& user, bool throughRelay = false) {
        Client c = makeClient(throughRelay);
        EXPECT_FALSE(signIn(c, user, user + "-pw")) << "sign-in of " << user;
        return c;
    }

    // The automatic sign-in record the last sign-in with it switched on left:
    // where the session token the service issued can be read.
    static std::string autoLoginRecord() {
        return fnd::paths::join(fnd::paths::join(fnd::paths::library(), "ImClient"), "autologin.json");
    }
    static std::string recordedToken(const std::string& user) {
        auto data = fnd::files::read(autoLoginRecord());
        fnd::Value record = data ? ImCodec::valueFromJSON(data->toString()) : fnd::Value();
        EXPECT_EQ(record["username"].stringValue(), user);
        return record["token"].stringValue();
    }
    Client signedInKeepingToken(const std::string& user, std::string& token) {
        Client c = makeClient();
        c->setIsAutoLoginEnabled(true);
        EXPECT_FALSE(signIn(c, user, user + "-pw")) << "sign-in of " << user;
        token = recordedToken(user);
        return c;
    }

    bool waitFor(const std::function<bool()>& done) {
        return waiter.until(done, [this] { runUntilIdle(); });
    }

    // Runs what the session queued on the main queue, one task at a time, until
    // the transport holds it: over loopback the answer may already be back, and
    // a whole pump would run that too.
    static void handOver(Client& c) {
        while (!c.transport->awaitsAnswers() && fnd::VirtualTime::runOne(fnd::dispatch::mainQueue())) {
        }
    }

    static std::shared_ptr<ImMessage> text(const std::string& to, const std::string& t,
                                           ImMessageType type = ImMessageType::Chat) {
        auto m = ImMessage::create(to, {ImMessageBody::text(t)});
        m->setMessageType(type);
        return m;
    }

    // The streams of clients made from now on must be encrypted, trusting this file besides the system.
    bool encrypted = false;
    std::string trustedCertificate;
    std::vector<std::string> groupMembers{"alice", "bob", "carol"};  // of g1, at the next startServer()

    xmpptest::Waiter waiter;
    std::unique_ptr<xmpptest::ProsodyServer> server;
    std::unique_ptr<xmpptest::Relay> relay;
    std::shared_ptr<sandbox::ImLoopbackFileStore> fileStore;
};

}  // namespace imxmpp
