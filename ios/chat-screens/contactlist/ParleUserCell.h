#pragma once
// One row of the contact list, 50 pt high: the avatar on the left and the
// contact's name, up to two lines, beside it; without the avatar the name
// moves to the row's left edge. A long press is reported to the delegate with
// the index path the owner gave the cell. The name's font and colour are
// appearance defaults of the class.
#include <memory>
#include <optional>
#include <string>

#include "ui/Color.h"
#include "ui/Font.h"
#include "ui/IndexPath.h"
#include "ui/TableViewCell.h"

namespace ui {
class GestureRecognizer;
class Label;
class LayoutConstraint;
class LongPressGestureRecognizer;
}  // namespace ui

namespace dravo {

class IUserModel;
class ParleImageView;
class ParleUserCellDelegate;

class ParleUserCell : public ui::TableViewCell {
public:
    UI_CLASS("ParleUserCell", ui::TableViewCell)

    static constexpr const char* kCellIdentifier = "ParleUserCell";
    static constexpr double kCellHeight = 50;

    // Registers the appearance defaults that are not registered yet; every new
    // cell asks, so a reset registry gets them again.
    static void initialize();

    // initWithStyle:reuseIdentifier: the cell with its long-press recogniser.
    static std::shared_ptr<ParleUserCell> initWithStyle(ui::TableViewCellStyle style, const std::string& reuseIdentifier);
    ParleUserCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier);

    // The same for every model, nil included.
    static std::string cellIdentifierWithModel(const std::shared_ptr<IUserModel>& model);
    static double cellHeightWithModel(const std::shared_ptr<IUserModel>& model);

    // The two alternative left edges of the name; the one for the avatar's current state is installed.
    std::shared_ptr<ui::LayoutConstraint> titleWithAvatarLeftConstraint() const { return titleWithAvatarLeft_; }
    std::shared_ptr<ui::LayoutConstraint> titleWithoutAvatarLeftConstraint() const { return titleWithoutAvatarLeft_; }

    std::shared_ptr<ParleUserCellDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ParleUserCellDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<ParleImageView> avatarView() const { return avatarView_; }
    std::shared_ptr<ui::Label> titleLabel() const { return titleLabel_; }
    std::shared_ptr<ui::LongPressGestureRecognizer> longPressRecognizer() const { return longPress_; }

    std::shared_ptr<IUserModel> model() const { return model_; }
    // Shows the model's nickname (else its contact's user name) and avatar; a
    // nil model leaves the row empty, so a reused cell shows nobody's name.
    void setModel(std::shared_ptr<IUserModel> model);

    // A new cell shows its avatar.
    bool showAvatar() const { return showAvatar_; }
    void setShowAvatar(bool show);

    // Set by the owner; a long press reports nothing without it.
    std::optional<ui::IndexPath> indexPath() const { return indexPath_; }
    void setIndexPath(std::optional<ui::IndexPath> indexPath) { indexPath_ = indexPath; }

    ui::Font titleLabelFont() const { return titleLabelFont_; }
    void setTitleLabelFont(const ui::Font& font);
    ui::Color titleLabelColor() const { return titleLabelColor_; }
    void setTitleLabelColor(const ui::Color& color);

    // Tells the delegate once, when the press is recognised.
    void headerLongPress(ui::GestureRecognizer& recognizer);

    using ui::TableViewCell::setHighlighted;
    using ui::TableViewCell::setSelected;
    void setSelected(bool selected, bool animated) override;
    void setHighlighted(bool highlighted, bool animated) override;

private:
    std::shared_ptr<ui::LayoutConstraint> titleWithAvatarLeft_, titleWithoutAvatarLeft_;
    std::weak_ptr<ParleUserCellDelegate> delegate_;
    std::shared_ptr<ParleImageView> avatarView_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::LongPressGestureRecognizer> longPress_;
    std::shared_ptr<IUserModel> model_;
    bool showAvatar_ = true;
    std::optional<ui::IndexPath> indexPath_;
    ui::Font titleLabelFont_ = ui::Font::systemFontOfSize(18);
    ui::Color titleLabelColor_ = ui::Color::blackColor();
};

}  // namespace dravo
