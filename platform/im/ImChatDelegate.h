#pragma once
// What the IM client tells the app. Every method is optional; callbacks come
// on the main queue unless the delegate was added with a queue of its own.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Value.h"
#include "im/ImError.h"
#include "im/ImMessage.h"
#include "im/ImRecords.h"

namespace im {

using ImMessagePtr = std::shared_ptr<ImMessage>;

class ImChatDelegate {
public:
    virtual ~ImChatDelegate() = default;

    virtual void didReceiveMessage(const ImMessagePtr&) {}
    virtual void didReceiveCmdMessage(const ImMessagePtr&) {}
    virtual void didReceiveOfflineMessages(const std::vector<ImMessagePtr>&) {}
    virtual void didReceiveOfflineCmdMessages(const std::vector<ImMessagePtr>&) {}
    // The end of a send: no error when the server confirmed it.
    virtual void didSendMessage(const ImMessagePtr&, const std::optional<ImError>&) {}
    // The server refused a sent message (1015: forbidden words, ...).
    virtual void didReceiveMessageId(const std::string& /*messageId*/, const std::string& /*chatter*/,
                                     const std::optional<ImError>&) {}
    virtual void didReceiveHasReadResponse(const ImReceipt&) {}
    virtual void didReceiveHasDeliveredResponse(const ImReceipt&) {}
    virtual void didMessageAttachmentsStatusChanged(const ImMessagePtr&, const std::optional<ImError>&) {}
    virtual void didUnreadMessagesCountChanged() {}
    virtual void didUpdateGroupList(const std::vector<ImGroup>&, const std::optional<ImError>&) {}
    virtual void didLeave(const ImGroup&, long long /*reason*/, const std::optional<ImError>&) {}
    virtual void occupantDidJoin(const ImChatroom&, const std::string& /*username*/) {}
    virtual void occupantDidLeave(const ImChatroom&, const std::string& /*username*/) {}
    virtual void beKickedOutFromChatroom(const ImChatroom&, long long /*reason*/) {}
    virtual void willAutoLoginWithInfo(const fnd::Dictionary&, const std::optional<ImError>&) {}
    virtual void didAutoLoginWithInfo(const fnd::Dictionary&, const std::optional<ImError>&) {}
    virtual void didLoginFromOtherDevice() {}
    virtual void didRemovedFromServer() {}
};

// Told of upload and download progress of one body (0 to 1).
class ImProgressDelegate {
public:
    virtual ~ImProgressDelegate() = default;
    virtual void setProgress(float progress, const ImMessagePtr& message, const std::shared_ptr<ImMessageBody>& body) = 0;
};

}  // namespace im
