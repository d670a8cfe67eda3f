/*
 * Builds and runs one contact row. The constructor lays out the avatar and a two-line name label,
 * and initWithStyle adds the long-press recogniser once the cell is owned. setModel fills the name
 * and avatar, and setShowAvatar swaps the name's left-edge constraint. The font and colour setters
 * keep each field and the label in step. A long press goes to the weak delegate with the owner's
 * index path.
 */
#include "chat-screens/contactlist/ParleUserCell.h"

#include "chat-kit/models/IUserModel.h"
#include "chat-screens/avatar/AvatarRow.h"
#include "chat-screens/avatar/ParleImageView.h"
#include "chat-screens/contactlist/ParleUserCellDelegate.h"
#include "ui/Appearance.h"
#include "ui/GestureRecognizer.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"

namespace dravo {

namespace {

using A = ui::LayoutAttribute;
using AvatarRow::equal;
using AvatarRow::kPadding;

}  // namespace

void ParleUserCell::initialize() {
    // A default is set only when the proxy has none yet, so a value registered earlier is kept.
    auto& proxy = ui::Appearance::of<ParleUserCell>();
    if (!proxy.value("titleLabelFont"))
        proxy.set("titleLabelFont", ui::Font::systemFontOfSize(18), &ParleUserCell::setTitleLabelFont);
    if (!proxy.value("titleLabelColor"))
        proxy.set("titleLabelColor", ui::Color::blackColor(), &ParleUserCell::setTitleLabelColor);
}

std::shared_ptr<ParleUserCell> ParleUserCell::initWithStyle(ui::TableViewCellStyle style,
                                                            const std::string& reuseIdentifier) {
    auto cell = std::make_shared<ParleUserCell>(style, reuseIdentifier);
    // The recogniser needs the owned cell.
    cell->longPress_ = std::make_shared<ui::LongPressGestureRecognizer>();
    cell->longPress_->addTarget(cell, &ParleUserCell::headerLongPress);
    cell->addGestureRecognizer(cell->longPress_);
    return cell;
}

ParleUserCell::ParleUserCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier)
    : ui::TableViewCell(style, reuseIdentifier) {
    initialize();
    auto content = contentView();

    // The avatar must exist before the constraints below, which pin the name's left edge to its
    // right side.
    avatarView_ = AvatarRow::addAvatar(*this);

    // The label starts with the cell's font and colour fields; the setters below later update both
    // field and label.
    titleLabel_ = AvatarRow::makeLabel(titleLabelFont_, titleLabelColor_);
    titleLabel_->setNumberOfLines(2);
    content->addSubview(titleLabel_);

    addConstraints({
        equal(titleLabel_, A::Top, content, A::Top, kPadding),
        equal(titleLabel_, A::Bottom, content, A::Bottom, -kPadding),
        equal(titleLabel_, A::CenterY, content, A::CenterY, 0),
        equal(titleLabel_, A::Right, content, A::Right, -kPadding),
    });
    // Both left edges are built, but only the avatar one is installed, which matches showAvatar_
    // starting true; setShowAvatar swaps them.
    titleWithAvatarLeft_ = equal(titleLabel_, A::Left, avatarView_, A::Right, kPadding);
    titleWithoutAvatarLeft_ = equal(titleLabel_, A::Left, content, A::Left, kPadding);
    addConstraint(titleWithAvatarLeft_);
}

std::string ParleUserCell::cellIdentifierWithModel(const std::shared_ptr<IUserModel>&) { return kCellIdentifier; }

double ParleUserCell::cellHeightWithModel(const std::shared_ptr<IUserModel>&) { return kCellHeight; }

void ParleUserCell::setModel(std::shared_ptr<IUserModel> model) {
    model_ = std::move(model);
    if (!model_) {
        titleLabel_->setText("");
        // The empty path and nullptr image clear the avatar a reused cell still shows.
        avatarView_->showAvatar("", nullptr);
        return;
    }
    const std::string nickname = model_->nickname();
    // An empty nickname falls back to the user name: nickname "" and username "ann" show "ann".
    titleLabel_->setText(!nickname.empty() ? nickname : model_->buddy().username);
    avatarView_->showAvatar(model_->avatarURLPath(), model_->avatarImage());
}

void ParleUserCell::setShowAvatar(bool show) {
    // An unchanged value returns early, so the constraint swap runs only on a real change.
    if (showAvatar_ == show) return;
    showAvatar_ = show;
    AvatarRow::showAvatar(*this, *avatarView_, show, {{titleWithAvatarLeft_, titleWithoutAvatarLeft_}});
}

void ParleUserCell::setTitleLabelFont(const ui::Font& font) {
    titleLabelFont_ = font;
    titleLabel_->setFont(font);
}

void ParleUserCell::setTitleLabelColor(const ui::Color& color) {
    titleLabelColor_ = color;
    titleLabel_->setTextColor(color);
}

void ParleUserCell::headerLongPress(ui::GestureRecognizer& recognizer) {
    // Only the Began state reports, so one press is reported once; without an index path nothing
    // is sent.
    if (recognizer.state() != ui::GestureRecognizerState::Began || !indexPath_) return;
    if (auto listener = delegate()) listener->cellLongPressAtIndexPath(*indexPath_);
}

void ParleUserCell::setSelected(bool selected, bool animated) {
    ui::TableViewCell::setSelected(selected, animated);
    // The badge is repainted after the base class applies the new state; setHighlighted does the
    // same.
    avatarView_->repaintBadge();
}

void ParleUserCell::setHighlighted(bool highlighted, bool animated) {
    ui::TableViewCell::setHighlighted(highlighted, animated);
    avatarView_->repaintBadge();
}

}  // namespace dravo
