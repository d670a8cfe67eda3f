/*
 * A message whose fields all live in one Record behind lock_. The macros below give each plain
 * field a locked getter and setter. The ext may arrive as stored JSON and is parsed into the
 * record the first time ext() or record() needs it. Message ids come from a process-wide value
 * that keeps them increasing even when the clock repeats or steps back. noteUsedMessageId lets ids
 * found in the store push that value forward.
 */
#include "im/ImMessage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/Dispatch.h"
#include "im/ImClient.h"
#include "im/ImCodec.h"

namespace im {

// Each getter returns a copy taken under the lock, so a caller never holds a reference into r_.
#define IM_GET(type, name, field)            \
    type ImMessage::name() const {           \
        std::lock_guard<std::mutex> g(lock_); \
        return r_.field;                     \
    }
#define IM_SET(name, type, field)             \
    void ImMessage::name(type v) {            \
        std::lock_guard<std::mutex> g(lock_); \
        r_.field = std::move(v);              \
    }

IM_GET(std::string, messageId, messageId)
IM_GET(std::string, from, from)
IM_GET(std::string, to, to)
IM_GET(std::string, conversationChatter, conversationChatter)
IM_GET(long long, timestamp, timestamp)
IM_GET(ImMessageType, messageType, messageType)
IM_GET(ImDeliveryState, deliveryState, deliveryState)
IM_GET(bool, isReadAcked, isReadAcked)
IM_GET(bool, isRead, isRead)
IM_GET(std::string, groupSenderName, groupSenderName)
IM_GET(bool, requireEncryption, isEncrypted)

IM_SET(setMessageType, ImMessageType, messageType)
IM_SET(setRequireEncryption, bool, isEncrypted)
IM_SET(setDeliveryState, ImDeliveryState, deliveryState)
IM_SET(setIsReadAcked, bool, isReadAcked)
IM_SET(setIsRead, bool, isRead)
IM_SET(setMessageId, std::string, messageId)
IM_SET(setFrom, std::string, from)
IM_SET(setTo, std::string, to)
IM_SET(setConversationChatter, std::string, conversationChatter)
IM_SET(setTimestamp, long long, timestamp)
IM_SET(setGroupSenderName, std::string, groupSenderName)

#undef IM_GET
#undef IM_SET

const ImMessage::Record& ImMessage::fields() const {
    // Runs with lock_ held. After the first parse storedExt_ is empty, so the JSON is read only
    // once; text that is not a JSON object leaves the ext as none.
    if (storedExt_) {
        const fnd::Value v = ImCodec::valueFromJSON(*storedExt_);
        if (auto d = v.asDictionary()) r_.ext = *d;
        else r_.ext.reset();
        storedExt_.reset();
    }
    return r_;
}

std::optional<fnd::Dictionary> ImMessage::ext() const {
    std::lock_guard<std::mutex> g(lock_);
    return fields().ext;
}

void ImMessage::setExt(std::optional<fnd::Dictionary> ext) {
    std::lock_guard<std::mutex> g(lock_);
    // Dropping the pending JSON keeps a later fields() call from overwriting the ext set here.
    storedExt_.reset();
    r_.ext = std::move(ext);
}

ImMessage::Record ImMessage::record() const {
    std::lock_guard<std::mutex> g(lock_);
    return fields();
}

namespace {
std::mutex gIdLock;
long long gLastId = -1;  // the greatest id this device has used, as a number
}  // namespace

std::string ImMessage::makeMessageId(long long milliseconds) {
    std::lock_guard<std::mutex> g(gIdLock);
    // A clock that stepped back, or a second message in the same millisecond,
    // would repeat an id the device already used.
    gLastId = std::max(milliseconds, gLastId + 1);
    char buf[32];
    // Example: 1000 ms with a last id of 1000 gives 1001, written "3e9".
    std::snprintf(buf, sizeof buf, "%llx", static_cast<unsigned long long>(gLastId));
    return buf;
}

void ImMessage::noteUsedMessageId(const std::string& id) {
    // At most 15 hex digits keep the value within 60 bits, so stoll cannot overflow. An empty or
    // longer id, or one with characters outside lowercase hex, is ignored.
    if (id.empty() || id.size() > 15 || id.find_first_not_of("0123456789abcdef") != std::string::npos) return;
    const long long used = std::stoll(id, nullptr, 16);
    std::lock_guard<std::mutex> g(gIdLock);
    gLastId = std::max(gLastId, used);
}

std::shared_ptr<ImMessage> ImMessage::create(const std::string& receiver, Bodies bodies) {
    Record r;
    long long now = std::llround(fnd::Clock::now() * 1000.0);
    r.messageId = makeMessageId(now);
    r.to = receiver;
    r.conversationChatter = receiver;
    r.timestamp = now;
    // A newly created message counts as read, and its from field is left empty here.
    r.isRead = true;
    return std::make_shared<ImMessage>(std::move(r), std::move(bodies));
}

bool ImMessage::updateMessageExtToDB() { return ImClient::sharedClient().chatManager().updateMessageExtToDB(*this); }

}  // namespace im
