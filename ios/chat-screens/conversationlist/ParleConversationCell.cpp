/*
 * Builds and fills one conversation-list row. The constructor creates the avatar through AvatarRow
 * and three labels, then pins them with constraints. It keeps two left-edge constraints per text
 * label so that setShowAvatar can switch between them. setModel fills the title and the avatar
 * badge; the list controller sets the summary and date labels itself after calling it. Fonts and
 * colours are held both in fields and on the labels, and initialize registers the class's
 * appearance defaults together with the setters that apply them.
 */
#include "chat-screens/conversationlist/ParleConversationCell.h"

#include "chat-kit/models/IConversationModel.h"
#include "chat-screens/avatar/AvatarRow.h"
#include "chat-screens/avatar/ParleImageView.h"
#include "im/ImConversation.h"
#include "ui/Appearance.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"

namespace dravo {

namespace {

using A = ui::LayoutAttribute;
using AvatarRow::equal;
using AvatarRow::kPadding;
using AvatarRow::makeLabel;

}  // namespace

// Each default is set only when the registry has no value for its key, so a value registered
// earlier, by an owner or by a previous cell, is kept. Each entry names the setter that applies
// it.
void ParleConversationCell::initialize() {
    auto& proxy = ui::Appearance::of<ParleConversationCell>();
    using C = ParleConversationCell;
    if (!proxy.value("titleLabelFont")) proxy.set("titleLabelFont", ui::Font::systemFontOfSize(17), &C::setTitleLabelFont);
    if (!proxy.value("titleLabelColor")) proxy.set("titleLabelColor", ui::Color::blackColor(), &C::setTitleLabelColor);
    if (!proxy.value("detailLabelFont"))
        proxy.set("detailLabelFont", ui::Font::systemFontOfSize(15), &C::setDetailLabelFont);
    if (!proxy.value("detailLabelColor"))
        proxy.set("detailLabelColor", ui::Color::lightGrayColor(), &C::setDetailLabelColor);
    if (!proxy.value("timeLabelFont")) proxy.set("timeLabelFont", ui::Font::systemFontOfSize(13), &C::setTimeLabelFont);
    if (!proxy.value("timeLabelColor")) proxy.set("timeLabelColor", ui::Color::blackColor(), &C::setTimeLabelColor);
}

ParleConversationCell::ParleConversationCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier)
    : ui::TableViewCell(style, reuseIdentifier) {
    // Runs before any label exists; the labels below are then made from the fields' current fonts
    // and colours.
    initialize();
    auto content = contentView();

    avatarView_ = AvatarRow::addAvatar(*this);

    timeLabel_ = makeLabel(timeLabelFont_, timeLabelColor_);
    timeLabel_->setTextAlignment(ui::TextAlignment::Right);
    content->addSubview(timeLabel_);

    titleLabel_ = makeLabel(titleLabelFont_, titleLabelColor_);
    titleLabel_->setNumberOfLines(1);
    content->addSubview(titleLabel_);

    detailLabel_ = makeLabel(detailLabelFont_, detailLabelColor_);
    content->addSubview(detailLabel_);

    // The time label takes the top right and half the content height. The title sits left of it
    // and is half the height less kPadding: with a 60 pt content view the time gets 30 pt and the
    // title 30 pt less kPadding. The detail fills from under the title to kPadding above the
    // bottom.
    addConstraints({
        equal(timeLabel_, A::Top, content, A::Top, kPadding),
        equal(timeLabel_, A::Right, content, A::Right, -kPadding),
        equal(timeLabel_, A::Height, content, A::Height, 0, 0.5),

        equal(titleLabel_, A::Top, content, A::Top, kPadding),
        equal(titleLabel_, A::Height, content, A::Height, -kPadding, 0.5),
        equal(titleLabel_, A::Right, timeLabel_, A::Left, -kPadding),

        equal(detailLabel_, A::Top, titleLabel_, A::Bottom, 0),
        equal(detailLabel_, A::Bottom, content, A::Bottom, -kPadding),
        equal(detailLabel_, A::Right, content, A::Right, -kPadding),
    });
    // Both left edges of each label are made, but only the with-avatar pair is installed, which
    // matches showAvatar_ starting true.
    titleWithAvatarLeft_ = equal(titleLabel_, A::Left, avatarView_, A::Right, kPadding);
    titleWithoutAvatarLeft_ = equal(titleLabel_, A::Left, content, A::Left, kPadding);
    detailWithAvatarLeft_ = equal(detailLabel_, A::Left, avatarView_, A::Right, kPadding);
    detailWithoutAvatarLeft_ = equal(detailLabel_, A::Left, content, A::Left, kPadding);
    addConstraints({titleWithAvatarLeft_, detailWithAvatarLeft_});
}

