/*
 * Most values are copied once by the constructor into plain fields and changed only through the
 * setters; messageType, messageId, messageStatus, bodyType and isMessageRead instead read the
 * shared message or its first body each time. Fields a body kind does not use keep their defaults:
 * empty strings, null pictures, zero numbers and sizes. The cell height starts at -1 and is left
 * for the list to set. Setters never recompute related fields, so changing one value leaves the
 * others as they were.
 */
#pragma once
// The view model of one message row: who sent the message, whether it is the
// user's own, and the texts, sizes, pictures and paths its body kind needs.
// Built on the main thread or on the conversation screen's message queue, so
// it loads pictures from their files (never through the named-image cache,
// which is the main thread's).
#include <memory>
#include <optional>
#include <string>

#include "chat-kit/models/IMessageModel.h"

namespace im {
class ImMessageBody;
}

namespace dravo {

// Every override comes from IMessageModel; fileSizeDescription, firstMessageBody, messageType and
// the file size pair are added here.
class ParleMessageModel : public IMessageModel {
public:
    // initWithMessage:
    explicit ParleMessageModel(std::shared_ptr<im::ImMessage> message);
    std::string className() const override { return "ParleMessageModel"; }

    // The size text of a file of `bytes` bytes ("%fB", "%.2fkB", "%.2fMB");
    // nothing from 2014 MB on.
    static std::optional<std::string> fileSizeDescription(double bytes);

    // The message's first body; nothing for a message without bodies.
    std::shared_ptr<im::ImMessageBody> firstMessageBody() const { return firstMessageBody_; }
    // 0 one-to-one, 1 group, 2 chatroom.
    long messageType() const;
    // Bytes.
    double fileSize() const { return fileSize_; }
    // Does not update fileSizeDes_; set it separately if the text must match.
    void setFileSize(double bytes) { fileSize_ = bytes; }

