/*
 * A conversation handle over the shared store: every query and change is forwarded to the store
 * under this conversation's chatter. Each operation that can change the unread count compares the
 * count around the store call and tells the chat manager only when a change is possible. The ext
 * is cached in memory under lock_ and also written through to the store. Without a store, reads
 * give empty results and changes return false.
 */
#include "im/ImConversation.h"

#include "im/ImChatManager.h"
#include "im/ImStore.h"

namespace im {

ImConversation::ImConversation(std::string chatter, ImConversationType type, std::shared_ptr<ImStore> store,
                               std::weak_ptr<ImChatManager> manager, std::optional<fnd::Dictionary> ext)
    : chatter_(std::move(chatter)), type_(type), store_(std::move(store)), manager_(std::move(manager)),
      ext_(std::move(ext)) {}

std::optional<fnd::Dictionary> ImConversation::ext() const {
    std::lock_guard<std::mutex> g(lock_);
    return ext_;
}

void ImConversation::setExt(std::optional<fnd::Dictionary> ext) {
    {
        std::lock_guard<std::mutex> g(lock_);
        ext_ = ext;
    }
    // The store write runs after the lock is released, with the same value that was cached.
    if (store_) store_->setConversationExt(chatter_, ext);
}

std::shared_ptr<ImMessage> ImConversation::latestMessage() const {
    return store_ ? store_->latestMessage(chatter_) : nullptr;
}

long ImConversation::unreadMessagesCount() const { return store_ ? store_->unreadCount(chatter_) : 0; }

std::vector<std::shared_ptr<ImMessage>> ImConversation::loadNumbersOfMessages(long count, long long beforeMs) const {
    if (!store_) return {};
    return store_->messagesBefore(chatter_, beforeMs, count);
}

void ImConversation::unreadChanged() const {
    if (auto m = manager_.lock()) m->notifyUnreadCountChanged();
}

bool ImConversation::markAllMessagesAsRead() {
    if (!store_) return false;
    long before = store_->unreadCount(chatter_);
    bool ok = store_->markAllRead(chatter_);
    // Marking everything read can change the count only if some messages were unread, so the
    // manager hears nothing when before is 0.
    if (ok && before != 0) unreadChanged();
    return ok;
}

bool ImConversation::markMessageWithId(const std::string& messageId, bool asRead) {
    if (!store_) return false;
    long before = store_->unreadCount(chatter_);
    bool ok = store_->markRead(chatter_, messageId, asRead);
    // The count is read again because marking one message may lower it, raise it (asRead false) or
    // leave it unchanged.
    if (ok && before != store_->unreadCount(chatter_)) unreadChanged();
    return ok;
}

bool ImConversation::removeMessage(const std::shared_ptr<ImMessage>& message) {
    return message && removeMessageWithId(message->messageId());
}

bool ImConversation::hasMessageWithId(const std::string& messageId) const {
    return store_ && store_->hasMessage(chatter_, messageId);
}

bool ImConversation::removeMessageWithId(const std::string& messageId) {
    if (!store_) return false;
    long before = store_->unreadCount(chatter_);
    bool ok = store_->removeMessage(chatter_, messageId);
    // Removing a message that was already read leaves the count unchanged, so the manager is told
    // only when the count differs.
    if (ok && before != store_->unreadCount(chatter_)) unreadChanged();
    return ok;
}

bool ImConversation::removeAllMessages() {
    if (!store_) return false;
    long before = store_->unreadCount(chatter_);
    bool ok = store_->removeAllMessages(chatter_);
    if (ok && before != 0) unreadChanged();
    return ok;
}

}  // namespace im
