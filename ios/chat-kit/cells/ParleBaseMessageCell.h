#pragma once
// The message row the conversation screen shows: the message cell with the
// sender's name above the bubble and the avatar beside it, own messages on the
// right and received ones on the left, the bubble picture of the side and the
// sending state of own messages. Own rows name the signed-in user from the
// stored login; received rows the name and avatar the sender put in the
// message ("PLNICK", "PLHEAD").
#include <memory>
#include <optional>

#include "chat-kit/cells/ParleMessageCell.h"

namespace dravo {

class ParleBaseMessageCell : public ParleMessageCell {
public:
    UI_CLASS("ParleBaseMessageCell", ParleMessageCell)

    // Make rows with ParleMessageCell::create<ParleBaseMessageCell>().
    ParleBaseMessageCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier,
                         const std::shared_ptr<IMessageModel>& model);

    // Registers this class's defaults when its appearance proxy lacks them.
    static void initialize();
    // The row height with room for the avatar and the name.
    static double cellHeightWithModel(IMessageModel& model);

    void layoutSubviews() override;
    void setModel(std::shared_ptr<IMessageModel> model) override;

    std::shared_ptr<ui::LayoutConstraint> avatarWidthConstraint() const { return avatarWidthConstraint_; }
    std::shared_ptr<ui::LayoutConstraint> nameHeightConstraint() const { return nameHeightConstraint_; }
    std::shared_ptr<ui::LayoutConstraint> bubbleWithImageConstraint() const { return bubbleWithImageConstraint_; }

    // ---- appearance
    double avatarSize() const { return avatarSize_; }
    void setAvatarSize(double size);
    double avatarCornerRadius() const { return avatarCornerRadius_; }
    void setAvatarCornerRadius(double radius);
    std::optional<ui::Font> messageNameFont() const { return messageNameFont_; }
    void setMessageNameFont(const ui::Font& font);
    std::optional<ui::Color> messageNameColor() const { return messageNameColor_; }
    void setMessageNameColor(const ui::Color& color);
    double messageNameHeight() const { return messageNameHeight_; }
    void setMessageNameHeight(double height);
    bool messageNameIsHidden() const { return messageNameIsHidden_; }
    // The name's place in the layout stays.
    void setMessageNameIsHidden(bool hidden);

protected:
    void configureLayoutConstraintsWithModel(const std::shared_ptr<IMessageModel>& model);
    // The places of the own (right) and received (left) side.
    void configureSendLayoutConstraints();
    void configureRecvLayoutConstraints();

private:
    // The avatar's picture from a URL, "Default_Avatar" meanwhile and when the
    // URL is empty; a load still under way for an earlier model is dropped.
    void loadAvatar(const std::optional<std::string>& url);
    void showSendingState();

    std::shared_ptr<ui::LayoutConstraint> avatarWidthConstraint_, nameHeightConstraint_, bubbleWithImageConstraint_;
    double avatarSize_ = 0, avatarCornerRadius_ = 0, messageNameHeight_ = 0;
    std::optional<ui::Font> messageNameFont_;
    std::optional<ui::Color> messageNameColor_;
    bool messageNameIsHidden_ = false;
};

}  // namespace dravo
