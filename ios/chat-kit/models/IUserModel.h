#pragma once
// What a contact-list row reads of its contact; made from one contact
// (ParleUserModel's constructor stands for initWithBuddy:).
#include <memory>
#include <string>

#include "foundation/Object.h"
#include "im/ImRecords.h"

namespace ui {
class Image;
}

namespace dravo {

class IUserModel : public fnd::Object {
public:
    virtual const im::ImBuddy& buddy() const = 0;
    virtual std::string nickname() const = 0;
    virtual void setNickname(std::string nickname) = 0;
    virtual std::string avatarURLPath() const = 0;
    virtual void setAvatarURLPath(std::string path) = 0;
    virtual std::shared_ptr<ui::Image> avatarImage() const = 0;
    virtual void setAvatarImage(std::shared_ptr<ui::Image> image) = 0;
};

}  // namespace dravo
