#pragma once
// The consultation room, as far as the app shell opens it: made for an IM
// conversation, titled, told the lawyer's phone, the service id and the group
// id, whether to open on the contract page and whether to show the first-use
// guide. The room's screens, lists and chat grow on this class.
#include <memory>
#include <optional>
#include <string>

#include "im/ImConversation.h"
#include "im/ImRecords.h"
#include "ui/Geometry.h"
#include "ui/ViewController.h"

namespace dravo {

class ChatViewController : public ui::ViewController {
public:
    UI_CLASS("ChatViewController", ui::ViewController)

    // The room for a chatter (user name, group id or chatroom id); nullptr for
    // an empty chatter.
    static std::shared_ptr<ChatViewController> initWithConversationChatter(const std::string& chatter,
                                                                           im::ImConversationType type);

    ChatViewController(std::string chatter, im::ImConversationType type);

    // The IM conversation this room shows (made by the IM client when new).
    std::shared_ptr<im::ImConversation> conversation() const { return conversation_; }
    const std::string& conversationChatter() const { return chatter_; }
    im::ImConversationType conversationType() const { return type_; }

    // Reloads the contract list from its first page.
    virtual void contractListNeedFresh() {}

    // Where the three-page pager stands: x 0 the contract page, one screen
    // width the chat page, two the service page.
    ui::Point backViewContentOffset() const { return backViewOffset_; }
    void setBackViewContentOffset(ui::Point offset) { backViewOffset_ = offset; }

    std::string mobile;                // the lawyer's phone number
    std::optional<std::string> sid;    // the service id
    std::string parleid;               // the IM group id
    bool yesOrNoWarning = false;       // show the first-use guide when the view loads
    bool isOrContract = false;         // open on the contract page

private:
    std::string chatter_;
    im::ImConversationType type_;
    std::shared_ptr<im::ImConversation> conversation_;
    ui::Point backViewOffset_;
};

}  // namespace dravo
