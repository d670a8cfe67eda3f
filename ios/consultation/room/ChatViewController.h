#pragma once
// The consultation room: the conversation screen of one lawyer group, its own
// delegate and data source. At load it turns on the pull-down for older
// history and shows the newest page. The app shell tells it the lawyer's
// phone, the service id and the group id, whether to open on the contract
// page and whether to show the first-use guide.
#include <memory>
#include <optional>
#include <string>

#include "chat-screens/conversation/ParleMessageViewController.h"
#include "chat-screens/conversation/ParleMessageViewControllerDataSource.h"
#include "chat-screens/conversation/ParleMessageViewControllerDelegate.h"
#include "ui/Geometry.h"

namespace dravo {

class ChatViewController : public ParleMessageViewController,
                           public ParleMessageViewControllerDelegate,
                           public ParleMessageViewControllerDataSource {
public:
    UI_CLASS("ChatViewController", ParleMessageViewController)

    // The room for a chatter (user name, group id or chatroom id); nullptr for
    // an empty chatter.
    static std::shared_ptr<ChatViewController> initWithConversationChatter(const std::string& chatter,
                                                                           im::ImConversationType type);

    ChatViewController(const std::string& chatter, im::ImConversationType type);

    void viewDidLoad() override;

    const std::string& conversationChatter() const { return chatter_; }
    im::ImConversationType conversationType() const { return type_; }

    // Reloads the contract list from its first page.
    virtual void contractListNeedFresh() {}

    // Where the three-page pager stands: x 0 the contract page, one screen
    // width the chat page, two the service page. Kept until the view loads.
    ui::Point backViewContentOffset() const { return backViewOffset_.value_or(ui::Point{}); }
    void setBackViewContentOffset(ui::Point offset);

    std::string mobile;                // the lawyer's phone number
    std::optional<std::string> sid;    // the service id
    std::string parleid;               // the IM group id
    bool yesOrNoWarning = false;       // show the first-use guide when the view loads
    bool isOrContract = false;         // open on the contract page

    // --- Lists, header, alerts and phone.

    // --- Chat hooks, menu, emotion packages and first-use guide.

private:
    // Lists state.

    // Hooks state.

    std::string chatter_;
    im::ImConversationType type_;
    std::optional<ui::Point> backViewOffset_;
};

}  // namespace dravo
