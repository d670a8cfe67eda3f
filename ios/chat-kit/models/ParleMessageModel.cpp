/*
 * Turns one message into the values its row shows. The constructor keeps the message and its first
 * body, decides the sender name and whether the logged-in user sent it, then copies into fields
 * only what that body's kind needs: text, image and video sizes, pictures and paths, location,
 * voice duration and played flag, or file name and size. The other getters read the message or
 * body live and give 0, an empty string or false when either is missing.
 */
#include "chat-kit/models/ParleMessageModel.h"

#include <cstdio>

#include "chat-kit/emoji/ParleConvertToCommonEmoticonsHelper.h"
#include "im/ImClient.h"
#include "im/ImMessage.h"
#include "im/ImMessageBody.h"
#include "ui/AttributedString.h"
#include "ui/Image.h"

namespace dravo {

namespace {

// A missing or unreadable file gives no picture; the row shows its fallback.
std::shared_ptr<ui::Image> pictureAt(const std::string& path) {
    return path.empty() ? nullptr : ui::Image::imageWithContentsOfFile(path);
}

// snprintf cuts output longer than 63 characters and always ends it with a null character.
std::string formatted(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

}  // namespace

ParleMessageModel::ParleMessageModel(std::shared_ptr<im::ImMessage> message) : message_(std::move(message)) {
    // A null message leaves every field at its default.
    if (!message_) return;
    // Only the first body is read; any later bodies are ignored by this model.
    if (!message_->bodies().empty()) firstMessageBody_ = message_->bodies().front();

    // The user name is looked up in the chat manager's login info; a missing or non-string value
    // makes isSender_ false below.
    const fnd::Value user = fnd::Value(im::ImClient::sharedClient().chatManager().loginInfo())["username"];
    // One-to-one messages name the sender by from(); group and chatroom messages by the group
    // sender name, and that name is what gets compared with the login user name.
    nickname_ = message_->messageType() != im::ImMessageType::Chat ? message_->groupSenderName() : message_->from();
    isSender_ = user.isString() && user.stringValue() == nickname_;

    if (!firstMessageBody_) return;
    // A copy of the body's fields, read once here; later changes to the body are not reflected.
    const auto body = firstMessageBody_->fields();
    switch (body.type) {
        case im::ImMessageBodyType::Text:
            text_ = ParleConvertToCommonEmoticonsHelper::convertToSystemEmoticons(fnd::Value(body.text));
            break;
        case im::ImMessageBodyType::Image:
            // Sizes are copied field by field into the row's ui::Size.
            thumbnailImageSize_ = {body.thumbnailSize.width, body.thumbnailSize.height};
            thumbnailImage_ = pictureAt(body.thumbnailLocalPath);
            imageSize_ = {body.size.width, body.size.height};
            fileLocalPath_ = body.localPath;
            // An own picture shows its thumbnail file at once; a received one
            // loads from the server.
            if (isSender_)
                image_ = pictureAt(body.thumbnailLocalPath);
            else
                fileURLPath_ = body.remotePath;
            break;
        case im::ImMessageBodyType::Video:
            // Both sizes come from the video's own size.
            thumbnailImageSize_ = {body.size.width, body.size.height};
            thumbnailImage_ = pictureAt(body.thumbnailLocalPath);
            imageSize_ = {body.size.width, body.size.height};
            // The video row shows its thumbnail as its picture; both point to the same image.
            image_ = thumbnailImage_;
            fileLocalPath_ = body.localPath;
            fileURLPath_ = body.remotePath;
            break;
        case im::ImMessageBodyType::Location:
            address_ = body.address;
            latitude_ = body.latitude;
            longitude_ = body.longitude;
            break;
        case im::ImMessageBodyType::Voice:
            mediaDuration_ = static_cast<double>(body.duration);
            // The played flag lives in the message's ext under "isPlayed"; without ext it stays
            // false.
            if (auto ext = message_->ext()) isMediaPlayed_ = fnd::Value(*ext)["isPlayed"].boolValue();
            fileLocalPath_ = body.localPath;
            fileURLPath_ = body.remotePath;
            break;
        case im::ImMessageBodyType::File:
            fileIconName_ = "chat_item_file";
            fileName_ = body.displayName;
            fileSize_ = static_cast<double>(body.fileLength);
            // For example 1536 bytes gives "1.50kB".
            fileSizeDes_ = fileSizeDescription(fileSize_);
            break;
        case im::ImMessageBodyType::Command:
            break;
    }
}

// Each unit is chosen by the first limit the size is under, e.g. 3145728 bytes is not under
// 1048576, so it falls to the third line and gives "3.00MB".
std::optional<std::string> ParleMessageModel::fileSizeDescription(double bytes) {
    if (bytes < 1024) return formatted("%fB", bytes);
    if (bytes < 1024 * 1024) return formatted("%.2fkB", bytes / 1024);
    if (bytes < 2014.0 * 1024 * 1024) return formatted("%.2fMB", bytes / (1024 * 1024));
    return std::nullopt;
}

// Without a message this gives 0, the same number as a one-to-one message.
long ParleMessageModel::messageType() const { return message_ ? static_cast<long>(message_->messageType()) : 0; }

std::string ParleMessageModel::messageId() const { return message_ ? message_->messageId() : std::string(); }

long ParleMessageModel::messageStatus() const {
    return message_ ? static_cast<long>(message_->deliveryState()) : 0;
}

long ParleMessageModel::bodyType() const {
    return firstMessageBody_ ? static_cast<long>(firstMessageBody_->messageBodyType()) : 0;
}

// The read flag is stored on the message itself, so every model of the same message sees the same
// value.
bool ParleMessageModel::isMessageRead() const { return message_ && message_->isReadAcked(); }

// Without a message the call does nothing.
void ParleMessageModel::setIsMessageRead(bool read) {
    if (message_) message_->setIsReadAcked(read);
}

}  // namespace dravo
