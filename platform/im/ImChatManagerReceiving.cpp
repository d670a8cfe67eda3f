// ImChatManager: receiving: batches of arrivals stored in one transaction,
// confirmations, receipts and error answers. A batch goes in two steps: it is
// worked out and written to the store, which commits it; only then is it
// acknowledged, reported and taken in here. A batch the store refuses leaves
// nothing behind but its rolled-back transaction.
#include "im/ImChatManager.h"

#include <algorithm>
#include <utility>

#include "foundation/Log.h"
#include "im/ImChatManagerSupport.h"
#include "im/ImStore.h"

namespace im {

using namespace chat_support;

// ---- receiving

class ImChatManager::BatchScope {
public:
    explicit BatchScope(ImChatManager& manager) : manager_(manager) { ++manager_.batchDepth_; }
    ~BatchScope() {
        --manager_.batchDepth_;
        manager_.afterCommit_.clear();
    }
    BatchScope(const BatchScope&) = delete;
    BatchScope& operator=(const BatchScope&) = delete;
    std::vector<std::function<void()>> takeEffects() { return std::exchange(manager_.afterCommit_, {}); }

private:
    ImChatManager& manager_;
};

void ImChatManager::transportDidReceiveStanza(const ImStanza& stanza) { transportDidReceiveStanzas({stanza}); }

void ImChatManager::transportDidReceiveStanzas(const std::vector<ImStanza>& stanzas) {
    // What the store refused before goes first, so that it is not overtaken.
    retryRefusedArrivals();
    if (!receiveBatch(stanzas)) keepRefusedArrivals(stanzas);
}

namespace {
// Arrivals kept for a store that refuses them, at most. Beyond, the oldest go:
// unacknowledged, they are still the service's to offer at the next sign-in.
constexpr std::size_t kMaxRefusedArrivals = 500;
}  // namespace

void ImChatManager::keepRefusedArrivals(const std::vector<ImStanza>& stanzas) {
    std::lock_guard<std::recursive_mutex> g(m_);
    if (session_ == Session::LoggedOut) return;
    fnd::log("ImChatManager: arrivals cannot be stored; kept to be stored again");
    if (refusedArrivals_.empty()) refusedArrivalsSession_ = sessionGeneration_;
    refusedArrivals_.insert(refusedArrivals_.end(), stanzas.begin(), stanzas.end());
    if (refusedArrivals_.size() > kMaxRefusedArrivals)
        refusedArrivals_.erase(refusedArrivals_.begin(),
                               refusedArrivals_.end() - static_cast<std::ptrdiff_t>(kMaxRefusedArrivals));
    if (arrivalsRetryTimer_) return;
    arrivalsRetryTimer_ = fnd::Timer::scheduledTimer(kArrivalsRetryWait, false, [weak = weak_from_this()](fnd::Timer&) {
        if (auto self = weak.lock()) self->retryRefusedArrivals();
    });
}

void ImChatManager::retryRefusedArrivals() {
    std::vector<ImStanza> stanzas;
    {
        std::lock_guard<std::recursive_mutex> g(m_);
        if (arrivalsRetryTimer_) arrivalsRetryTimer_->invalidate();
        arrivalsRetryTimer_.reset();
        stanzas.swap(refusedArrivals_);
        // Another session's (there was a log-off since) are not this one's to store.
        if (stanzas.empty() || refusedArrivalsSession_ != sessionGeneration_ || session_ == Session::LoggedOut) return;
    }
    if (!receiveBatch(stanzas)) keepRefusedArrivals(stanzas);
}

bool ImChatManager::receiveBatch(const std::vector<ImStanza>& stanzas) {
    std::vector<std::function<void()>> effects;
    {
        // The session's lock before the store's, as everywhere else.
        std::lock_guard<std::recursive_mutex> g(m_);
        commitFiled();
        Arrivals arrivals{recentIds_, lastRawTimestamp_, timestampSpread_, {}};
        BatchScope scope(*this);
        auto work = [&] {
            for (const auto& s : stanzas) receiveStanza(s, arrivals);
            return true;
        };
        // Without a store (nothing signed in) there is nothing to commit.
        auto store = store_;
        if (store ? !store->transaction(work) : !work()) return false;
        recentIds_ = std::move(arrivals.recentIds);
        lastRawTimestamp_ = arrivals.lastRawTimestamp;
        timestampSpread_ = arrivals.timestampSpread;
        effects = scope.takeEffects();
    }
    for (auto& f : effects) f();
    return true;
}

void ImChatManager::afterCommit(std::function<void()> effect) {
    std::lock_guard<std::recursive_mutex> g(m_);
    if (batchDepth_ > 0) afterCommit_.push_back(std::move(effect));
    else effect();
}

void ImChatManager::receiveStanza(const ImStanza& stanza, Arrivals& arrivals) {
    if (stanza.localName() != "message") return;
    {
        std::lock_guard<std::recursive_mutex> g(m_);
        if (session_ == Session::LoggedOut) return;
    }
    // Any peer can write a stanza that looks like the service's answer; only
    // the service's own are taken, and a peer's look-alike is dropped.
    const bool fromService = ImCodec::isServiceAddress(addressing(), stanza.attrOr("from"));
    if (stanza.attrOr("type") == "error") {
        handleErrorAnswer(arrivals, stanza, fromService);
        return;
    }
    const ImStanza* body = stanza.child("body");
    // A room hands every occupant's message to all of them, the sender too,
    // under the sender's nickname (the user's name). The user's own is no new
    // message; a server that confirms nothing says by it that the room took
    // what the user sent there.
    const std::string from = stanza.attrOr("from");
    if (stanza.attrOr("type") == "groupchat" && !fromService) {
        const ImAddress room = ImCodec::parseAddress(addressing(), from);
        std::lock_guard<std::recursive_mutex> g(m_);
        if (room.isGroup && !room.resource.empty() && lowercased(room.resource) == lowercased(username_)) {
            const std::string id = stanza.attrOr("id");
            auto it = pending_.find(id);
            // Only the room the message went to.
            if (body && it != pending_.end() && it->second.stanza &&
                it->second.message->messageType() != ImMessageType::Chat &&
                lowercased(it->second.stanza->attrOr("to")) == lowercased(from.substr(0, from.find('/'))))
                handleConfirmation(arrivals, id, {});
            return;
        }
    }
    if (const ImStanza* received = stanza.child("received", kReceiptsNamespace)) {
        if (body && fromService) {
            std::string id = received->text();
            if (id.empty()) id = received->attrOr("id", stanza.attrOr("id"));
            handleConfirmation(arrivals, id, received->attrOr("mid"));
        } else if (!body && !fromService) {
            handleAddresseeReceipt(arrivals, received->attrOr("id", stanza.attrOr("id")), stanza.attrOr("from"));
        }
        return;
    }
    const ImStanza* acked = stanza.child("acked", kReceiptsNamespace);
    const ImStanza* delivered = stanza.child("delivery", kReceiptsNamespace);
    if (acked || delivered) {
        const ImStanza* r = acked ? acked : delivered;
        std::string id = r->attrOr("id", body ? body->text() : stanza.attrOr("id"));
        std::string me;
        std::shared_ptr<ImMessage> original;
        std::string sender = ImCodec::parseAddress(addressing(), stanza.attrOr("from")).name;
        // The message it acknowledges is one the user sent to that peer: filed
        // under the peer's name, whatever another conversation holds with the same id.
        const std::string chatter = lowercased(sender);
        {
            std::lock_guard<std::recursive_mutex> g(m_);
            me = username_;
            if (store_) original = store_->messageById(chatter, id);
        }
        // Only the peer a message went to can acknowledge it.
        if (!original || lowercased(original->from()) != lowercased(me) || lowercased(original->to()) != chatter) return;
        ImReceipt receipt{id, sender, me};
        if (acked) {
            {
                std::lock_guard<std::recursive_mutex> g(m_);
                if (store_) store_->setReadAcked(chatter, id);
            }
            notify([receipt](ImChatDelegate& d) { d.didReceiveHasReadResponse(receipt); });
        } else {
            handleAddresseeReceipt(arrivals, id, stanza.attrOr("from"));
            notify([receipt](ImChatDelegate& d) { d.didReceiveHasDeliveredResponse(receipt); });
        }
        return;
    }
    if (!body) {
        // A group's message and the service's own are answered even without a
        // body, so that the service stops offering them again; nothing of a
        // group's is stored, so only the service is told.
        const std::string fromAddress = stanza.attrOr("from");
        const std::string id = stanza.attrOr("id");
        if (fromAddress.empty()) return;
        if (fromService) sendOrHold(ImCodec::receivedReceipt(fromAddress, id), {});
        else if (stanza.attrOr("type") == "groupchat") sendOrHold(ImCodec::releaseToService(addressing(), fromAddress, id), {});
        return;
    }
    handleIncoming(arrivals, stanza, fromService);
}

void ImChatManager::endSendWithBatch(Arrivals& arrivals, const std::string& id, const std::optional<ImError>& error,
                                     bool refused, const std::string& mid) {
    std::lock_guard<std::recursive_mutex> g(m_);
    // One end per send: the first answer in a batch ends it, as it would alone.
    if (!pending_.count(id) || !arrivals.endedSends.insert(id).second) return;
    storeSendEnd(id, error ? ImDeliveryState::Failed : ImDeliveryState::Delivered, mid);
    afterCommit([this, id, error, refused, mid] { endSend(id, error, refused, mid); });
}

void ImChatManager::handleConfirmation(Arrivals& arrivals, const std::string& id, const std::string& mid) {
    endSendWithBatch(arrivals, id, std::nullopt, false, mid == id ? std::string() : mid);
}

void ImChatManager::handleAddresseeReceipt(Arrivals& arrivals, const std::string& id, const std::string& from) {
    // Only a one-to-one message's peer, never a group's member nor anyone else.
    const ImAddress sender = ImCodec::parseAddress(addressing(), from);
    if (sender.isGroup || sender.name.empty()) return;
    const std::string peer = lowercased(sender.name);
    std::shared_ptr<ImMessage> stored;
    {
        std::lock_guard<std::recursive_mutex> g(m_);
        if (auto it = pending_.find(id); it != pending_.end()) {
            // Only a message that went out, and only its addressee.
            const ImMessage& message = *it->second.message;
            if (!it->second.stanza || message.messageType() != ImMessageType::Chat || peer != lowercased(message.to()))
                return;
        } else {
            // The word comes after the send ended (the peer was away longer
            // than the wait), or in a later session (handed over at the next
            // sign-in): the message reached its addressee all the same, and
            // never stays failed. Only the user's own message to that peer.
            if (!store_ || !arrivals.endedSends.insert(id).second) return;
            stored = store_->messageById(peer, id);
            if (!stored || stored->messageType() != ImMessageType::Chat ||
                lowercased(stored->from()) != lowercased(username_) || lowercased(stored->to()) != peer ||
                stored->deliveryState() == ImDeliveryState::Delivered)
                return;
            // Written with the batch: a store that refuses it refuses the batch.
            store_->setDeliveryState(peer, id, ImDeliveryState::Delivered);
            stored->setDeliveryState(ImDeliveryState::Delivered);
        }
    }
    if (stored) {
        // Told once the batch's commit holds, as every other end of a send.
        afterCommit([this, stored] { notify([stored](ImChatDelegate& d) { d.didSendMessage(stored, std::nullopt); }); });
        return;
    }
    endSendWithBatch(arrivals, id, std::nullopt, false);
}

void ImChatManager::handleErrorAnswer(Arrivals& arrivals, const ImStanza& stanza, bool fromService) {
    if (fromService) {
        long code = ImCodec::serverErrorCode(stanza);
        if (code == 0) code = ImCodec::conditionErrorCode(stanza);
        endSendWithBatch(arrivals, ImCodec::idOfErrorAnswer(stanza.attrOr("id")),
                         ImError(ImCodec::errorCodeForServerError(code)), true);
        return;
    }
    // The address a message went to may refuse it too: a server answers for a
    // user it cannot reach, a room for someone not in it. Only that address,
    // and only with a condition XMPP defines: the service's own codes (such
    // as forbidden words) are the service's to give.
    const std::string id = stanza.attrOr("id");
    const long code = ImCodec::conditionErrorCode(stanza);
    {
        std::lock_guard<std::recursive_mutex> g(m_);
        auto it = pending_.find(id);
        if (code == 0 || it == pending_.end() || !it->second.stanza) return;
        const ImStanza& sent = *it->second.stanza;
        const std::string from = lowercased(stanza.attrOr("from"));
        const std::string to = lowercased(sent.attrOr("to"));
        // A room answers as itself; a user's server or client may add a resource.
        const bool addressee = sent.attrOr("type") == "groupchat" ? from == to : from.substr(0, from.find('/')) == to;
        if (to.empty() || !addressee) return;
    }
    endSendWithBatch(arrivals, id, ImError(ImCodec::errorCodeForServerError(code), "refused by the addressee"), true);
}

long long ImChatManager::arrivalTimestamp(Arrivals& arrivals, long long raw) {
    if (raw == arrivals.lastRawTimestamp) {
        ++arrivals.timestampSpread;
    } else {
        arrivals.lastRawTimestamp = raw;
        arrivals.timestampSpread = 0;
    }
    return raw + arrivals.timestampSpread;
}

void ImChatManager::handleIncoming(Arrivals& arrivals, const ImStanza& stanza, bool fromService) {
    std::shared_ptr<ImMessage> message;
    bool offline = false;
    bool notifyApp = true;
    bool command = false;
    {
        std::lock_guard<std::recursive_mutex> g(m_);
        std::string type = stanza.attrOr("type");
        std::string id = stanza.attrOr("id");
        std::string fromAddress = stanza.attrOr("from");
        auto acknowledge = [&] {
            if ((type == "chat" || type == "groupchat" || fromService) && !fromAddress.empty())
                sendOrHold(ImCodec::receivedReceipt(fromAddress, id), {});
        };
        // What is not stored here is answered to the service alone: it keeps
        // it no longer, and its sender is not told it was stored. The
        // service's own messages are answered to the service anyway.
        auto release = [&] {
            if (fromService) acknowledge();
            else if (!fromAddress.empty()) sendOrHold(ImCodec::releaseToService(addressing(), fromAddress, id), {});
        };
        // A copy comes again from where the first came from (a peer, a group's
        // member): the same id from elsewhere is another message, never
        // dropped for it.
        const std::string origin = type == "groupchat" ? fromAddress : fromAddress.substr(0, fromAddress.find('/'));
        std::string copyKey = lowercased(origin) + '\n' + id;
        auto& recent = arrivals.recentIds;
        if (std::find(recent.begin(), recent.end(), copyKey) != recent.end()) {
            release();  // kept when it first came
            return;
        }

        auto stamp = ImCodec::delayStampMilliseconds(addressing(), stanza);
        offline = stamp.has_value();
        long long ts = arrivalTimestamp(arrivals, stamp ? *stamp : nowMs());
        message = ImCodec::readMessage(stanza, readContext(), ts);
        if (!message) {
            // The service's own state messages are answered whatever they hold.
            // A peer's that cannot be read (not this service's payload, such
            // as another client's plain text) is dropped, so its sender is
            // told nothing arrived.
            if (!fromService) fnd::log("IM: a received message is dropped: its payload cannot be read");
            release();
            return;
        }
        recent.push_back(std::move(copyKey));
        while (recent.size() > 10) recent.pop_front();

        std::string chatter = message->conversationChatter();
        auto kind = message->messageType();
        // However late a copy comes, the message it repeats is in the store.
        // A chatroom's message after the user left it is not taken.
        if ((store_ && store_->hasCopyOf(*message)) ||
            (kind == ImMessageType::ChatRoom && (!joinedRooms_.count(chatter) || leavingRooms_.count(chatter)))) {
            release();
            return;
        }
        acknowledge();
        if (kind == ImMessageType::GroupChat && leftGroups_.count(chatter)) notifyApp = false;

        for (const auto& b : message->bodies()) {
            if (b && b->messageBodyType() == ImMessageBodyType::Command) {
                command = true;
                // The service's maintenance commands are consumed here; nothing acts on them.
                if (isMaintenanceCommand(b->action())) return;
            }
        }
        if (!command && store_) {
            store_->ensureConversation(chatter, conversationTypeFromMessageType(kind));
            store_->insertMessage(*message);
        }
        if (options_.enableDeliveryNotification && kind == ImMessageType::Chat && !message->isRead())
            sendOrHold(ImCodec::deliveryAck(ImCodec::userAddress(addressing(), message->from()), id), {});
        if (!notifyApp) return;
        if (offline) {
            afterCommit([this, message, command] {
                std::lock_guard<std::recursive_mutex> g(m_);
                (command ? offlineCmd_ : offline_).push_back(message);
                if (!offlineFlushScheduled_) {
                    offlineFlushScheduled_ = true;
                    onMain([this] { flushOffline(); });
                }
            });
        }
    }
    if (!command) autoDownload(message);
    if (offline) return;
    if (command) {
        notify([message](ImChatDelegate& d) { d.didReceiveCmdMessage(message); });
        return;
    }
    notify([message](ImChatDelegate& d) { d.didReceiveMessage(message); });
    if (!message->isRead()) notifyUnreadCountChanged();
}

void ImChatManager::flushOffline() {
    std::vector<std::shared_ptr<ImMessage>> batch, cmds;
    {
        std::lock_guard<std::recursive_mutex> g(m_);
        offlineFlushScheduled_ = false;
        batch.swap(offline_);
        cmds.swap(offlineCmd_);
    }
    if (!cmds.empty()) notify([cmds](ImChatDelegate& d) { d.didReceiveOfflineCmdMessages(cmds); });
    if (!batch.empty()) {
        notify([batch](ImChatDelegate& d) { d.didReceiveOfflineMessages(batch); });
        notifyUnreadCountChanged();
    }
}

}  // namespace im
