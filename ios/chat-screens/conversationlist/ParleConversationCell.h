#pragma once
// One row of the conversation list, 60 pt high: the avatar with its unread
// badge on the left, the title and the date on the first line, the summary of
// the latest message below. Without the avatar, the title and the summary move
// to the row's left edge. Fonts and colours are appearance defaults of the class.
#include <memory>
#include <string>

#include "ui/Color.h"
#include "ui/Font.h"
#include "ui/TableViewCell.h"

namespace ui {
class Label;
class LayoutConstraint;
}  // namespace ui

namespace dravo {

class IConversationModel;
class ParleImageView;

class ParleConversationCell : public ui::TableViewCell {
public:
    UI_CLASS("ParleConversationCell", ui::TableViewCell)

    static constexpr const char* kCellIdentifier = "ParleConversationCell";
    static constexpr double kCellHeight = 60;

    // Registers the appearance defaults that are not registered yet; every new
    // cell asks, so a reset registry gets them again.
    static void initialize();

    // initWithStyle:reuseIdentifier:
    ParleConversationCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier);

    // The same for every model, nil included.
    static std::string cellIdentifierWithModel(const std::shared_ptr<IConversationModel>& model);
    static double cellHeightWithModel(const std::shared_ptr<IConversationModel>& model);

    // The two alternative left edges of the title and of the summary; those for
    // the avatar's current state are installed.
    std::shared_ptr<ui::LayoutConstraint> titleWithAvatarLeftConstraint() const { return titleWithAvatarLeft_; }
    std::shared_ptr<ui::LayoutConstraint> titleWithoutAvatarLeftConstraint() const { return titleWithoutAvatarLeft_; }
    std::shared_ptr<ui::LayoutConstraint> detailWithAvatarLeftConstraint() const { return detailWithAvatarLeft_; }
    std::shared_ptr<ui::LayoutConstraint> detailWithoutAvatarLeftConstraint() const { return detailWithoutAvatarLeft_; }

    std::shared_ptr<ParleImageView> avatarView() const { return avatarView_; }
    std::shared_ptr<ui::Label> detailLabel() const { return detailLabel_; }
    std::shared_ptr<ui::Label> timeLabel() const { return timeLabel_; }
    std::shared_ptr<ui::Label> titleLabel() const { return titleLabel_; }

    std::shared_ptr<IConversationModel> model() const { return model_; }
    // Shows the model's title (else its chatter), its avatar while the avatar
    // shows, and its conversation's unread count as the badge.
    void setModel(std::shared_ptr<IConversationModel> model);

    bool showAvatar() const { return showAvatar_; }
    void setShowAvatar(bool show);

    ui::Font titleLabelFont() const { return titleLabelFont_; }
    void setTitleLabelFont(const ui::Font& font);
    ui::Color titleLabelColor() const { return titleLabelColor_; }
    void setTitleLabelColor(const ui::Color& color);
    ui::Font detailLabelFont() const { return detailLabelFont_; }
    void setDetailLabelFont(const ui::Font& font);
    ui::Color detailLabelColor() const { return detailLabelColor_; }
    void setDetailLabelColor(const ui::Color& color);
    ui::Font timeLabelFont() const { return timeLabelFont_; }
    void setTimeLabelFont(const ui::Font& font);
    ui::Color timeLabelColor() const { return timeLabelColor_; }
    void setTimeLabelColor(const ui::Color& color);

    // The platform clears label backgrounds while a row is selected or
    // highlighted; the badge gets its colour back.
    using ui::TableViewCell::setHighlighted;
    using ui::TableViewCell::setSelected;
    void setSelected(bool selected, bool animated) override;
    void setHighlighted(bool highlighted, bool animated) override;

private:
    std::shared_ptr<ui::LayoutConstraint> titleWithAvatarLeft_, titleWithoutAvatarLeft_;
    std::shared_ptr<ui::LayoutConstraint> detailWithAvatarLeft_, detailWithoutAvatarLeft_;
    std::shared_ptr<ParleImageView> avatarView_;
    std::shared_ptr<ui::Label> detailLabel_, timeLabel_, titleLabel_;
    std::shared_ptr<IConversationModel> model_;
    bool showAvatar_ = true;
    ui::Font titleLabelFont_ = ui::Font::systemFontOfSize(17);
    ui::Color titleLabelColor_ = ui::Color::blackColor();
    ui::Font detailLabelFont_ = ui::Font::systemFontOfSize(15);
    ui::Color detailLabelColor_ = ui::Color::lightGrayColor();
    ui::Font timeLabelFont_ = ui::Font::systemFontOfSize(13);
    ui::Color timeLabelColor_ = ui::Color::blackColor();
};

}  // namespace dravo
