#include "chat-kit/models/ParleMessageModel.h"

#include "im/ImClient.h"
#include "im/ImMessage.h"
#include "im/ImMessageBody.h"
#include "ui/Image.h"

namespace dravo {

ParleMessageModel::ParleMessageModel(std::shared_ptr<im::ImMessage> message) : message_(std::move(message)) {
    if (!message_) return;
    const fnd::Dictionary info = im::ImClient::sharedClient().chatManager().loginInfo();
    auto user = info.find("username");
    nickname_ = message_->messageType() != im::ImMessageType::Chat ? message_->groupSenderName() : message_->from();
    isSender_ = user != info.end() && user->second.asString() && *user->second.asString() == nickname_;
    if (message_->bodies().empty() || !message_->bodies().front()) return;
    const auto fields = message_->bodies().front()->fields();
    switch (fields.type) {
        case im::ImMessageBodyType::Text: text_ = fields.text; break;
        case im::ImMessageBodyType::File: fileName_ = fields.displayName; break;
        default: break;
    }
}

std::string ParleMessageModel::messageId() const { return message_ ? message_->messageId() : std::string(); }

long ParleMessageModel::bodyType() const {
    if (!message_ || message_->bodies().empty() || !message_->bodies().front()) return 0;
    return static_cast<long>(message_->bodies().front()->messageBodyType());
}

}  // namespace dravo
