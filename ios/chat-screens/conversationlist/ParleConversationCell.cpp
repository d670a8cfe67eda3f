#include "chat-screens/conversationlist/ParleConversationCell.h"

#include "chat-kit/models/IConversationModel.h"
#include "chat-screens/avatar/ParleImageView.h"
#include "im/ImConversation.h"
#include "ui/Appearance.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"

namespace dravo {

namespace {

using A = ui::LayoutAttribute;
constexpr double kPadding = 10;

std::shared_ptr<ui::LayoutConstraint> equal(const std::shared_ptr<ui::View>& a, A aa, const std::shared_ptr<ui::View>& b,
                                            A ba, double multiplier, double constant) {
    return ui::LayoutConstraint::constraintWithItem(a, aa, ui::LayoutRelation::Equal, b, ba, multiplier, constant);
}

std::shared_ptr<ui::Label> makeLabel(const ui::Font& font, const ui::Color& color) {
    auto label = std::make_shared<ui::Label>();
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    label->setBackgroundColor(ui::Color::clearColor());
    label->setFont(font);
    label->setTextColor(color);
    return label;
}

}  // namespace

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
    initialize();
    auto content = contentView();

    avatarView_ = ParleImageView::init();
    avatarView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    content->addSubview(avatarView_);

    timeLabel_ = makeLabel(timeLabelFont_, timeLabelColor_);
    timeLabel_->setTextAlignment(ui::TextAlignment::Right);
    content->addSubview(timeLabel_);

    titleLabel_ = makeLabel(titleLabelFont_, titleLabelColor_);
    titleLabel_->setNumberOfLines(1);
    content->addSubview(titleLabel_);

    detailLabel_ = makeLabel(detailLabelFont_, detailLabelColor_);
    content->addSubview(detailLabel_);

    addConstraints({
        equal(avatarView_, A::Top, content, A::Top, 1, kPadding),
        equal(avatarView_, A::Bottom, content, A::Bottom, 1, -kPadding),
        equal(avatarView_, A::Left, content, A::Left, 1, kPadding),
        equal(avatarView_, A::CenterY, content, A::CenterY, 1, 0),
        equal(avatarView_, A::Width, avatarView_, A::Height, 1, 0),

        equal(timeLabel_, A::Top, content, A::Top, 1, kPadding),
        equal(timeLabel_, A::Right, content, A::Right, 1, -kPadding),
        equal(timeLabel_, A::Height, content, A::Height, 0.5, 0),

        equal(titleLabel_, A::Top, content, A::Top, 1, kPadding),
        equal(titleLabel_, A::Height, content, A::Height, 0.5, -kPadding),
        equal(titleLabel_, A::Right, timeLabel_, A::Left, 1, -kPadding),

        equal(detailLabel_, A::Top, titleLabel_, A::Bottom, 1, 0),
        equal(detailLabel_, A::Bottom, content, A::Bottom, 1, -kPadding),
        equal(detailLabel_, A::Right, content, A::Right, 1, -kPadding),
    });
    titleWithAvatarLeft_ = equal(titleLabel_, A::Left, avatarView_, A::Right, 1, kPadding);
    titleWithoutAvatarLeft_ = equal(titleLabel_, A::Left, content, A::Left, 1, kPadding);
    detailWithAvatarLeft_ = equal(detailLabel_, A::Left, avatarView_, A::Right, 1, kPadding);
    detailWithoutAvatarLeft_ = equal(detailLabel_, A::Left, content, A::Left, 1, kPadding);
    addConstraints({titleWithAvatarLeft_, detailWithAvatarLeft_});
}

std::string ParleConversationCell::cellIdentifierWithModel(const std::shared_ptr<IConversationModel>&) {
    return kCellIdentifier;
}

double ParleConversationCell::cellHeightWithModel(const std::shared_ptr<IConversationModel>&) { return kCellHeight; }

void ParleConversationCell::setModel(std::shared_ptr<IConversationModel> model) {
    model_ = std::move(model);
    if (!model_) return;
    auto conversation = model_->conversation();
    const std::string title = model_->title();
    titleLabel_->setText(!title.empty() ? title : conversation ? conversation->chatter() : std::string());
    // A hidden avatar is not loaded.
    if (showAvatar_) avatarView_->showAvatar(model_->avatarURLPath(), model_->avatarImage());
    const long unread = conversation ? conversation->unreadMessagesCount() : 0;
    if (unread != 0) {
        avatarView_->setShowBadge(true);
        avatarView_->setBadge(unread);
    } else {
        avatarView_->setShowBadge(false);
    }
}

void ParleConversationCell::setShowAvatar(bool show) {
    if (showAvatar_ == show) return;
    showAvatar_ = show;
    avatarView_->setHidden(!show);
    const auto& oldTitle = show ? titleWithoutAvatarLeft_ : titleWithAvatarLeft_;
    const auto& oldDetail = show ? detailWithoutAvatarLeft_ : detailWithAvatarLeft_;
    removeConstraints({oldTitle, oldDetail});
    addConstraints({show ? titleWithAvatarLeft_ : titleWithoutAvatarLeft_,
                    show ? detailWithAvatarLeft_ : detailWithoutAvatarLeft_});
}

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
    ui::TableViewCell::setSelected(selected, animated);
    avatarView_->repaintBadge();
}

void ParleConversationCell::setHighlighted(bool highlighted, bool animated) {
    ui::TableViewCell::setHighlighted(highlighted, animated);
    avatarView_->repaintBadge();
}

}  // namespace dravo
