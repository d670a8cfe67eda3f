/*
 * Holds a conversation row's data for the list. The constructor fills title and avatar picture
 * once from the conversation, and the setters let callers replace them afterwards. The avatar URL
 * path starts empty and only its setter fills it. The conversation pointer is shared, so the row
 * keeps the conversation alive.
 */
#pragma once
// A conversation-list row: the chatter as title and the kit's person or group
// picture as avatar.
#include "chat-kit/models/IConversationModel.h"

namespace dravo {

class ParleConversationModel : public IConversationModel {
public:
    // A null conversation gives an empty title and no avatar picture.
    explicit ParleConversationModel(std::shared_ptr<im::ImConversation> conversation);
    std::string className() const override { return "ParleConversationModel"; }

    std::shared_ptr<im::ImConversation> conversation() const override { return conversation_; }
    std::string title() const override { return title_; }
    void setTitle(std::string title) override { title_ = std::move(title); }
    std::string avatarURLPath() const override { return avatarURLPath_; }
    void setAvatarURLPath(std::string path) override { avatarURLPath_ = std::move(path); }
    std::shared_ptr<ui::Image> avatarImage() const override { return avatarImage_; }
    void setAvatarImage(std::shared_ptr<ui::Image> image) override { avatarImage_ = std::move(image); }

private:
    // Shared with the caller; conversation() hands out this same pointer.
    std::shared_ptr<im::ImConversation> conversation_;
    // Copies taken at construction; later changes to the conversation's chatter do not reach
    // title_.
    std::string title_, avatarURLPath_;
    std::shared_ptr<ui::Image> avatarImage_;
};

}  // namespace dravo
