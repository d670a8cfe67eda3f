#include "consultation/room/ChatViewController.h"

#include "ui/Screen.h"
#include "ui/ScrollView.h"

namespace dravo {

std::shared_ptr<ChatViewController> ChatViewController::initWithConversationChatter(const std::string& chatter,
                                                                                    im::ImConversationType type) {
    if (chatter.empty()) return nullptr;
    return std::make_shared<ChatViewController>(chatter, type);
}

ChatViewController::ChatViewController(const std::string& chatter, im::ImConversationType type)
    : ParleMessageViewController(chatter, type), chatter_(chatter), type_(type) {}

void ChatViewController::setBackViewContentOffset(ui::Point offset) {
    backViewOffset_ = offset;
    if (auto pager = backView()) pager->setContentOffset(offset);
}

void ChatViewController::viewDidLoad() {
    ParleMessageViewController::viewDidLoad();
    // The room opens on the chat page unless it was asked for the contracts.
    if (!backViewOffset_) backViewOffset_ = ui::Point{isOrContract ? 0 : ui::Screen::mainScreen().bounds().width(), 0};
    backView()->setContentOffset(*backViewOffset_);
    setShowRefreshHeader(true);
    auto self = sharedSelf<ChatViewController>();
    setDelegate(std::weak_ptr<ParleMessageViewControllerDelegate>(self));
    setDataSource(std::weak_ptr<ParleMessageViewControllerDataSource>(self));
    observeChatNotifications();
    tableViewDidTriggerHeaderRefresh();
    if (yesOrNoWarning) initHeadView();
}

}  // namespace dravo
