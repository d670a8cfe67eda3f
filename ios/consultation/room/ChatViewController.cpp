#include "consultation/room/ChatViewController.h"

namespace dravo {

std::shared_ptr<ChatViewController> ChatViewController::initWithConversationChatter(const std::string& chatter,
                                                                                    im::ImConversationType type) {
    if (chatter.empty()) return nullptr;
    return std::make_shared<ChatViewController>(chatter, type);
}

ChatViewController::ChatViewController(const std::string& chatter, im::ImConversationType type)
    : ParleMessageViewController(chatter, type), chatter_(chatter), type_(type) {}

void ChatViewController::viewDidLoad() {
    ParleMessageViewController::viewDidLoad();
    setShowRefreshHeader(true);
    auto self = sharedSelf<ChatViewController>();
    setDelegate(std::weak_ptr<ParleMessageViewControllerDelegate>(self));
    setDataSource(std::weak_ptr<ParleMessageViewControllerDataSource>(self));
    tableViewDidTriggerHeaderRefresh();
}

}  // namespace dravo
