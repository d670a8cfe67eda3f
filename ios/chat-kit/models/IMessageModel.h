#pragma once
// What a message row reads of its message: the message cells take any model
// that answers these, so a screen can hand them a model of its own. A model is
// made from one IM message (ParleMessageModel's constructor stands for
// initWithMessage:). Nothing here is locked: a model is built on one queue and
// then handed to the main thread.
#include <memory>
#include <optional>
#include <string>

#include "foundation/Object.h"
#include "ui/Geometry.h"

namespace im {
class ImMessage;
}
namespace ui {
class AttributedString;
class Image;
}  // namespace ui

namespace dravo {

class IMessageModel : public fnd::Object {
public:
    // The row height the message cell measured; negative until it has.
    virtual double cellHeight() const = 0;
    virtual void setCellHeight(double height) = 0;

    virtual std::shared_ptr<im::ImMessage> message() const = 0;
    virtual std::string messageId() const = 0;
    // 0 pending, 1 delivering, 2 delivered, 3 failed.
    virtual long messageStatus() const = 0;
    // The first body's kind: 1 text, 2 image, 3 video, 4 location, 5 voice,
    // 6 file, 7 command; 0 for a message without bodies.
    virtual long bodyType() const = 0;
    virtual bool isMessageRead() const = 0;
    virtual void setIsMessageRead(bool read) = 0;
    virtual bool isSender() const = 0;
    virtual void setIsSender(bool sender) = 0;
    virtual std::string nickname() const = 0;
    virtual void setNickname(std::string nickname) = 0;
    virtual std::string avatarURLPath() const = 0;
    virtual void setAvatarURLPath(std::string path) = 0;
    virtual std::shared_ptr<ui::Image> avatarImage() const = 0;
    virtual void setAvatarImage(std::shared_ptr<ui::Image> image) = 0;
    virtual std::string text() const = 0;
    virtual void setText(std::string text) = 0;
    virtual std::shared_ptr<ui::AttributedString> attrBody() const = 0;
    virtual void setAttrBody(std::shared_ptr<ui::AttributedString> body) = 0;
    // The picture shown when an image cannot be loaded.
    virtual std::string failImageName() const = 0;
    virtual void setFailImageName(std::string name) = 0;
    virtual ui::Size imageSize() const = 0;
    virtual void setImageSize(ui::Size size) = 0;
    virtual ui::Size thumbnailImageSize() const = 0;
    virtual void setThumbnailImageSize(ui::Size size) = 0;
    virtual std::shared_ptr<ui::Image> image() const = 0;
    virtual void setImage(std::shared_ptr<ui::Image> image) = 0;
    virtual std::shared_ptr<ui::Image> thumbnailImage() const = 0;
    virtual void setThumbnailImage(std::shared_ptr<ui::Image> image) = 0;
    virtual std::string address() const = 0;
    virtual void setAddress(std::string address) = 0;
    virtual double latitude() const = 0;
    virtual void setLatitude(double latitude) = 0;
    virtual double longitude() const = 0;
    virtual void setLongitude(double longitude) = 0;
    virtual bool isMediaPlaying() const = 0;
    virtual void setIsMediaPlaying(bool playing) = 0;
    virtual bool isMediaPlayed() const = 0;
    virtual void setIsMediaPlayed(bool played) = 0;
    // Seconds.
    virtual double mediaDuration() const = 0;
    virtual void setMediaDuration(double seconds) = 0;
    virtual std::string fileIconName() const = 0;
    virtual void setFileIconName(std::string name) = 0;
    virtual std::string fileName() const = 0;
    virtual void setFileName(std::string name) = 0;
    // The file size as text; nothing when there is none.
    virtual std::optional<std::string> fileSizeDes() const = 0;
    virtual void setFileSizeDes(std::optional<std::string> text) = 0;
    // Attachment transfer, 0 to 1.
    virtual float progress() const = 0;
    virtual void setProgress(float progress) = 0;
    virtual std::string fileLocalPath() const = 0;
    virtual void setFileLocalPath(std::string path) = 0;
    virtual std::string thumbnailFileLocalPath() const = 0;
    virtual void setThumbnailFileLocalPath(std::string path) = 0;
    // The attachment's remote URL.
    virtual std::string fileURLPath() const = 0;
    virtual void setFileURLPath(std::string path) = 0;
    virtual std::string thumbnailFileURLPath() const = 0;
    virtual void setThumbnailFileURLPath(std::string path) = 0;
};

}  // namespace dravo
