#pragma once
// Another user of the IM service the app talks to over Prosody: the
// consultation group's lawyer, or the platform's service side that sends
// contract notices. A client of our own IM library on an XMPP stream of its
// own, keeping what it receives and fetching attachments from the sandbox's
// file store, as the lawyer's phone would.
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Data.h"
#include "foundation/Dispatch.h"
#include "foundation/Paths.h"
#include "foundation/Value.h"
#include "im/ImChatManager.h"
#include "im/ImMessage.h"
#include "im/ImMessageBody.h"
#include "im/ImXmppTransport.h"
#include "sandbox/im/ImLoopbackFileStore.h"

namespace roadtest {

class RoadPeer : public im::ImChatDelegate {
public:
    struct Service {
        im::ImAddressing addressing;
        unsigned short port = 0;
        fnd::Data payloadKey;
        std::shared_ptr<sandbox::ImLoopbackFileStore> fileStore;
    };

    // Signs `user` in; empty, with the reason in `failure`, when it cannot.
    static std::shared_ptr<RoadPeer> signIn(const Service& service, const std::string& user,
                                            const std::string& password, std::string& failure) {
        auto peer = std::shared_ptr<RoadPeer>(new RoadPeer);
        im::ImXmppTransport::Options o;
        o.addressing = service.addressing;
        o.port = service.port;
        o.allowPlaintext = true;  // a loopback server without a certificate
        peer->transport_ = std::make_shared<im::ImXmppTransport>(o);
        im::ImOptions options;
        options.chatDomain = service.addressing.chatDomain;
        options.groupDomain = service.addressing.groupDomain;
        options.payloadKey = service.payloadKey;
        options.fileStoreBaseURL = service.fileStore->baseURL();
        options.transport = peer->transport_;
        options.attachmentTransport = service.fileStore;
        auto& manager = *peer->manager_;
        manager.setAppKey(service.addressing.appKey);
        manager.setOptions(options);
        manager.addDelegate(peer);
        // Its attachments come and go with its own session token, as any client's do.
        manager.setSignInObserver(
            [store = service.fileStore, self = peer.get()](const std::string& u, const std::string& token) {
                store->acceptToken(token, u);
                self->token = token;
            });

        std::optional<im::ImError> error{im::ImError(-1)};
        bool answered = false;
        manager.loginWithUsername(user, password, [&](const fnd::Dictionary&, const std::optional<im::ImError>& e) {
            error = e;
            answered = true;
        });
        peer->user_ = user;
        if (!peer->until([&] { return answered; }, "the answer to its sign-in") || error) {
            failure = "the sign-in of " + user + (answered ? " was refused" : " was not answered: " + peer->timedOut);
            return nullptr;
        }
        return peer;
    }

    ~RoadPeer() override { manager_->removeDelegate(this); }

    im::ImChatManager& manager() { return *manager_; }
    // Pumps the main queue, the virtual clock standing, until `done` holds or
    // kWaitSeconds of real time passed; then `timedOut` says what it waited for.
    static constexpr double kWaitSeconds = 20;
    bool until(const std::function<bool()>& done, const std::string& awaited) {
        if (transport_->runUntil(done, kWaitSeconds)) return true;
        timedOut = user_ + "'s client waited " + std::to_string(static_cast<int>(kWaitSeconds)) + " s in vain for " +
                   awaited;
        return false;
    }

    // Writes `text` into the group as the peer's client sends it; the message
    // once the service confirmed it (its id is then the service's), else null.
    im::ImMessagePtr writeToGroup(const std::string& group, const std::string& text, const fnd::Dictionary& ext) {
        return writeToGroup(group, {im::ImMessageBody::text(text)}, ext);
    }
    im::ImMessagePtr writeToGroup(const std::string& group, std::vector<std::shared_ptr<im::ImMessageBody>> bodies,
                                  const fnd::Dictionary& ext) {
        auto message = im::ImMessage::create(group, std::move(bodies));
        message->setMessageType(im::ImMessageType::GroupChat);
        message->setExt(ext);
        manager_->sendMessage(message);
        return until([&] { return std::find(sent.begin(), sent.end(), message) != sent.end(); },
                     "the service to confirm its message to " + group)
                   ? message
                   : nullptr;
    }

    // Opens a received picture: its full image's bytes, or nothing when the
    // file store would not give them.
    std::optional<fnd::Data> openPicture(const im::ImMessagePtr& message) {
        bool answered = false;
        std::optional<im::ImError> error;
        im::ImMessagePtr fetched;
        manager_->fetchMessage(message, {}, [&](const im::ImMessagePtr& m, const std::optional<im::ImError>& e) {
            fetched = m;
            error = e;
            answered = true;
        });
        if (!until([&] { return answered; }, "a received picture to download") || error || !fetched ||
            fetched->bodies().empty())
            return std::nullopt;
        return fnd::files::read(fetched->bodies().front()->fields().localPath);
    }

    // The first message received whose first body is this text; null when none.
    im::ImMessagePtr receivedText(const std::string& text) const {
        for (const auto& m : received)
            if (!m->bodies().empty() && m->bodies()[0]->text() == text) return m;
        return nullptr;
    }

    // The session token the service issued at the sign-in.
    std::string token;
    // What the last wait that ran out of time was for; empty while none did.
    std::string timedOut;
    // What reached the peer, in the order it arrived.
    std::vector<im::ImMessagePtr> received;
    std::vector<im::ImMessagePtr> downloaded;  // attachments that arrived without an error
    std::vector<im::ImMessagePtr> sent;        // confirmed by the service

    void didReceiveMessage(const im::ImMessagePtr& m) override { received.push_back(m); }
    void didReceiveOfflineMessages(const std::vector<im::ImMessagePtr>& ms) override {
        received.insert(received.end(), ms.begin(), ms.end());
    }
    void didSendMessage(const im::ImMessagePtr& m, const std::optional<im::ImError>& e) override {
        if (!e) sent.push_back(m);
    }
    void didMessageAttachmentsStatusChanged(const im::ImMessagePtr& m, const std::optional<im::ImError>& e) override {
        if (!e) downloaded.push_back(m);
    }

private:
    RoadPeer() : manager_(std::make_shared<im::ImChatManager>()) {}

    std::shared_ptr<im::ImChatManager> manager_;
    std::shared_ptr<im::ImXmppTransport> transport_;
    std::string user_;
};

}  // namespace roadtest
