/*
 * Lays out a chat row: the avatar, the name label above the bubble, and, on an own message, the
 * status button, spinner and read mark beside the bubble. initialize stores default look values on
 * the class's appearance proxy; the constructor makes the name label, adds the constraints both
 * sides share and then those of one side, chosen once by the model given at construction. setModel
 * fills the name and avatar from the login model for own messages or from the message's ext for
 * received ones, then shows the sending state. Each look setter swaps the constraint it owns, and
 * cellHeightWithModel reads the same proxy values to size a row.
 */
#include "chat-kit/cells/ParleBaseMessageCell.h"

#include <algorithm>
#include <cstdlib>

#include "common/store/LoginModel.h"
#include "common/util/ETRegularUtil.h"
#include "common/util/ETUIUtil.h"
#include "chat-kit/bubbles/ParleBubbleView.h"
#include "chat-kit/models/IMessageModel.h"
#include "foundation/URL.h"
#include "im/ImMessage.h"
#include "media/Device.h"
#include "net/RemoteImageCache.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/Appearance.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"

namespace dravo {

namespace {

using A = ui::LayoutAttribute;

// One spacing used everywhere: avatar to content edge, avatar to name and bubble, bubble to the
// status views, and twice around the avatar in the row height.
constexpr double kGap = 10;
// Name height used when the system version parses as exactly 7.0, both in the constructor and in
// cellHeightWithModel.
constexpr double kNameHeight7 = 15;
constexpr double kPictureWidth = 120;  // a landscape picture's width in its bubble
// Added to the picture's width to give the bubble's maximum width.
constexpr double kPictureBubbleExtra = 20;

std::shared_ptr<ui::LayoutConstraint> cellConstraint(const std::shared_ptr<ui::View>& a, A aa, const std::shared_ptr<ui::View>& b,
                                           A ba, double constant) {
    return ui::LayoutConstraint::constraintWithItem(a, aa, ui::LayoutRelation::Equal, b, ba, 1, constant);
}
// No second item, so the value is an absolute size rather than a relation to another view.
std::shared_ptr<ui::LayoutConstraint> sizeConstraint(const std::shared_ptr<ui::View>& v, A attribute, double value,
                                           ui::LayoutRelation relation = ui::LayoutRelation::Equal) {
    return ui::LayoutConstraint::constraintWithItem(v, attribute, relation, nullptr, A::NotAnAttribute, 1, value);
}

// strtod reads the leading number and stops at the second dot: "8.4.1" gives 8.4 and "7.0.4" gives
// 7.0; an unparsable string gives 0.
double systemVersion() { return std::strtod(media::Device::currentDevice().systemVersion().c_str(), nullptr); }

// A text the sender put in the message; values that are no text (peers write
// the ext) and blank texts count as none.
std::optional<std::string> extText(const IMessageModel& model, const char* key) {
    auto message = model.message();
    auto ext = message ? message->ext() : std::nullopt;
    // No message, no ext, a missing or non-text value, or a blank string each give nullopt, so
    // callers keep what they already show.
    if (!ext) return std::nullopt;
    const fnd::Value all(*ext);
    const fnd::Value& value = all[key];
    if (!value.isString() || ETRegularUtil::isEmptyString(value)) return std::nullopt;
    return value.stringValue();
}

}  // namespace

void ParleBaseMessageCell::initialize() {
    // Runs many times, from every constructor and every height query; the fallback below makes the
    // repeats change nothing, and values the app set on the proxy win.
    ParleMessageCell::initialize();
    auto& proxy = ui::Appearance::of<ParleBaseMessageCell>();
    // Rows ask on every height: a default is made only when the proxy lacks it.
    auto fallback = [&proxy]<class Arg, class Make>(const char* property, Make make, void (ParleBaseMessageCell::*setter)(Arg)) {
        if (!proxy.value(property)) proxy.set(property, make(), setter);
    };
    fallback("avatarSize", [] { return 30.0; }, &ParleBaseMessageCell::setAvatarSize);
    fallback("avatarCornerRadius", [] { return 0.0; }, &ParleBaseMessageCell::setAvatarCornerRadius);
    fallback("messageNameFont", [] { return ui::Font::systemFontOfSize(10); }, &ParleBaseMessageCell::setMessageNameFont);
    fallback("messageNameColor", [] { return ui::Color::grayColor(); }, &ParleBaseMessageCell::setMessageNameColor);
    fallback("messageNameHeight", [] { return 15.0; }, &ParleBaseMessageCell::setMessageNameHeight);
    // On a parsed version below 8 the proxy gets no messageNameIsHidden value at all.
    if (systemVersion() >= 8) fallback("messageNameIsHidden", [] { return false; }, &ParleBaseMessageCell::setMessageNameIsHidden);
}

ParleBaseMessageCell::ParleBaseMessageCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier,
                                           const std::shared_ptr<IMessageModel>& model)
    : ParleMessageCell(style, reuseIdentifier, model) {
    // Runs before the name label exists; the font, colour and hidden setters check nameLabel_ for
    // null, and the stored font and colour are applied just after the label is made.
    initialize();
    setBackgroundColor(ui::Color::clearColor());
    nameLabel_ = std::make_shared<ui::Label>();
    nameLabel_->setTranslatesAutoresizingMaskIntoConstraints(false);
    nameLabel_->setBackgroundColor(ui::Color::clearColor());
    if (messageNameFont_) nameLabel_->setFont(*messageNameFont_);
    if (messageNameColor_) nameLabel_->setTextColor(*messageNameColor_);
    contentView()->addSubview(nameLabel_);
    // The side layout is fixed by this model; a later setModel with a model of the other side does
    // not rebuild it.
    configureLayoutConstraintsWithModel(model);
    // Must follow the layout setup, since setMessageNameHeight replaces nameHeightConstraint_,
    // which is made there.
    if (systemVersion() == 7.0) setMessageNameHeight(kNameHeight7);
}

