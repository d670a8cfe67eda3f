#pragma once
// What a conversation-list row reads of its conversation; made from one
// conversation (ParleConversationModel's constructor stands for
// initWithConversation:).
#include <memory>
#include <string>

#include "foundation/Object.h"

namespace im {
class ImConversation;
}
namespace ui {
class Image;
}

namespace dravo {

class IConversationModel : public fnd::Object {
public:
    virtual std::shared_ptr<im::ImConversation> conversation() const = 0;
    virtual std::string title() const = 0;
    virtual void setTitle(std::string title) = 0;
    virtual std::string avatarURLPath() const = 0;
    virtual void setAvatarURLPath(std::string path) = 0;
    virtual std::shared_ptr<ui::Image> avatarImage() const = 0;
    virtual void setAvatarImage(std::shared_ptr<ui::Image> image) = 0;
};

}  // namespace dravo
