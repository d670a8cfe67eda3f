#pragma once
// An IM message: who sent it where, its bodies, the app's ext data and its
// delivery and read state. The library updates state on the main queue while
// the app may read on its own serial queue, so the changing fields are guarded.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Object.h"
#include "foundation/Value.h"
#include "im/ImMessageBody.h"
#include "im/ImRecords.h"

namespace im {

enum class ImDeliveryState : long { Pending = 0, Delivering = 1, Delivered = 2, Failed = 3 };

class ImMessage : public fnd::Object {
public:
    using Bodies = std::vector<std::shared_ptr<ImMessageBody>>;

    // A new message to `receiver` (user name, group id or chatroom id). The id is
    // made from the creation time; two messages made in the same millisecond
    // still get different ids.
    static std::shared_ptr<ImMessage> create(const std::string& receiver, Bodies bodies);

    // A record with every field given (the store and the receive path use this).
    struct Record {
        std::string messageId;
        std::string from;
        std::string to;
        std::string conversationChatter;
        ImMessageType messageType = ImMessageType::Chat;
        long long timestamp = 0;
        ImDeliveryState deliveryState = ImDeliveryState::Pending;
        bool isReadAcked = false;
        bool isRead = false;
        bool isDeliveredAcked = false;
        std::string groupSenderName;
        bool isEncrypted = false;
        std::optional<fnd::Dictionary> ext;
    };
    ImMessage(Record r, Bodies bodies) : r_(std::move(r)), bodies_(std::move(bodies)) {}
    // A stored message whose ext is still the JSON text it was stored as (the
    // record's own ext is not used). Most rows of a page are shown without
    // their ext, so it is read on first use, as a dictionary or none.
    struct StoredExt {
        std::string json;
    };
    ImMessage(Record r, Bodies bodies, StoredExt ext)
        : r_(std::move(r)), bodies_(std::move(bodies)), storedExt_(std::move(ext.json)) {}

    std::string className() const override { return "ImMessage"; }

    Record record() const;

    std::string messageId() const;
    std::string from() const;
    std::string to() const;
    std::string conversationChatter() const;
    long long timestamp() const;
    ImMessageType messageType() const;
    ImDeliveryState deliveryState() const;
    bool isReadAcked() const;
    bool isRead() const;
    std::string groupSenderName() const;
    bool requireEncryption() const;
    std::optional<fnd::Dictionary> ext() const;
    const Bodies& bodies() const { return bodies_; }

    void setMessageType(ImMessageType t);
    void setRequireEncryption(bool e);
    void setExt(std::optional<fnd::Dictionary> ext);
    void setDeliveryState(ImDeliveryState s);
    void setIsReadAcked(bool a);
    void setIsRead(bool r);

    // Writes this message's ext into the stored copy.
    bool updateMessageExtToDB();

    // Used by the library while it sends and files the message.
    void setMessageId(std::string id);
    void setFrom(std::string from);
    void setTo(std::string to);
    void setConversationChatter(std::string chatter);
    void setTimestamp(long long ms);
    void setGroupSenderName(std::string name);

    // The id for a message created at `milliseconds`: its "%llx" form, or,
    // when that is not greater than the last id this device used, the last
    // one plus 1; no id repeats on the device.
    static std::string makeMessageId(long long milliseconds);
    // An id the device used before (read from its store after a relaunch):
    // the ids made from now on are greater. Ids not of the "%llx" form are
    // not counted.
    static void noteUsedMessageId(const std::string& id);

private:
    // The record with a stored ext read into it; under the lock.
    const Record& fields() const;

    mutable std::mutex lock_;
    mutable Record r_;  // a stored ext is read into it on first use
    Bodies bodies_;
    mutable std::optional<std::string> storedExt_;
};

}  // namespace im
