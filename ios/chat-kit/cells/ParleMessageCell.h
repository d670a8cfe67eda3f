#pragma once
// The table row of one chat message: the bubble of the message's kind, the
// avatar, the resend button, the sending spinner and the read mark. The kind
// and the side (own or received) are fixed when the row is made; a reused row
// only gets models of its reuse identifier. Its look comes from appearance
// defaults, which the toolkit puts through the setters below when the row
// first enters a window: each setter updates the views that already exist.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chat-kit/cells/IModelChatCell.h"
#include "ui/Color.h"
#include "ui/Font.h"
#include "ui/TableViewCell.h"

namespace ui {
class ActivityIndicatorView;
class Button;
class GestureRecognizer;
class Image;
class ImageView;
class Label;
class LayoutConstraint;
}  // namespace ui

namespace dravo {

class IMessageModel;
class ParleBubbleView;
class ParleMessageCellDelegate;

class ParleMessageCell : public ui::TableViewCell, public IModelChatCell {
public:
    UI_CLASS("ParleMessageCell", ui::TableViewCell)

    // initWithStyle:reuseIdentifier:model:. The row is made in two steps, so
    // that a subclass's answers (a custom bubble) and the taps, which need the
    // owned row, are part of it: make rows with create().
    template <class Cell = ParleMessageCell>
    static std::shared_ptr<Cell> create(ui::TableViewCellStyle style, const std::string& reuseIdentifier,
                                        const std::shared_ptr<IMessageModel>& model) {
        auto cell = std::make_shared<Cell>(style, reuseIdentifier, model);
        cell->build(model);
        return cell;
    }
    ParleMessageCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier,
                     const std::shared_ptr<IMessageModel>& model);

    // Registers the defaults on the appearance proxy when it lacks them.
    static void initialize();
    // The reuse identifier for the model's side and kind; nothing for kinds without a row.
    static std::optional<std::string> cellIdentifierWithModel(const IMessageModel& model);
    // The row height, measured once and kept in the model.
    static double cellHeightWithModel(IMessageModel& model);

    bool canBecomeFirstResponder() const override { return true; }

    std::shared_ptr<IMessageModel> model() const override { return model_; }
    void setModel(std::shared_ptr<IMessageModel> model) override;
    std::shared_ptr<ParleMessageCellDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ParleMessageCellDelegate> delegate) { delegate_ = std::move(delegate); }

    std::shared_ptr<ParleBubbleView> bubbleView() const { return bubbleView_; }
    std::shared_ptr<ui::ImageView> avatarView() const { return avatarView_; }
    std::shared_ptr<ui::Label> nameLabel() const { return nameLabel_; }
    std::shared_ptr<ui::Button> statusButton() const { return statusButton_; }
    std::shared_ptr<ui::ActivityIndicatorView> activity() const { return activity_; }
    std::shared_ptr<ui::Label> hasRead() const { return hasRead_; }
    // The model's body kind when the row was made.
    long messageType() const { return messageType_; }

    std::shared_ptr<ui::LayoutConstraint> statusWidthConstraint() const { return statusWidthConstraint_; }
    std::shared_ptr<ui::LayoutConstraint> activtiyWidthConstraint() const { return activtiyWidthConstraint_; }
    std::shared_ptr<ui::LayoutConstraint> hasReadWidthConstraint() const { return hasReadWidthConstraint_; }
    std::shared_ptr<ui::LayoutConstraint> bubbleMaxWidthConstraint() const { return bubbleMaxWidthConstraint_; }

    // ---- appearance
    double statusSize() const { return statusSize_; }
    void setStatusSize(double size);
    double activitySize() const { return activitySize_; }
    void setActivitySize(double size);
    double bubbleMaxWidth() const { return bubbleMaxWidth_; }
    void setBubbleMaxWidth(double width);
    ui::EdgeInsets leftBubbleMargin() const { return leftBubbleMargin_; }
    void setLeftBubbleMargin(ui::EdgeInsets margin) { leftBubbleMargin_ = margin; }
    ui::EdgeInsets rightBubbleMargin() const { return rightBubbleMargin_; }
    void setRightBubbleMargin(ui::EdgeInsets margin) { rightBubbleMargin_ = margin; }
    ui::EdgeInsets bubbleMargin() const { return bubbleMargin_; }
    // Whatever is passed, the row's side margin becomes the bubble's margin.
    void setBubbleMargin(ui::EdgeInsets margin);
    std::shared_ptr<ui::Image> sendBubbleBackgroundImage() const { return sendBubbleBackgroundImage_; }
    void setSendBubbleBackgroundImage(std::shared_ptr<ui::Image> image) { sendBubbleBackgroundImage_ = std::move(image); }
    std::shared_ptr<ui::Image> recvBubbleBackgroundImage() const { return recvBubbleBackgroundImage_; }
    void setRecvBubbleBackgroundImage(std::shared_ptr<ui::Image> image) { recvBubbleBackgroundImage_ = std::move(image); }
    std::optional<ui::Font> messageTextFont() const { return messageTextFont_; }
    void setMessageTextFont(const ui::Font& font);
    std::optional<ui::Color> messageTextColor() const { return messageTextColor_; }
    void setMessageTextColor(const ui::Color& color);
    std::optional<ui::Font> messageLocationFont() const { return messageLocationFont_; }
    void setMessageLocationFont(const ui::Font& font);
    std::optional<ui::Color> messageLocationColor() const { return messageLocationColor_; }
    void setMessageLocationColor(const ui::Color& color);
    using Images = std::vector<std::shared_ptr<ui::Image>>;
    const Images& sendMessageVoiceAnimationImages() const { return sendMessageVoiceAnimationImages_; }
    void setSendMessageVoiceAnimationImages(Images images) { sendMessageVoiceAnimationImages_ = std::move(images); }
    const Images& recvMessageVoiceAnimationImages() const { return recvMessageVoiceAnimationImages_; }
    void setRecvMessageVoiceAnimationImages(Images images) { recvMessageVoiceAnimationImages_ = std::move(images); }
    std::optional<ui::Color> messageVoiceDurationColor() const { return messageVoiceDurationColor_; }
    void setMessageVoiceDurationColor(const ui::Color& color);
    std::optional<ui::Font> messageVoiceDurationFont() const { return messageVoiceDurationFont_; }
    void setMessageVoiceDurationFont(const ui::Font& font);
    std::optional<ui::Font> messageFileNameFont() const { return messageFileNameFont_; }
    void setMessageFileNameFont(const ui::Font& font);
    std::optional<ui::Color> messageFileNameColor() const { return messageFileNameColor_; }
    void setMessageFileNameColor(const ui::Color& color);
    std::optional<ui::Font> messageFileSizeFont() const { return messageFileSizeFont_; }
    void setMessageFileSizeFont(const ui::Font& font);
    std::optional<ui::Color> messageFileSizeColor() const { return messageFileSizeColor_; }
    void setMessageFileSizeColor(const ui::Color& color);

    // ---- taps
    void bubbleViewTapAction(ui::GestureRecognizer& recognizer);
    void avatarViewTapAction(ui::GestureRecognizer& recognizer);
    void statusAction();

