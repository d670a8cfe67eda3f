#include "consultation/room/ChatViewController.h"

#include "im/ImClient.h"

namespace dravo {

std::shared_ptr<ChatViewController> ChatViewController::initWithConversationChatter(const std::string& chatter,
                                                                                    im::ImConversationType type) {
    if (chatter.empty()) return nullptr;
    return std::make_shared<ChatViewController>(chatter, type);
}

ChatViewController::ChatViewController(std::string chatter, im::ImConversationType type)
    : chatter_(std::move(chatter)), type_(type) {
    conversation_ = im::ImClient::sharedClient().chatManager().conversationForChatter(chatter_, type_);
}

}  // namespace dravo