void ParleBaseMessageCell::configureLayoutConstraintsWithModel(const std::shared_ptr<IMessageModel>& model) {
    // What both sides share: the avatar's top and square size, the name's top
    // and height, the bubble under the name.
    auto content = contentView();
    auto avatar = avatarView();
    // Both are kept so setAvatarSize and setMessageNameHeight can swap them later.
    avatarWidthConstraint_ = sizeConstraint(avatar, A::Width, avatarSize_);
    nameHeightConstraint_ = sizeConstraint(nameLabel_, A::Height, messageNameHeight_);
    content->addConstraints({
        cellConstraint(avatar, A::Top, content, A::Top, kGap),
        avatarWidthConstraint_,
        cellConstraint(avatar, A::Height, avatar, A::Width, 0),
        cellConstraint(nameLabel_, A::Top, content, A::Top, 0),
        nameHeightConstraint_,
        cellConstraint(bubbleView(), A::Top, nameLabel_, A::Bottom, 0),
    });
    // A null model gets the received layout.
    if (model && model->isSender())
        configureSendLayoutConstraints();
    else
        configureRecvLayoutConstraints();
}

void ParleBaseMessageCell::configureSendLayoutConstraints() {
    auto content = contentView();
    auto avatar = avatarView();
    auto bubble = bubbleView();
    // The status button, spinner and read mark all share one right anchor, 10 points left of the
    // bubble.
    content->addConstraints({
        cellConstraint(avatar, A::Right, content, A::Right, -kGap),
        cellConstraint(nameLabel_, A::Right, avatar, A::Left, -kGap),
        cellConstraint(bubble, A::Right, avatar, A::Left, -kGap),
        cellConstraint(statusButton(), A::Right, bubble, A::Left, -kGap),
        cellConstraint(activity(), A::Right, bubble, A::Left, -kGap),
        cellConstraint(hasRead(), A::Right, bubble, A::Left, -kGap),
    });
}

void ParleBaseMessageCell::configureRecvLayoutConstraints() {
    auto content = contentView();
    auto avatar = avatarView();
    // Received rows give the status views no constraints.
    content->addConstraints({
        cellConstraint(avatar, A::Left, content, A::Left, kGap),
        cellConstraint(nameLabel_, A::Left, avatar, A::Right, kGap),
        cellConstraint(bubbleView(), A::Left, avatar, A::Right, kGap),
    });
}

void ParleBaseMessageCell::layoutSubviews() {
    ParleMessageCell::layoutSubviews();
    // The bubble picture is chosen again on every layout pass from isSenderRow.
    bubbleView()->backgroundImageView()->setImage(isSenderRow() ? sendBubbleBackgroundImage()
                                                                : recvBubbleBackgroundImage());
    if (!model_ || model_->bodyType() != static_cast<long>(2)) return;
    // A picture bubble is as wide as a landscape picture, or narrower for a portrait one.
    const ui::Size s = pictureSize(*model_);
    // A 800×600 landscape picture gives 120; a 300×600 portrait one gives 300×120/600 = 60, limit
    // 80; a zero side gives 120.
    const double width = s.width > s.height || s.width == 0 || s.height == 0 ? kPictureWidth
                                                                              : s.width * kPictureWidth / s.height;
    const double limit = width + kPictureBubbleExtra;
    // Only a new value replaces the limit: replacing asks for another layout pass.
    if (bubbleWithImageConstraint_ && bubbleWithImageConstraint_->constant() == limit) return;
    replaceConstraint(bubbleWithImageConstraint_, sizeConstraint(bubbleView(), A::Width, limit, ui::LayoutRelation::LessThanOrEqual));
}

