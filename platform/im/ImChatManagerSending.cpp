// ImChatManager: sending: filing, uploads, the stanza on the stream, the
// service's confirmation and its time-outs.
#include "im/ImChatManager.h"

#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "im/ImChatManagerSupport.h"
#include "im/ImStore.h"

namespace im {

using namespace chat_support;

// ---- sending

bool ImChatManager::file(const ImMessage& message) {
    // The recursive mutex lets file() be re-entered from sendMessage and fileAllPending, which
    // already hold the same lock.
    std::lock_guard<std::recursive_mutex> g(m_);
    // Without a store the message is not written and true is returned; fileAllPending files it
    // once a sign-in opens the store.
    if (!store_) return true;  // filed once the store is open
    // The messages of a burst are filed in one transaction instead of one
    // commit each. It commits before any of them goes out (transmit,
    // flushHeld) and at the latest in a task queued ahead of their sends, so
    // every message the server can confirm is on disk before it is written
    // to the stream; a crash before the commit loses only messages that never
    // left.
    std::string chatter = message.conversationChatter();
    // The three steps run inside the held transaction, and a false from any of them leaves the
    // message unfiled.
    bool filed = store_->holdCommit([&] {
        if (!store_->ensureConversation(chatter, conversationTypeFromMessageType(message.messageType()))) return false;
        // A message whose id is already stored, such as a resend, is rewritten in place instead of
        // inserted a second time.
        if (store_->hasMessage(chatter, message.messageId())) return store_->updateMessage(message);
        return store_->insertMessage(message);
    });
    if (!filed) return false;
    // Only the first message of a burst queues the commit on the main queue; later ones join
    // filed_, so one commitFiled covers them all.
    if (filed_.empty()) onMain([this] { commitFiled(); });
    filed_.push_back(message.messageId());
    return true;
}

void ImChatManager::fileAllPending() {
    std::lock_guard<std::recursive_mutex> g(m_);
    std::vector<std::string> unstored;
    for (auto& [id, p] : pending_) {
        const auto& bodies = p.message->bodies();
        // Command messages are never filed, here or in sendMessage.
        bool command = !bodies.empty() && bodies.front() && bodies.front()->messageBodyType() == ImMessageBodyType::Command;
        if (!command && !file(*p.message)) unstored.push_back(id);
    }
    // Failures are gathered first and ended after the loop, because finishSend erases entries from
    // pending_.
    for (const auto& id : unstored)
        finishSend(id, ImError(ImErrorCode::DatabaseFailed, "the message cannot be stored"), false);
}

void ImChatManager::commitFiled() {
    std::lock_guard<std::recursive_mutex> g(m_);
    if (filed_.empty()) return;
    // After the move, clear leaves filed_ certainly empty, so the next file() queues a fresh
    // commit.
    auto ids = std::move(filed_);
    filed_.clear();
    // With no store, as after a log-off, the ids are dropped without failing them. A failed
    // commitHeld fails every message of the burst.
    if (!store_ || store_->commitHeld()) return;
    for (const auto& id : ids)
        finishSend(id, ImError(ImErrorCode::DatabaseFailed, "the message cannot be stored"), false);
}

std::shared_ptr<ImMessage> ImChatManager::sendMessage(const std::shared_ptr<ImMessage>& message,
                                                      std::weak_ptr<ImProgressDelegate> progress) {
    if (!message) return nullptr;
    std::lock_guard<std::recursive_mutex> g(m_);
    std::string id = message->messageId();
    // Calling again with an id that is still on its way returns the message untouched and starts
    // no second send.
    if (pending_.count(id)) return message;  // already on its way
    message->setDeliveryState(ImDeliveryState::Pending);
    // The lowercased addressee also becomes the conversation chatter, so stored rows and later
    // lookups use one spelling.
    std::string to = lowercased(message->to());
    message->setFrom(lowercased(username_));
    message->setTo(to);
    message->setConversationChatter(to);
    message->setTimestamp(nowMs());
    message->setIsRead(true);
    if (message->messageType() != ImMessageType::Chat) message->setGroupSenderName(username_);
    bool command = !message->bodies().empty() && message->bodies().front() &&
                   message->bodies().front()->messageBodyType() == ImMessageBodyType::Command;
    // While the first sign-in is still under way the message waits for it like
    // any send during a reconnection; it is filed once the store is open.
    bool loggedIn = session_ != Session::LoggedOut;
    message->setDeliveryState(ImDeliveryState::Delivering);
    bool stored = command || file(*message);
    Pending p;
    p.message = message;
    p.progress = std::move(progress);
    // The entry is made even when the send fails early, so finishSend can find it, mark its stored
    // row Failed and report it.
    pending_[id] = std::move(p);
    std::optional<ImError> early;
    // The checks run in order: storage first, then sign-in, then empty bodies; only the first
    // failure is reported.
    if (!stored) early = ImError(ImErrorCode::DatabaseFailed, "the message cannot be stored");
    else if (!loggedIn) early = ImError(ImErrorCode::NotLoggedIn, "not signed in");
    else if (message->bodies().empty()) early = ImError(ImErrorCode::MessageEmpty, "the message is empty");
    // The result is posted to the main queue, so the caller gets the message back before any
    // delegate hears of it.
    onMain([this, id, early] {
        if (early) finishSend(id, early, false);
        else startSend(id);
    });
    return message;
}

std::shared_ptr<ImMessage> ImChatManager::resendMessage(const std::shared_ptr<ImMessage>& message,
                                                        std::weak_ptr<ImProgressDelegate> progress) {
    // A resend takes the same path: file() updates the existing row, and an id still pending is
    // not sent twice.
    return sendMessage(message, std::move(progress));
}

void ImChatManager::startSend(const std::string& id) {
    std::lock_guard<std::recursive_mutex> g(m_);
    // A log-off or another end may have removed the entry before this queued task ran.
    if (!pending_.count(id)) return;
    if (session_ == Session::LoggedOut) {
        finishSend(id, ImError(ImErrorCode::NotLoggedIn), false);
        return;
    }
    uploadNext(id);
}

// Uploads run one at a time: each completion calls uploadNext again, and the loop ends in deliver
// once nothing is left to upload.
void ImChatManager::uploadNext(const std::string& id) {
    std::lock_guard<std::recursive_mutex> g(m_);
    auto it = pending_.find(id);
    if (it == pending_.end()) return;
    auto message = it->second.message;
    bool encrypted = message->requireEncryption();
    // The next file still to upload: a body's file, then (encrypted images, and
    // videos) its thumbnail.
    std::shared_ptr<ImMessageBody> body;
    bool thumbnail = false;
    // Bodies are scanned in order, and within a body its file comes before its thumbnail. For a
    // new video, the first round uploads the file; the next round finds remotePath set and uploads
    // the thumbnail.
    for (const auto& b : message->bodies()) {
        if (!b) continue;
        auto f = b->fields();
        if (!isAttachmentKind(f.type)) continue;
        if (!f.localPath.empty() && f.remotePath.empty()) {
            body = b;
            break;
        }
        bool wantsThumb = f.type == ImMessageBodyType::Video || (f.type == ImMessageBodyType::Image && encrypted);
        if (wantsThumb && !f.thumbnailLocalPath.empty() && f.thumbnailRemotePath.empty()) {
            body = b;
            thumbnail = true;
            break;
        }
    }
    if (!body) {
        deliver(id);
        return;
    }
    auto transport = options_.attachmentTransport;
    std::string base = options_.fileStoreBaseURL;
    auto f = body->fields();
    auto bytes = fnd::files::read(thumbnail ? f.thumbnailLocalPath : f.localPath);
    // A missing transport, an empty base address or an unreadable file fails the whole send, not
    // just this attachment.
    if (!transport || base.empty() || !bytes) {
        finishSend(id, ImError(ImErrorCode::SendFailed, "the attachment cannot be uploaded"), false);
        return;
    }
    if (encrypted) {
        // The sealed text comes back as base64 and is decoded, so raw bytes are uploaded.
        auto sealed = ImCodec::encrypt(bytes->toString(), options_.payloadKey);
        auto raw = sealed ? ImCodec::base64Decode(*sealed) : std::nullopt;
        if (!raw) {
            finishSend(id, ImError(ImErrorCode::SendFailed, "the attachment cannot be encrypted"), false);
            return;
        }
        bytes = std::move(raw);
    }
    ImHttpRequest request;
    request.method = "POST";
    request.url = attachmentFolder(base, appKey_);
    // The Authorization header is sent only with a non-empty token.
    if (token_ && !token_->empty()) request.headers = {{"Authorization", "Bearer " + *token_}};
    request.body = std::move(*bytes);
    request.fileName = fnd::paths::lastPathComponent(thumbnail ? f.thumbnailLocalPath : f.localPath);
    // Held weakly, so a completion that arrives after the manager is gone does nothing.
    auto weak = weak_from_this();
    auto progress = it->second.progress;
    transport->perform(
        request,
        [progress, message, body](double fraction) {
            if (auto p = progress.lock()) p->setProgress(static_cast<float>(fraction), message, body);
        },
        [weak, id, body, thumbnail](std::optional<ImHttpResponse> response, std::optional<fnd::Error>) {
            auto self = weak.lock();
            if (!self) return;
            std::lock_guard<std::recursive_mutex> g(self->m_);
            // A send that ended during the upload, by time-out or log-off, drops the result.
            if (!self->pending_.count(id)) return;
            // No response or a non-2xx status gives an empty value; its empty uri then fails the
            // send below.
            fnd::Value answer = response && response->status / 100 == 2
                                    ? ImCodec::valueFromJSON(response->body.toString())
                                    : fnd::Value();
            std::string uri = answer["uri"].stringValue();
            const fnd::Value& entities = answer["entities"];
            // The last entity is used; when entities has no elements, entities itself is indexed,
            // which finds no uuid and fails the upload.
            const fnd::Value& entity = entities.count() ? entities[entities.count() - 1] : entities;
            std::string uuid = entity["uuid"].stringValue();
            if (uri.empty() || uuid.empty()) {
                self->finishSend(id, ImError(ImErrorCode::SendFailed, "the attachment upload failed"), false);
                return;
            }
            std::string secret = entity["share-secret"].stringValue();
            body->update([&](ImMessageBody::Fields& f) {
                if (thumbnail) {
                    // The remote path is the uri and the uuid joined by a slash, so uri
                    // "base/chatfiles" with uuid "u1" gives "base/chatfiles/u1".
                    f.thumbnailRemotePath = uri + "/" + uuid;
                    f.thumbnailSecret = secret;
                } else {
                    f.remotePath = uri + "/" + uuid;
                    f.secret = secret;
                }
            });
            // The flag makes deliver rewrite the stored row with the new remote paths and secrets.
            self->pending_[id].uploaded = true;
            self->uploadNext(id);
        });
}

void ImChatManager::deliver(const std::string& id) {
    std::lock_guard<std::recursive_mutex> g(m_);
    auto it = pending_.find(id);
    if (it == pending_.end()) return;
    auto& p = it->second;
    // The uploads' addresses are stored with the message; a message that
    // uploaded nothing is stored as it was filed.
    if (p.uploaded && store_ && store_->hasMessage(p.message->conversationChatter(), id) &&
        !store_->updateMessage(*p.message)) {
        finishSend(id, ImError(ImErrorCode::DatabaseFailed, "the message cannot be stored"), false);
        return;
    }
    std::string payload = ImCodec::payload(*p.message);
    p.stanza = ImCodec::messageStanza(addressing(), *p.message, payload, options_.payloadKey);
    if (!p.stanza) {
        finishSend(id, ImError(ImErrorCode::SendFailed, "the message cannot be encoded"), false);
        return;
    }
    // The service would close the stream on it, and every later message with it.
    p.xml = p.stanza->toXML();
    if (p.xml.size() > kMaxStanzaBytes) {
        finishSend(id, ImError(ImErrorCode::SendFailed, "the message is larger than the service carries"), false);
        return;
    }
    transmit(id);
}

void ImChatManager::transmit(const std::string& id) {
    std::lock_guard<std::recursive_mutex> g(m_);
    // Committing first puts every filed message on disk before any of them reaches the stream.
    commitFiled();
    auto it = pending_.find(id);
    if (it == pending_.end() || !it->second.stanza) return;
    auto& p = it->second;
    // The first write; confirmationTimedOut allows one more before failing.
    p.attempts = 1;
    if (isConnected()) {
        options_.transport->sendSerialized(*p.stanza, p.xml);
        armConfirmationTimer(id);
        return;
    }
    // Signed in but the stream is down: hold the stanza and wait for the connection.
    held_.emplace_back(id, *p.stanza);
    p.waitingForConnection = true;
    // Any earlier timer of this send is stopped, so only one timer can end it.
    if (p.timer) p.timer->invalidate();
    auto weak = weak_from_this();
    p.timer = fnd::Timer::scheduledTimer(kConnectionWait, false, [weak, id](fnd::Timer&) {
        if (auto self = weak.lock()) self->connectionWaitEnded(id);
    });
}

void ImChatManager::sendOrHold(const ImStanza& stanza, const std::string& messageId) {
    std::lock_guard<std::recursive_mutex> g(m_);
    // The deferred call runs again after the commit and checks the connection at that time.
    if (batchDepth_ > 0) {  // a receipt or acknowledgement says "stored": it waits for the commit
        afterCommit_.push_back([this, stanza, messageId] { sendOrHold(stanza, messageId); });
        return;
    }
    // When logged out and not connected, the stanza is dropped.
    if (isConnected()) sendNow(stanza, messageId);
    else if (session_ != Session::LoggedOut) held_.emplace_back(messageId, stanza);
}

void ImChatManager::sendNow(const ImStanza& stanza, const std::string& messageId) {
    // For a message still pending, its cached XML is written; anything else, including an empty
    // id, sends the given stanza.
    auto it = messageId.empty() ? pending_.end() : pending_.find(messageId);
    if (it != pending_.end() && it->second.stanza) options_.transport->sendSerialized(*it->second.stanza, it->second.xml);
    else options_.transport->send(stanza);
}

void ImChatManager::flushHeld() {
    std::lock_guard<std::recursive_mutex> g(m_);
    if (!isConnected()) return;
    // As in transmit, filed messages are committed before any held stanza goes out.
    commitFiled();
    // Clearing the moved queue lets anything held during the loop collect in a fresh queue.
    auto held = std::move(held_);
    held_.clear();
    for (auto& [id, stanza] : held) {
        if (!id.empty()) {
            auto it = pending_.find(id);
            // A message that has ended (failed or confirmed) is never sent from here.
            if (it == pending_.end()) continue;
            sendNow(stanza, id);
            // Only sends held by transmit get their confirmation timer here; a retry held by
            // sendOrHold already has one armed.
            if (it->second.waitingForConnection) {
                it->second.waitingForConnection = false;
                armConfirmationTimer(id);
            }
        } else {
            // Stanzas with no message id, such as read acks, are sent as they were built.
            sendNow(stanza, id);
        }
    }
}

// Takes no lock of its own; its callers (transmit, flushHeld and confirmationTimedOut) hold it.
void ImChatManager::armConfirmationTimer(const std::string& id) {
    auto it = pending_.find(id);
    if (it == pending_.end()) return;
    // Replacing the timer keeps at most one timeout running per message.
    if (it->second.timer) it->second.timer->invalidate();
    auto weak = weak_from_this();
    it->second.timer = fnd::Timer::scheduledTimer(kConfirmationWait, false, [weak, id](fnd::Timer&) {
        if (auto self = weak.lock()) self->confirmationTimedOut(id);
    });
}

void ImChatManager::confirmationTimedOut(const std::string& id) {
    std::lock_guard<std::recursive_mutex> g(m_);
    auto it = pending_.find(id);
    if (it == pending_.end()) return;
    // Example: the first timeout sees attempts 1, sets 2, writes again and rearms; the second
    // timeout fails with ServerTimeout, after up to twice kConfirmationWait.
    if (it->second.attempts >= 2) {
        finishSend(id, ImError(ImErrorCode::ServerTimeout, "the server did not confirm the message"), false);
        return;
    }
    it->second.attempts = 2;
    // If the stream is down this retry is held, and the timer armed next still bounds the wait.
    sendOrHold(*it->second.stanza, id);
    armConfirmationTimer(id);
}

void ImChatManager::transportMessageFailed(const std::string& messageId, const ImError& error) {
    std::lock_guard<std::recursive_mutex> g(m_);
    // The transport's own error is what the delegate receives.
    finishSend(messageId, error, false);
}

void ImChatManager::connectionWaitEnded(const std::string& id) {
    std::lock_guard<std::recursive_mutex> g(m_);
    auto it = pending_.find(id);
    // If flushHeld already sent the stanza, the flag is cleared and this wait ends without effect.
    if (it == pending_.end() || !it->second.waitingForConnection) return;
    finishSend(id, ImError(ImErrorCode::ServerNotReachable, "the server cannot be reached"), false);
}

// Ends a send's wait: its timer stops and the stanza leaves the held queue, so
// nothing sends it again. The caller holds the lock.
std::shared_ptr<ImMessage> ImChatManager::takePending(const std::string& id) {
    // An unknown id gives null, so a send that has already ended is not ended a second time.
    auto it = pending_.find(id);
    if (it == pending_.end()) return nullptr;
    auto message = it->second.message;
    if (it->second.timer) it->second.timer->invalidate();
    pending_.erase(it);
    // Held copies are removed too, so a later flushHeld cannot write an ended message.
    held_.erase(std::remove_if(held_.begin(), held_.end(), [&](const auto& h) { return h.first == id; }),
                held_.end());
    return message;
}

bool ImChatManager::storeSendEnd(const std::string& id, ImDeliveryState state, const std::string& mid) {
    std::lock_guard<std::recursive_mutex> g(m_);
    auto it = pending_.find(id);
    // With no entry or no store there is nothing to write, and true is returned.
    if (it == pending_.end() || !store_) return true;
    const std::string chatter = it->second.message->conversationChatter();
    // A non-empty mid that differs from id renames the row first, and the state is then set under
    // mid.
    if (!mid.empty() && mid != id && !store_->replaceMessageId(chatter, id, mid)) return false;
    return store_->setDeliveryState(chatter, mid.empty() ? id : mid, state);
}

void ImChatManager::finishSend(const std::string& id, const std::optional<ImError>& error, bool refused) {
    // The store is written before endSend, because storeSendEnd needs the pending entry to find
    // the chatter, and takePending erases it.
    storeSendEnd(id, error ? ImDeliveryState::Failed : ImDeliveryState::Delivered);
    endSend(id, error, refused);
}

void ImChatManager::endSend(const std::string& id, const std::optional<ImError>& error, bool refused,
                            const std::string& mid) {
    std::shared_ptr<ImMessage> message;
    {
        std::lock_guard<std::recursive_mutex> g(m_);
        message = takePending(id);
        // Only the first end of a send reports it, so each send notifies at most once.
        if (!message) return;
        if (!mid.empty()) message->setMessageId(mid);
        message->setDeliveryState(error ? ImDeliveryState::Failed : ImDeliveryState::Delivered);
        // Ended, the transport neither writes it again nor awaits an answer for
        // it (the addressee's receipt ends a send the service never confirms).
        // Reported failed, it goes out again only when the user resends it.
        if (options_.transport) options_.transport->forgetMessage(id);
    }
    // A refused send is reported through didReceiveMessageId with its id and chatter instead of
    // didSendMessage.
    if (refused) {
        std::string messageId = message->messageId(), chatter = message->conversationChatter();
        // Delegates are notified after the lock is released.
        notify([messageId, chatter, error](ImChatDelegate& d) { d.didReceiveMessageId(messageId, chatter, error); });
    } else {
        notify([message, error](ImChatDelegate& d) { d.didSendMessage(message, error); });
    }
}

void ImChatManager::failAllPending(const ImError& error) {
    std::vector<std::string> ids;
    // The ids are copied first, because finishSend erases entries from pending_.
    for (auto& [id, p] : pending_) ids.push_back(id);
    for (auto& id : ids) finishSend(id, error, false);
}

void ImChatManager::sendReadAckForMessage(const std::shared_ptr<ImMessage>& message) {
    if (!message) return;
    std::lock_guard<std::recursive_mutex> g(m_);
    // Only one-to-one chat messages get read acks, and never while logged out.
    if (session_ == Session::LoggedOut || message->messageType() != ImMessageType::Chat) return;
    std::string from = message->from();
    // The user's own messages, compared without case, are not acked.
    if (from.empty() || lowercased(from) == lowercased(username_)) return;
    // The empty message id makes sendNow and flushHeld treat the ack as a plain stanza.
    sendOrHold(ImCodec::readAck(ImCodec::userAddress(addressing(), from), message->messageId()), {});
    message->setIsReadAcked(true);
    // The acked flag is also stored, when a store is open.
    if (store_) store_->setReadAcked(message->conversationChatter(), message->messageId());
}

}  // namespace im
