#pragma once
// One conversation of the signed-in user: a peer, group or chatroom, with its
// messages in the local store.
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Object.h"
#include "foundation/Value.h"
#include "im/ImMessage.h"
#include "im/ImRecords.h"

namespace im {

class ImStore;
class ImChatManager;

class ImConversation : public fnd::Object {
public:
    ImConversation(std::string chatter, ImConversationType type, std::shared_ptr<ImStore> store,
                   std::weak_ptr<ImChatManager> manager, std::optional<fnd::Dictionary> ext = std::nullopt);
    std::string className() const override { return "ImConversation"; }

    const std::string& chatter() const { return chatter_; }
    ImConversationType conversationType() const { return type_; }

    // Free data kept with the conversation ("groupSubject", ...), saved in the store.
    std::optional<fnd::Dictionary> ext() const;
    void setExt(std::optional<fnd::Dictionary> ext);

    std::shared_ptr<ImMessage> latestMessage() const;
    long unreadMessagesCount() const;
    // Up to `count` messages older than `beforeMs` (milliseconds), oldest first.
    std::vector<std::shared_ptr<ImMessage>> loadNumbersOfMessages(long count, long long beforeMs) const;

    bool markAllMessagesAsRead();
    bool markMessageWithId(const std::string& messageId, bool asRead = true);
    bool removeMessage(const std::shared_ptr<ImMessage>& message);
    // Whether the store holds a message of this conversation with this id.
    bool hasMessageWithId(const std::string& messageId) const;
    bool removeMessageWithId(const std::string& messageId);
    bool removeAllMessages();

private:
    void unreadChanged() const;
    std::string chatter_;
    ImConversationType type_;
    std::shared_ptr<ImStore> store_;
    std::weak_ptr<ImChatManager> manager_;
    mutable std::mutex lock_;
    std::optional<fnd::Dictionary> ext_;
};

}  // namespace im