protected:
    // The second step of making the row: the bubble's content and the taps.
    virtual void build(const std::shared_ptr<IMessageModel>& model);
    // Replaces a kept constraint (held by the content view) with a new one.
    void replaceConstraint(std::shared_ptr<ui::LayoutConstraint>& kept, std::shared_ptr<ui::LayoutConstraint> next);
    // Whether the row draws a bubble of its own for the model.
    bool hasCustomBubble(const std::shared_ptr<IMessageModel>& model);
    // The model's thumbnail size as the picture bubble lays it out: a size no
    // picture can have (set on a model by hand) counts as unknown, {0, 0}.
    static ui::Size pictureSize(const IMessageModel& model);

    // Whether the row shows the user's own messages (fixed when it was made).
    bool isSenderRow() const { return isSender_; }

    std::shared_ptr<IMessageModel> model_;
    std::shared_ptr<ui::Label> nameLabel_;

private:
    void applyMargin();

    std::weak_ptr<ParleMessageCellDelegate> delegate_;
    std::shared_ptr<ParleBubbleView> bubbleView_;
    std::shared_ptr<ui::ImageView> avatarView_;
    std::shared_ptr<ui::Button> statusButton_;
    std::shared_ptr<ui::ActivityIndicatorView> activity_;
    std::shared_ptr<ui::Label> hasRead_;
    long messageType_ = 0;
    bool isSender_ = false;
    std::shared_ptr<ui::LayoutConstraint> statusWidthConstraint_, activtiyWidthConstraint_, hasReadWidthConstraint_,
        bubbleMaxWidthConstraint_;

    double statusSize_ = 0, activitySize_ = 0, bubbleMaxWidth_ = 0;
    ui::EdgeInsets leftBubbleMargin_, rightBubbleMargin_, bubbleMargin_;
    std::shared_ptr<ui::Image> sendBubbleBackgroundImage_, recvBubbleBackgroundImage_;
    std::optional<ui::Font> messageTextFont_, messageLocationFont_, messageVoiceDurationFont_, messageFileNameFont_,
        messageFileSizeFont_;
    std::optional<ui::Color> messageTextColor_, messageLocationColor_, messageVoiceDurationColor_,
        messageFileNameColor_, messageFileSizeColor_;
    Images sendMessageVoiceAnimationImages_, recvMessageVoiceAnimationImages_;
};

}  // namespace dravo
