#pragma once
// What a message row reads of its message: the message cells take any model
// that answers these, so a screen can hand them a model of its own. Nothing
// here is locked: a model is built on one queue and then handed to the main
// thread.
#include <memory>
#include <optional>
#include <string>

#include "foundation/Object.h"
#include "ui/Geometry.h"

namespace im {
class ImMessage;
}
namespace ui {
class Image;
}

namespace dravo {

class IMessageModel : public fnd::Object {
public:
    // The row height the message cell measured; negative until it has.
    virtual double cellHeight() const = 0;
    virtual void setCellHeight(double height) = 0;
    virtual std::shared_ptr<im::ImMessage> message() const = 0;
    virtual std::string messageId() const = 0;
    // The first body's kind: 1 text, 2 image, 3 video, 4 location, 5 voice,
    // 6 file, 7 command; 0 for a message without bodies.
    virtual long bodyType() const = 0;
    virtual bool isSender() const = 0;
    virtual void setIsSender(bool sender) = 0;
    virtual std::string nickname() const = 0;
    virtual void setNickname(std::string nickname) = 0;
    virtual std::shared_ptr<ui::Image> avatarImage() const = 0;
    virtual void setAvatarImage(std::shared_ptr<ui::Image> image) = 0;
    virtual std::string text() const = 0;
    virtual void setText(std::string text) = 0;
    // The picture shown when an image cannot be loaded.
    virtual std::string failImageName() const = 0;
    virtual void setFailImageName(std::string name) = 0;
    virtual ui::Size thumbnailImageSize() const = 0;
    virtual void setThumbnailImageSize(ui::Size size) = 0;
    virtual std::string fileName() const = 0;
    virtual void setFileName(std::string name) = 0;
    // The file size as text; nothing when there is none.
    virtual std::optional<std::string> fileSizeDes() const = 0;
    virtual void setFileSizeDes(std::optional<std::string> text) = 0;
};

}  // namespace dravo