    // -1 until setCellHeight is called.
    double cellHeight() const override { return cellHeight_; }
    void setCellHeight(double height) override { cellHeight_ = height; }
    std::shared_ptr<im::ImMessage> message() const override { return message_; }
    std::string messageId() const override;
    // The message's delivery state as a number; 0 without a message.
    long messageStatus() const override;
    // The first body's kind as a number; 0 for a message without bodies.
    long bodyType() const override;
    // Reads and writes the message's read-acknowledged flag; false and no effect without a
    // message.
    bool isMessageRead() const override;
    void setIsMessageRead(bool read) override;
    bool isSender() const override { return isSender_; }
    // Overrides the constructor's comparison of the login user name with the sender name.
    void setIsSender(bool sender) override { isSender_ = sender; }
    // The group sender name for group and chatroom messages, the from field for one-to-one ones.
    std::string nickname() const override { return nickname_; }
    void setNickname(std::string nickname) override { nickname_ = std::move(nickname); }
    std::string avatarURLPath() const override { return avatarURLPath_; }
    void setAvatarURLPath(std::string path) override { avatarURLPath_ = std::move(path); }
    std::shared_ptr<ui::Image> avatarImage() const override { return avatarImage_; }
    void setAvatarImage(std::shared_ptr<ui::Image> image) override { avatarImage_ = std::move(image); }
    // Filled only for text bodies, after conversion to system emoticons.
    std::string text() const override { return text_; }
    void setText(std::string text) override { text_ = std::move(text); }
    std::shared_ptr<ui::AttributedString> attrBody() const override { return attrBody_; }
    void setAttrBody(std::shared_ptr<ui::AttributedString> body) override { attrBody_ = std::move(body); }
    std::string failImageName() const override { return failImageName_; }
    void setFailImageName(std::string name) override { failImageName_ = std::move(name); }
    // Filled for image and video bodies from the body's size; zero otherwise.
    ui::Size imageSize() const override { return imageSize_; }
    void setImageSize(ui::Size size) override { imageSize_ = size; }
    // The image body's thumbnail size, or the video's own size.
    ui::Size thumbnailImageSize() const override { return thumbnailImageSize_; }
    void setThumbnailImageSize(ui::Size size) override { thumbnailImageSize_ = size; }
    // The own thumbnail file for an image the user sent, the thumbnail for a video; null for a
    // received image until someone sets it.
    std::shared_ptr<ui::Image> image() const override { return image_; }
    void setImage(std::shared_ptr<ui::Image> image) override { image_ = std::move(image); }
    // Loaded from the thumbnail's local file for images and videos; null if the path is empty.
    std::shared_ptr<ui::Image> thumbnailImage() const override { return thumbnailImage_; }
    void setThumbnailImage(std::shared_ptr<ui::Image> image) override { thumbnailImage_ = std::move(image); }
    // Location values are filled only for location bodies; latitude and longitude stay 0
    // otherwise.
    std::string address() const override { return address_; }
    void setAddress(std::string address) override { address_ = std::move(address); }
    double latitude() const override { return latitude_; }
    void setLatitude(double latitude) override { latitude_ = latitude; }
    double longitude() const override { return longitude_; }
    void setLongitude(double longitude) override { longitude_ = longitude; }
    bool isMediaPlaying() const override { return isMediaPlaying_; }
    void setIsMediaPlaying(bool playing) override { isMediaPlaying_ = playing; }
    // Read from the message's ext at construction for voice bodies; the setter does not write it
    // back to the message.
    bool isMediaPlayed() const override { return isMediaPlayed_; }
    void setIsMediaPlayed(bool played) override { isMediaPlayed_ = played; }
    // The voice body's duration, converted to double; 0 for other kinds.
    double mediaDuration() const override { return mediaDuration_; }
    void setMediaDuration(double seconds) override { mediaDuration_ = seconds; }
    // "chat_item_file" for file bodies, empty otherwise.
    std::string fileIconName() const override { return fileIconName_; }
    void setFileIconName(std::string name) override { fileIconName_ = std::move(name); }
    std::string fileName() const override { return fileName_; }
    void setFileName(std::string name) override { fileName_ = std::move(name); }
    // Nothing for non-file bodies and for files from 2014 MB up.
    std::optional<std::string> fileSizeDes() const override { return fileSizeDes_; }
    void setFileSizeDes(std::optional<std::string> text) override { fileSizeDes_ = std::move(text); }
    // Never set by the constructor, so it starts at 0.
    float progress() const override { return progress_; }
    void setProgress(float progress) override { progress_ = progress; }
    // The body's local path for image, video, voice and file bodies.
    std::string fileLocalPath() const override { return fileLocalPath_; }
    void setFileLocalPath(std::string path) override { fileLocalPath_ = std::move(path); }
    // Left empty by the constructor; only the setter fills it.
    std::string thumbnailFileLocalPath() const override { return thumbnailFileLocalPath_; }
    void setThumbnailFileLocalPath(std::string path) override { thumbnailFileLocalPath_ = std::move(path); }
    // The remote path for received images, videos and voice messages; empty for images the user
    // sent.
    std::string fileURLPath() const override { return fileURLPath_; }
    void setFileURLPath(std::string path) override { fileURLPath_ = std::move(path); }
    // Left empty by the constructor; only the setter fills it.
    std::string thumbnailFileURLPath() const override { return thumbnailFileURLPath_; }
    void setThumbnailFileURLPath(std::string path) override { thumbnailFileURLPath_ = std::move(path); }

private:
    // Shared with the caller; message() returns this same pointer.
    std::shared_ptr<im::ImMessage> message_;
    // The message's first body, or null when the message has no bodies.
    std::shared_ptr<im::ImMessageBody> firstMessageBody_;
    // -1 marks a height no one has set yet.
    double cellHeight_ = -1;
    // Decided once by the constructor unless setIsSender changes it.
    bool isSender_ = false;
    std::string nickname_, avatarURLPath_, text_, failImageName_, address_;
    std::shared_ptr<ui::Image> avatarImage_, image_, thumbnailImage_;
    std::shared_ptr<ui::AttributedString> attrBody_;
    ui::Size imageSize_, thumbnailImageSize_;
    double latitude_ = 0, longitude_ = 0;
    bool isMediaPlaying_ = false, isMediaPlayed_ = false;
    double mediaDuration_ = 0;
    std::string fileIconName_, fileName_;
    std::optional<std::string> fileSizeDes_;
    // Bytes, set only for file bodies or through setFileSize.
    double fileSize_ = 0;
    float progress_ = 0;
    std::string fileLocalPath_, thumbnailFileLocalPath_, fileURLPath_, thumbnailFileURLPath_;
};

}  // namespace dravo