void ParleBaseMessageCell::loadAvatar(const std::optional<std::string>& url) {
    net::RemoteImageCache::setImageWithURL(avatarView(), url ? fnd::URL::URLWithString(*url) : std::nullopt,
                                           ui::Image::imageNamed("Default_Avatar"));
}

void ParleBaseMessageCell::setModel(std::shared_ptr<IMessageModel> model) {
    ParleMessageCell::setModel(model);
    if (!model_) return;
    // Resets the avatar first, so a reused row does not keep the previous model's picture while no
    // other URL applies.
    loadAvatar(std::nullopt);
    nameLabel_->setText(model_->nickname());
    if (model_->isSender()) {
        if (auto login = ETUIUtil::getLoginModel()) {
            // The login name and head replace the model's values only when they are present and
            // not blank.
            if (login->userName && !ETRegularUtil::isEmptyString(fnd::Value(*login->userName)))
                nameLabel_->setText(*login->userName);
            const bool hasHead = login->userHead && !ETRegularUtil::isEmptyString(fnd::Value(*login->userHead));
            loadAvatar(hasHead ? login->userHead : std::nullopt);
        }
        // Hidden first; showSendingState shows it again only for status 2 with the message read.
        hasRead()->setHidden(true);
        showSendingState();
    } else {
        if (auto nick = extText(*model_, "PLNICK")) nameLabel_->setText(*nick);
        if (auto head = extText(*model_, "PLHEAD")) loadAvatar(head);
    }
}

void ParleBaseMessageCell::showSendingState() {
    switch (model_->messageStatus()) {
        // Status 1 shows the running spinner; 2 hides the status button and stops the spinner; 0
        // and 3 hide the spinner and show the status button.
        case 1:
            statusButton()->setHidden(true);
            activity()->setHidden(false);
            activity()->startAnimating();
            break;
        case 2:
            statusButton()->setHidden(true);
            activity()->stopAnimating();
            if (model_->isMessageRead()) hasRead()->setHidden(false);
            break;
        case 0:
        case 3:
            activity()->stopAnimating();
            activity()->setHidden(true);
            statusButton()->setHidden(false);
            break;
        // Any other status leaves all three views as they were.
        default: break;
    }
}

void ParleBaseMessageCell::setAvatarSize(double value) {
    avatarSize_ = value;
    // Replacing rather than editing the constant keeps avatarWidthConstraint_ pointing at the
    // constraint that is actually installed.
    replaceConstraint(avatarWidthConstraint_, sizeConstraint(avatarView(), A::Width, value));
}

void ParleBaseMessageCell::setAvatarCornerRadius(double radius) {
    avatarCornerRadius_ = radius;
    avatarView()->layer().setCornerRadius(radius);
}

void ParleBaseMessageCell::setMessageNameFont(const ui::Font& font) {
    messageNameFont_ = font;
    if (nameLabel_) nameLabel_->setFont(font);
}

void ParleBaseMessageCell::setMessageNameColor(const ui::Color& color) {
    messageNameColor_ = color;
    if (nameLabel_) nameLabel_->setTextColor(color);
}

void ParleBaseMessageCell::setMessageNameHeight(double height) {
    messageNameHeight_ = height;
    replaceConstraint(nameHeightConstraint_, sizeConstraint(nameLabel_, A::Height, height));
}

void ParleBaseMessageCell::setMessageNameIsHidden(bool hidden) {
    messageNameIsHidden_ = hidden;
    if (nameLabel_) nameLabel_->setHidden(hidden);
}

double ParleBaseMessageCell::cellHeightWithModel(IMessageModel& model) {
    // Called here too so the proxy holds its defaults even before any row has been made.
    initialize();
    const auto& proxy = ui::Appearance::of<ParleBaseMessageCell>();
    const double avatar = proxy.get<double>("avatarSize").value_or(0);
    const double name = systemVersion() == 7.0 ? kNameHeight7 : proxy.get<double>("messageNameHeight").value_or(0);
    const double message = ParleMessageCell::cellHeightWithModel(model);
    // With the defaults: avatar 30 gives 30 + 20 = 50; name 15 and message 60 give 15 + 60 - 10 =
    // 65, so the row is 65 high.
    return std::max(avatar + 2 * kGap, name + message - kGap);
}

}  // namespace dravo
