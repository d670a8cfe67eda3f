/*
 * Holds a contact row: the contact itself, a nickname that starts as its user name, an avatar URL
 * path that starts empty, and an avatar picture. The contact is fixed at construction and read by
 * reference; the other three can be replaced through setters.
 */
#pragma once
// A contact-list row: the contact's user name and the kit's person picture.
#include "chat-kit/models/IUserModel.h"

namespace dravo {

class ParleUserModel : public IUserModel {
public:
    // Sets the person picture by name, so no URL is needed to show a row.
    explicit ParleUserModel(im::ImBuddy buddy);
    std::string className() const override { return "ParleUserModel"; }

    // Returned by reference to the stored copy; valid only while this model lives.
    const im::ImBuddy& buddy() const override { return buddy_; }
    std::string nickname() const override { return nickname_; }
    void setNickname(std::string nickname) override { nickname_ = std::move(nickname); }
    std::string avatarURLPath() const override { return avatarURLPath_; }
    void setAvatarURLPath(std::string path) override { avatarURLPath_ = std::move(path); }
    std::shared_ptr<ui::Image> avatarImage() const override { return avatarImage_; }
    void setAvatarImage(std::shared_ptr<ui::Image> image) override { avatarImage_ = std::move(image); }

private:
    // Must stay declared before nickname_, since the constructor reads it to fill nickname_.
    im::ImBuddy buddy_;
    std::string nickname_, avatarURLPath_;
    std::shared_ptr<ui::Image> avatarImage_;
};

}  // namespace dravo
