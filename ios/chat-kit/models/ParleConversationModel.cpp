/*
 * Fills a conversation row from its conversation: the chatter becomes the title, a one-to-one chat
 * gets the kit's person picture and any other type gets the group picture.
 */
#include "chat-kit/models/ParleConversationModel.h"

#include "im/ImConversation.h"
#include "ui/Image.h"

namespace dravo {

ParleConversationModel::ParleConversationModel(std::shared_ptr<im::ImConversation> conversation)
    : conversation_(std::move(conversation)) {
    // A null conversation leaves the title empty and no avatar picture set.
    if (!conversation_) return;
    title_ = conversation_->chatter();
    avatarImage_ = ui::Image::imageNamed(conversation_->conversationType() == im::ImConversationType::Chat
                                             ? "ParlekitResource.bundle/user"
                                             : "ParlekitResource.bundle/group");
}

}  // namespace dravo
