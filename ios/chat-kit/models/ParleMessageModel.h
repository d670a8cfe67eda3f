#pragma once
// The view model of one message row: who sent the message, whether it is the
// user's own, and what its body kind shows. Built on the main thread or on the
// conversation screen's message queue.
#include <memory>
#include <optional>
#include <string>

#include "chat-kit/models/IMessageModel.h"

namespace dravo {

class ParleMessageModel : public IMessageModel {
public:
    // initWithMessage:
    explicit ParleMessageModel(std::shared_ptr<im::ImMessage> message);
    std::string className() const override { return "ParleMessageModel"; }

    double cellHeight() const override { return cellHeight_; }
    void setCellHeight(double height) override { cellHeight_ = height; }
    std::shared_ptr<im::ImMessage> message() const override { return message_; }
    std::string messageId() const override;
    long bodyType() const override;
    bool isSender() const override { return isSender_; }
    void setIsSender(bool sender) override { isSender_ = sender; }
    std::string nickname() const override { return nickname_; }
    void setNickname(std::string nickname) override { nickname_ = std::move(nickname); }
    std::shared_ptr<ui::Image> avatarImage() const override { return avatarImage_; }
    void setAvatarImage(std::shared_ptr<ui::Image> image) override { avatarImage_ = std::move(image); }
    std::string text() const override { return text_; }
    void setText(std::string text) override { text_ = std::move(text); }
    std::string failImageName() const override { return failImageName_; }
    void setFailImageName(std::string name) override { failImageName_ = std::move(name); }
    ui::Size thumbnailImageSize() const override { return thumbnailImageSize_; }
    void setThumbnailImageSize(ui::Size size) override { thumbnailImageSize_ = size; }
    std::string fileName() const override { return fileName_; }
    void setFileName(std::string name) override { fileName_ = std::move(name); }
    std::optional<std::string> fileSizeDes() const override { return fileSizeDes_; }
    void setFileSizeDes(std::optional<std::string> text) override { fileSizeDes_ = std::move(text); }

private:
    std::shared_ptr<im::ImMessage> message_;
    double cellHeight_ = -1;
    bool isSender_ = false;
    std::string nickname_;
    std::shared_ptr<ui::Image> avatarImage_;
    std::string text_;
    std::string failImageName_;
    ui::Size thumbnailImageSize_;
    std::string fileName_;
    std::optional<std::string> fileSizeDes_;
};

}  // namespace dravo