std::string ParleConversationCell::cellIdentifierWithModel(const std::shared_ptr<IConversationModel>&) {
    return kCellIdentifier;
}

double ParleConversationCell::cellHeightWithModel(const std::shared_ptr<IConversationModel>&) { return kCellHeight; }

void ParleConversationCell::setModel(std::shared_ptr<IConversationModel> model) {
    model_ = std::move(model);
    // A null model is stored, but the labels and the badge keep what the previous model set.
    if (!model_) return;
    auto conversation = model_->conversation();
    const std::string title = model_->title();
    // Falls back from the model's title to the conversation's chatter, then to an empty string
    // when there is no conversation.
    titleLabel_->setText(!title.empty() ? title : conversation ? conversation->chatter() : std::string());
    // A hidden avatar is not loaded.
    if (showAvatar_) avatarView_->showAvatar(model_->avatarURLPath(), model_->avatarImage());
    // A model without a conversation counts as 0 unread; any count other than zero shows the badge
    // with that number.
    const long unread = conversation ? conversation->unreadMessagesCount() : 0;
    if (unread != 0) {
        avatarView_->setShowBadge(true);
        avatarView_->setBadge(unread);
    } else {
        avatarView_->setShowBadge(false);
    }
}

void ParleConversationCell::setShowAvatar(bool show) {
    // Setting the state the cell already has changes no constraints.
    if (showAvatar_ == show) return;
    showAvatar_ = show;
    // Each pair lists the with-avatar edge first, then the edge to the content's left.
    AvatarRow::showAvatar(*this, *avatarView_, show,
                          {{titleWithAvatarLeft_, titleWithoutAvatarLeft_}, {detailWithAvatarLeft_, detailWithoutAvatarLeft_}});
}

// Stores the value and applies it to the live label. The appearance registry calls these setters,
// and each one dereferences a label that the constructor created.
void ParleConversationCell::setTitleLabelFont(const ui::Font& font) {
    titleLabelFont_ = font;
    titleLabel_->setFont(font);
}

void ParleConversationCell::setTitleLabelColor(const ui::Color& color) {
    titleLabelColor_ = color;
    titleLabel_->setTextColor(color);
}

void ParleConversationCell::setDetailLabelFont(const ui::Font& font) {
    detailLabelFont_ = font;
    detailLabel_->setFont(font);
}

void ParleConversationCell::setDetailLabelColor(const ui::Color& color) {
    detailLabelColor_ = color;
    detailLabel_->setTextColor(color);
}

void ParleConversationCell::setTimeLabelFont(const ui::Font& font) {
    timeLabelFont_ = font;
    timeLabel_->setFont(font);
}

void ParleConversationCell::setTimeLabelColor(const ui::Color& color) {
    timeLabelColor_ = color;
    timeLabel_->setTextColor(color);
}

void ParleConversationCell::setSelected(bool selected, bool animated) {
    // The base class runs first, so the badge is repainted after the platform has changed the
    // row's look.
    ui::TableViewCell::setSelected(selected, animated);
    avatarView_->repaintBadge();
}

void ParleConversationCell::setHighlighted(bool highlighted, bool animated) {
    ui::TableViewCell::setHighlighted(highlighted, animated);
    avatarView_->repaintBadge();
}

}  // namespace dravo
