// The IM client's chat manager: options, delegates, conversations and push options.
// Its session, sending, receiving, attachments and groups live in the
// ImChatManager*.cpp files beside this one.
#include "im/ImChatManager.h"

#include <algorithm>

#include "foundation/Log.h"
#include "im/ImChatManagerSupport.h"
#include "im/ImStore.h"

namespace im {

using namespace chat_support;

// An exact, case-sensitive match against a fixed list of eight action names; any other string, the
// empty one included, gives false.
bool isMaintenanceCommand(const std::string& action) {
    static const char* kActions[] = {"pk_retrieve_dns", "pk_upload_dns",  "pk_change_appkey", "pk_change_servers",
                                     "pk_start_debug",  "pk_stop_debug", "pk_upload_log",    "pk_print_user"};
    return std::any_of(std::begin(kActions), std::end(kActions), [&](const char* a) { return action == a; });
}

ImChatManager::ImChatManager() = default;

// Invalidates the timer of every pending send that has one, then commits whatever the store still
// holds in its held transaction.
ImChatManager::~ImChatManager() {
    for (auto& [id, p] : pending_)
        if (p.timer) p.timer->invalidate();
    if (store_) store_->commitHeld();  // the store may outlive the session
}

void ImChatManager::setOptions(ImOptions options) {
    std::lock_guard<std::recursive_mutex> g(m_);
    options_ = std::move(options);
}

ImOptions ImChatManager::options() const {
    std::lock_guard<std::recursive_mutex> g(m_);
    return options_;
}

void ImChatManager::setAppKey(std::string appKey) {
    std::lock_guard<std::recursive_mutex> g(m_);
    appKey_ = std::move(appKey);
}

std::string ImChatManager::appKey() const {
    std::lock_guard<std::recursive_mutex> g(m_);
    return appKey_;
}

// m_ is recursive, so readContext can call this while it already holds the lock.
ImAddressing ImChatManager::addressing() const {
    std::lock_guard<std::recursive_mutex> g(m_);
    return {appKey_, options_.chatDomain, options_.groupDomain};
}

ImCodec::ReadContext ImChatManager::readContext() const {
    std::lock_guard<std::recursive_mutex> g(m_);
    return {addressing(), username_, options_.payloadKey};
}

// ---- delegates

void ImChatManager::addDelegate(const std::weak_ptr<ImChatDelegate>& delegate, fnd::Queue* queue) {
    auto d = delegate.lock();
    if (!d) return;
    std::lock_guard<std::recursive_mutex> g(m_);
    removeDelegate(d.get());
    delegates_.push_back({delegate, d.get(), queue});
}

// Matches by address and also prunes every expired entry, so a null argument only clears the
// expired ones.
void ImChatManager::removeDelegate(const ImChatDelegate* delegate) {
    std::lock_guard<std::recursive_mutex> g(m_);
    delegates_.erase(std::remove_if(delegates_.begin(), delegates_.end(),
                                    [&](const Delegate& d) { return d.key == delegate || d.delegate.expired(); }),
                     delegates_.end());
}

void ImChatManager::notify(std::function<void(ImChatDelegate&)> call) {
    std::vector<Delegate> targets;
    {
        std::lock_guard<std::recursive_mutex> g(m_);
        // While a batch is being stored, the call waits in afterCommit_ and goes through notify
        // again once the commit holds. Delegates therefore hear nothing that a failed commit would
        // take back.
        if (batchDepth_ > 0) {
            afterCommit_.push_back([this, call = std::move(call)]() mutable { notify(std::move(call)); });
            return;
        }
        // Works on a copy, so each callback is posted outside the lock and a delegate added or
        // removed meanwhile does not disturb the loop.
        targets = delegates_;
    }
    // One shared copy of the call serves every target queue. Each post locks its delegate again,
    // so one released before its queue runs is skipped.
    auto shared = std::make_shared<std::function<void(ImChatDelegate&)>>(std::move(call));
    for (const auto& d : targets) {
        fnd::Queue& q = d.queue ? *d.queue : fnd::dispatch::mainQueue();
        q.async([weak = d.delegate, shared] {
            if (auto s = weak.lock()) (*shared)(*s);
        });
    }
}

// Holds the manager weakly: the task is dropped if the manager is gone when the main queue reaches
// it.
void ImChatManager::onMain(std::function<void()> task) {
    fnd::dispatch::mainQueue().async([weak = weak_from_this(), task = std::move(task)] {
        if (weak.lock()) task();
    });
}

// Signed out or without a transport, the caller gets null and `signedOut` is posted to the main
// queue. The caller is therefore answered asynchronously, never inline.
std::shared_ptr<ImTransport> ImChatManager::signedInTransport(std::function<void()> signedOut) {
    std::lock_guard<std::recursive_mutex> g(m_);
    if (session_ == Session::LoggedOut || !options_.transport) {
        onMain(std::move(signedOut));
        return nullptr;
    }
    return options_.transport;
}

void ImChatManager::notifyUnreadCountChanged() {
    notify([](ImChatDelegate& d) { d.didUnreadMessagesCountChanged(); });
}

// ---- conversations

ImConversationType ImChatManager::conversationTypeFromMessageType(ImMessageType type) {
    // Every message type other than GroupChat and ChatRoom maps to a one-to-one chat.
    switch (type) {
    case ImMessageType::GroupChat: return ImConversationType::GroupChat;
    case ImMessageType::ChatRoom: return ImConversationType::ChatRoom;
    default: return ImConversationType::Chat;
    }
}

// Without a store, the result is a detached conversation with no store. Otherwise the row is
// created if missing, and its stored type and ext win over the argument, so an existing chat keeps
// its type.
std::shared_ptr<ImConversation> ImChatManager::conversationForChatter(const std::string& chatter,
                                                                      ImConversationType type) {
    std::lock_guard<std::recursive_mutex> g(m_);
    if (!store_) return std::make_shared<ImConversation>(chatter, type, nullptr, weak_from_this());
    store_->ensureConversation(chatter, type);
    auto row = store_->conversation(chatter);
    return std::make_shared<ImConversation>(chatter, row ? row->type : type, store_, weak_from_this(),
                                            row ? row->ext : std::nullopt);
}

std::vector<std::shared_ptr<ImConversation>> ImChatManager::conversations() {
    std::lock_guard<std::recursive_mutex> g(m_);
    std::vector<std::shared_ptr<ImConversation>> out;
    if (!store_) return out;
    for (auto& row : store_->conversations())
        out.push_back(std::make_shared<ImConversation>(row.chatter, row.type, store_, weak_from_this(), row.ext));
    return out;
}

// The unread count is read before removal, while the row still exists. Delegates are told only
// when removal succeeded and something was unread, and only after the lock is released. The third
// argument is not used.
bool ImChatManager::removeConversationByChatter(const std::string& chatter, bool deleteMessages, bool) {
    bool changed;
    bool ok;
    {
        std::lock_guard<std::recursive_mutex> g(m_);
        if (!store_) return false;
        changed = store_->unreadCount(chatter) > 0;
        ok = store_->removeConversation(chatter, deleteMessages);
    }
    if (ok && changed) notifyUnreadCountChanged();
    return ok;
}

// A missing message, a missing store or an empty chatter gives false. A message id already in the
// conversation is updated rather than inserted twice.
bool ImChatManager::insertMessage(const std::shared_ptr<ImMessage>& message, bool) {
    if (!message) return false;
    std::lock_guard<std::recursive_mutex> g(m_);
    if (!store_) return false;
    std::string chatter = message->conversationChatter();
    if (chatter.empty()) return false;
    store_->ensureConversation(chatter, conversationTypeFromMessageType(message->messageType()));
    if (store_->hasMessage(chatter, message->messageId())) return store_->updateMessage(*message);
    return store_->insertMessage(*message);
}

bool ImChatManager::updateMessageExtToDB(const ImMessage& message) {
    std::lock_guard<std::recursive_mutex> g(m_);
    // False when no store is open.
    return store_ && store_->updateExt(message.conversationChatter(), message.messageId(), message.ext());
}

long ImChatManager::totalUnreadMessagesCount() {
    std::lock_guard<std::recursive_mutex> g(m_);
    // Zero when no store is open.
    return store_ ? store_->totalUnreadCount() : 0;
}

// ---- push

ImPushOptions ImChatManager::pushNotificationOptions() const {
    std::lock_guard<std::recursive_mutex> g(m_);
    return pushOptions_;
}

// The options are kept locally whether or not a session exists. When signed in, they go to the
// transport together with the ignored group ids, and the transport's error is passed to the
// completion. When signed out, the completion gets no error on the main queue.
void ImChatManager::updatePushOptions(const ImPushOptions& options,
                                      std::function<void(const std::optional<ImError>&)> completion) {
    std::lock_guard<std::recursive_mutex> g(m_);
    pushOptions_ = options;
    if (session_ != Session::LoggedOut && options_.transport) {
        options_.transport->updatePushOptions(options, ignoredGroupIds_, [completion](std::optional<ImError> e) {
            if (completion) completion(e);
        });
    } else {
        onMain([completion] {
            if (completion) completion(std::nullopt);
        });
    }
}

std::vector<std::string> ImChatManager::ignoredGroupIds() const {
    std::lock_guard<std::recursive_mutex> g(m_);
    return ignoredGroupIds_;
}

// Adds only when absent and removes only when present, so the list holds no duplicates. When
// signed in, the full push options are sent again and the transport's result is discarded; when
// signed out, only the local list changes.
void ImChatManager::ignoreGroupPushNotification(const std::string& groupId, bool ignore) {
    std::lock_guard<std::recursive_mutex> g(m_);
    auto it = std::find(ignoredGroupIds_.begin(), ignoredGroupIds_.end(), groupId);
    if (ignore && it == ignoredGroupIds_.end()) ignoredGroupIds_.push_back(groupId);
    if (!ignore && it != ignoredGroupIds_.end()) ignoredGroupIds_.erase(it);
    if (session_ != Session::LoggedOut && options_.transport)
        options_.transport->updatePushOptions(pushOptions_, ignoredGroupIds_, [](auto) {});
}

}  // namespace im
