/*
 * Builds the parts that list rows share: a square avatar pinned in the cell's content view, clear
 * labels meant for constraints, and the switch of label left edges between the edge that follows
 * the avatar and the edge used without it.
 */
#include "chat-screens/avatar/AvatarRow.h"

#include "chat-screens/avatar/ParleImageView.h"
#include "ui/Color.h"
#include "ui/Font.h"
#include "ui/Label.h"
#include "ui/TableViewCell.h"

namespace dravo::AvatarRow {

using A = ui::LayoutAttribute;

std::shared_ptr<ui::LayoutConstraint> equal(const std::shared_ptr<ui::View>& a, A aa, const std::shared_ptr<ui::View>& b,
                                            A ba, double constant, double multiplier) {
    // The platform call takes the multiplier before the constant, the reverse of this function's
    // order.
    return ui::LayoutConstraint::constraintWithItem(a, aa, ui::LayoutRelation::Equal, b, ba, multiplier, constant);
}

std::shared_ptr<ParleImageView> addAvatar(ui::TableViewCell& cell) {
    auto content = cell.contentView();
    auto avatar = ParleImageView::init();
    avatar->setTranslatesAutoresizingMaskIntoConstraints(false);
    content->addSubview(avatar);
    // Top and bottom padding fix the avatar's height to the row's height minus twice kPadding, and
    // the width follows it: a 60 pt row gives a 40 pt square.
    cell.addConstraints({
        equal(avatar, A::Top, content, A::Top, kPadding),
        equal(avatar, A::Bottom, content, A::Bottom, -kPadding),
        equal(avatar, A::Left, content, A::Left, kPadding),
        equal(avatar, A::CenterY, content, A::CenterY, 0),
        equal(avatar, A::Width, avatar, A::Height, 0),
    });
    return avatar;
}

std::shared_ptr<ui::Label> makeLabel(const ui::Font& font, const ui::Color& color) {
    auto label = std::make_shared<ui::Label>();
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    label->setBackgroundColor(ui::Color::clearColor());
    label->setFont(font);
    label->setTextColor(color);
    return label;
}

void showAvatar(ui::TableViewCell& cell, ParleImageView& avatar, bool show, const std::vector<LeftEdges>& edges) {
    avatar.setHidden(!show);
    std::vector<std::shared_ptr<ui::LayoutConstraint>> gone, installed;
    // Each pair's unused edge is removed before the used one is installed, so the two edges of a
    // label never hold at the same time.
    for (const auto& [withAvatar, withoutAvatar] : edges) {
        gone.push_back(show ? withoutAvatar : withAvatar);
        installed.push_back(show ? withAvatar : withoutAvatar);
    }
    cell.removeConstraints(gone);
    cell.addConstraints(installed);
}

}  // namespace dravo::AvatarRow
