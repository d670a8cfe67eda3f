/*
 * Builds and fills the table row for one chat message and measures its height. The constructor
 * makes the subviews and their size constraints; create() then calls build, which sets up the
 * bubble for a custom bubble or for the kind fixed at construction, and wires the taps. setModel
 * later fills that bubble from a model of the same kind. Appearance values come from the proxy
 * that initialize seeds and go through the setters, which store each value and push it into any
 * label or constraint that already exists. cellHeightWithModel reads the same proxy without a row
 * and caches its result in the model.
 */
#include "chat-kit/cells/ParleMessageCell.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "chat-kit/bubbles/ParleBubbleView.h"
#include "chat-kit/bundle/ParleKitBundle.h"
#include "chat-kit/cells/ParleMessageCellDelegate.h"
#include "chat-kit/emoji/ParleEmotionEscape.h"
#include "chat-kit/models/IMessageModel.h"
#include "foundation/URL.h"
#include "im/ImMessageBody.h"
#include "media/Device.h"
#include "net/RemoteImageCache.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/Appearance.h"
#include "ui/Button.h"
#include "ui/GestureRecognizer.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"
#include "ui/TextMetrics.h"

namespace dravo {

namespace {

using A = ui::LayoutAttribute;

// These values must match the model's bodyType. cellIdentifierWithModel indexes its name table
// with kind - 1, so the order must stay 1 to 6. The tap handler treats the range kImage to kFile
// as tappable, so text is left out.
enum Kind : long { kText = 1, kImage = 2, kVideo = 3, kLocation = 4, kVoice = 5, kFile = 6 };

constexpr double kBubbleBottom = 10;      // space under the bubble
// The fixed width of the read label, which overrides the width that sizeToFit gives it.
constexpr double kHasReadWidth = 40;
constexpr double kPictureHeight = 120;    // a picture bubble's height, and a landscape picture's width
// With 120 as the width, a landscape picture's height is scaled so its aspect ratio is kept.
constexpr double kLocationHeight = 95;
constexpr double kVoiceHeight = 23;

// Ties attribute aa of view a to attribute ba of view b with multiplier 1 and the given offset;
// the relation defaults to equality.
std::shared_ptr<ui::LayoutConstraint> make(const std::shared_ptr<ui::View>& a, A aa, const std::shared_ptr<ui::View>& b,
                                           A ba, double constant,
                                           ui::LayoutRelation relation = ui::LayoutRelation::Equal) {
    return ui::LayoutConstraint::constraintWithItem(a, aa, relation, b, ba, 1, constant);
}
// Makes a constant-size constraint that involves no second view.
std::shared_ptr<ui::LayoutConstraint> size(const std::shared_ptr<ui::View>& v, A attribute, double value,
                                           ui::LayoutRelation relation = ui::LayoutRelation::Equal) {
    return ui::LayoutConstraint::constraintWithItem(v, attribute, relation, nullptr, A::NotAnAttribute, 1, value);
}

// Turns off autoresizing-mask translation, so the view is placed only by the explicit constraints
// added below and no generated constraints conflict with them.
template <class V> std::shared_ptr<V> constrained(std::shared_ptr<V> v) {
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    return v;
}

// The layouts of the old system version 7.0 measured text at a fixed width.
bool isSystemVersion7() { return std::strtod(media::Device::currentDevice().systemVersion().c_str(), nullptr) == 7.0; }

}  // namespace

void ParleMessageCell::initialize() {
    // This proxy is shared by every row of the class and by the static height measure, so both see
    // the same defaults.
    auto& proxy = ui::Appearance::of<ParleMessageCell>();
    // Rows ask on every height: a default is made only when the proxy lacks it.
    auto fallback = [&proxy]<class Arg, class Make>(const char* property, Make make, void (ParleMessageCell::*setter)(Arg)) {
        // A value the app set earlier is never overwritten, even though this runs on each height
        // query.
        if (!proxy.value(property)) proxy.set(property, make(), setter);
    };
    // The side margins before bubbleMargin, whose setter brings them into the bubble.
    fallback("statusSize", [] { return 20.0; }, &ParleMessageCell::setStatusSize);
    fallback("activitySize", [] { return 20.0; }, &ParleMessageCell::setActivitySize);
    // The text and file height measure starts from this width and subtracts the side margins.
    fallback("bubbleMaxWidth", [] { return 200.0; }, &ParleMessageCell::setBubbleMaxWidth);
    // Sent rows mirror these insets: the 15 and the 10 swap sides.
    fallback("leftBubbleMargin", [] { return ui::EdgeInsets{8, 15, 8, 10}; }, &ParleMessageCell::setLeftBubbleMargin);
    fallback("rightBubbleMargin", [] { return ui::EdgeInsets{8, 10, 8, 15}; }, &ParleMessageCell::setRightBubbleMargin);
    // Only the top and bottom values matter. setBubbleMargin discards the argument, and
    // cellHeightWithModel reads just top and bottom from this entry.
    fallback("bubbleMargin", [] { return ui::EdgeInsets{8, 0, 8, 0}; }, &ParleMessageCell::setBubbleMargin);
    fallback("messageTextFont", [] { return ui::Font::systemFontOfSize(15); }, &ParleMessageCell::setMessageTextFont);
    fallback("messageTextColor", [] { return ui::Color::blackColor(); }, &ParleMessageCell::setMessageTextColor);
    fallback("messageLocationFont", [] { return ui::Font::systemFontOfSize(12); }, &ParleMessageCell::setMessageLocationFont);
    fallback("messageLocationColor", [] { return ui::Color::whiteColor(); }, &ParleMessageCell::setMessageLocationColor);
    fallback("messageVoiceDurationColor", [] { return ui::Color::grayColor(); }, &ParleMessageCell::setMessageVoiceDurationColor);
    fallback("messageVoiceDurationFont", [] { return ui::Font::systemFontOfSize(12); }, &ParleMessageCell::setMessageVoiceDurationFont);
    fallback("messageFileNameFont", [] { return ui::Font::systemFontOfSize(13); }, &ParleMessageCell::setMessageFileNameFont);
    fallback("messageFileNameColor", [] { return ui::Color::blackColor(); }, &ParleMessageCell::setMessageFileNameColor);
    fallback("messageFileSizeFont", [] { return ui::Font::systemFontOfSize(11); }, &ParleMessageCell::setMessageFileSizeFont);
    fallback("messageFileSizeColor", [] { return ui::Color::grayColor(); }, &ParleMessageCell::setMessageFileSizeColor);
}

// The kind and the side are read once here. A null model gives kind 0, which has no bubble
// content, and the received side.
ParleMessageCell::ParleMessageCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier,
                                   const std::shared_ptr<IMessageModel>& model)
    : ui::TableViewCell(style, reuseIdentifier) {
    initialize();
    messageType_ = model ? model->bodyType() : 0;
    isSender_ = model && model->isSender();
    auto content = contentView();

    // Every accessory view starts hidden. The status button carries the send-failed image, so
    // showing it signals a failed send.
    statusButton_ = constrained(std::make_shared<ui::Button>());
    statusButton_->setImage(ui::Image::imageNamed("ParlekitResource.bundle/messageSendFail"), ui::ControlState::Normal);
    statusButton_->setContentMode(ui::ContentMode::ScaleAspectFit);
    statusButton_->setHidden(true);
    content->addSubview(statusButton_);

    // The bubble receives the margin field for the row's side as it stands at this point in
    // construction.
    bubbleView_ = constrained(std::make_shared<ParleBubbleView>(isSender_ ? rightBubbleMargin_ : leftBubbleMargin_, isSender_));
    bubbleView_->setBackgroundColor(ui::Color::clearColor());
    content->addSubview(bubbleView_);

    avatarView_ = constrained(std::make_shared<ui::ImageView>());
    avatarView_->setBackgroundColor(ui::Color::clearColor());
    avatarView_->setClipsToBounds(true);
    avatarView_->setUserInteractionEnabled(true);
    content->addSubview(avatarView_);

    // The text fits itself, but the 40-wide constraint added below sets its final width.
    hasRead_ = constrained(std::make_shared<ui::Label>());
    hasRead_->setText(ParleKitBundle::localizedString("hasRead"));
    hasRead_->setTextAlignment(ui::TextAlignment::Center);
    hasRead_->setFont(ui::Font::systemFontOfSize(12));
    hasRead_->setHidden(true);
    hasRead_->sizeToFit();
    content->addSubview(hasRead_);

    activity_ = constrained(std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::Gray));
    activity_->setBackgroundColor(ui::Color::clearColor());
    activity_->setHidden(true);
    content->addSubview(activity_);

    // At this point the size fields still hold their zero defaults, so these constraints start at
    // width 0 (or at most 0). The appearance setters then swap in the real values through
    // replaceConstraint.
    bubbleMaxWidthConstraint_ = size(bubbleView_, A::Width, bubbleMaxWidth_, ui::LayoutRelation::LessThanOrEqual);
    statusWidthConstraint_ = size(statusButton_, A::Width, statusSize_);
    activtiyWidthConstraint_ = size(activity_, A::Width, activitySize_);
    hasReadWidthConstraint_ = size(hasRead_, A::Width, kHasReadWidth);
    // These constraints set only the sizes, vertical centring and the bubble's 10-point gap above
    // the bottom; no horizontal position is set. The status button and the spinner are kept
    // square, and the read label's height follows the status button's width.
    content->addConstraints({
        make(bubbleView_, A::Bottom, content, A::Bottom, -kBubbleBottom),
        bubbleMaxWidthConstraint_,
        statusWidthConstraint_,
        make(statusButton_, A::Height, statusButton_, A::Width, 0),
        make(statusButton_, A::CenterY, content, A::CenterY, 0),
        activtiyWidthConstraint_,
        make(activity_, A::Height, activity_, A::Width, 0),
        make(activity_, A::CenterY, content, A::CenterY, 0),
        hasReadWidthConstraint_,
        make(hasRead_, A::CenterY, content, A::CenterY, 0),
        make(hasRead_, A::Height, statusButton_, A::Width, 0),
    });
}

bool ParleMessageCell::hasCustomBubble(const std::shared_ptr<IMessageModel>& model) {
    // When no answer is given, the row counts as having no custom bubble.
    return isCustomBubbleView(model).value_or(false);
}

// This runs once from create, after the row is owned by a shared_ptr, so sharedSelf works and a
// subclass override is dispatched. Each extra call would add another set of recognizers and
// targets.
void ParleMessageCell::build(const std::shared_ptr<IMessageModel>& model) {
    auto& bubble = *bubbleView_;
    // A custom bubble takes priority over the kind. The switch uses the kind fixed at
    // construction, not any later model.
    if (hasCustomBubble(model)) {
        setCustomBubbleView(model);
    } else {
        switch (messageType_) {
            case kText:
                bubble.setupTextBubbleView();
                // The fonts and colours are applied only if a setter has already stored them.
                // Otherwise the setter applies them later, because it updates the label once the
                // label exists.
                if (messageTextFont_) bubble.textLabel()->setFont(*messageTextFont_);
                if (messageTextColor_) bubble.textLabel()->setTextColor(*messageTextColor_);
                break;
            case kImage:
                bubble.setupImageBubbleView();
                // The fail image is a placeholder until setModel supplies the picture or starts
                // the download.
                bubble.imageView()->setImage(ui::Image::imageNamed("ParlekitResource.bundle/imageDownloadFail"));
                break;
            case kVideo:
                bubble.setupVideoBubbleView();
                bubble.videoTagView()->setImage(ui::Image::imageNamed("ParlekitResource.bundle/messageVideo"));
                break;
            case kLocation: {
                bubble.setupLocationBubbleView();
                auto map = ui::Image::imageNamed("ParlekitResource.bundle/chat_location_preview");
                // The 10-point caps let the map preview stretch without distorting its edges. If
                // the resource is missing, the image view gets null.
                bubble.locationImageView()->setImage(map ? map->stretchableImageWithLeftCapWidth(10, 10) : nullptr);
                if (messageLocationFont_) bubble.locationLabel()->setFont(*messageLocationFont_);
                if (messageLocationColor_) bubble.locationLabel()->setTextColor(*messageLocationColor_);
                break;
            }
            case kVoice:
                bubble.setupVoiceBubbleView();
                if (messageVoiceDurationColor_) bubble.voiceDurationLabel()->setTextColor(*messageVoiceDurationColor_);
                if (messageVoiceDurationFont_) bubble.voiceDurationLabel()->setFont(*messageVoiceDurationFont_);
                break;
            case kFile:
                bubble.setupFileBubbleView();
                if (messageFileNameFont_) bubble.fileNameLabel()->setFont(*messageFileNameFont_);
                if (messageFileNameColor_) bubble.fileNameLabel()->setTextColor(*messageFileNameColor_);
                if (messageFileSizeFont_) bubble.fileSizeLabel()->setFont(*messageFileSizeFont_);
                break;
            // Kind 0 and unknown kinds leave the bubble empty, but the taps are still wired.
            default: break;
        }
    }

    // The closures capture a weak reference. The bubble, the avatar and the button own the
    // recognizers and targets, so capturing the row strongly would form a cycle that keeps it
    // alive.
    auto self = sharedSelf<ParleMessageCell>();
    std::weak_ptr<ParleMessageCell> weak = self;
    auto bubbleTap = std::make_shared<ui::TapGestureRecognizer>();
    bubbleTap->addTarget(this, [weak](ui::GestureRecognizer& r) {
        if (auto cell = weak.lock()) cell->bubbleViewTapAction(r);
    });
    bubbleView_->addGestureRecognizer(bubbleTap);
    auto avatarTap = std::make_shared<ui::TapGestureRecognizer>();
    avatarTap->addTarget(this, [weak](ui::GestureRecognizer& r) {
        if (auto cell = weak.lock()) cell->avatarViewTapAction(r);
    });
    avatarView_->addGestureRecognizer(avatarTap);
    // The retry action fires only when a touch is lifted inside the button.
    statusButton_->addTarget(this, [weak](ui::Control&) {
        if (auto cell = weak.lock()) cell->statusAction();
    }, ui::ControlEvents::TouchUpInside);
}

// The old constraint is removed first, so two width rules for the same view never coexist. kept is
// a reference to the member, so the member ends up holding the new constraint. A null kept, as on
// the first call, only adds.
void ParleMessageCell::replaceConstraint(std::shared_ptr<ui::LayoutConstraint>& kept,
                                         std::shared_ptr<ui::LayoutConstraint> next) {
    auto content = contentView();
    if (kept) content->removeConstraint(kept);
    kept = std::move(next);
    content->addConstraint(kept);
}

// Each of these three setters stores the value and rebuilds its width constraint, so a change
// reaches the layout at once.
void ParleMessageCell::setStatusSize(double value) {
    statusSize_ = value;
    replaceConstraint(statusWidthConstraint_, size(statusButton_, A::Width, value));
}

void ParleMessageCell::setActivitySize(double value) {
    activitySize_ = value;
    replaceConstraint(activtiyWidthConstraint_, size(activity_, A::Width, value));
}

void ParleMessageCell::setBubbleMaxWidth(double value) {
    bubbleMaxWidth_ = value;
    replaceConstraint(bubbleMaxWidthConstraint_, size(bubbleView_, A::Width, value, ui::LayoutRelation::LessThanOrEqual));
}

void ParleMessageCell::setBubbleMargin(ui::EdgeInsets margin) {
    (void)margin;
    // The inset for the row's side is copied in. The fallbacks seed the side margins first so this
    // copy sees them; applyMargin then passes the result to the bubble layout for this kind.
    bubbleMargin_ = isSender_ ? rightBubbleMargin_ : leftBubbleMargin_;
    applyMargin();
}

void ParleMessageCell::applyMargin() {
    // Before setModel, model_ is null, and the custom-bubble question is asked with null.
    if (hasCustomBubble(model_)) {
        updateCustomBubbleViewMargin(bubbleMargin_, model_);
        return;
    }
    auto& bubble = *bubbleView_;
    switch (messageType_) {
        case kText: bubble.updateTextMargin(bubbleMargin_); break;
        case kImage: bubble.updateImageMargin(bubbleMargin_); break;
        case kVideo: bubble.updateVideoMargin(bubbleMargin_); break;
        case kLocation: bubble.updateLocationMargin(bubbleMargin_); break;
        case kVoice: bubble.updateVoiceMargin(bubbleMargin_); break;
        case kFile: bubble.updateFileMargin(bubbleMargin_); break;
        default: break;
    }
}

// Each message style setter keeps its value for build and setModel. It touches the label only if
// the bubble for that kind has created it; otherwise the label getter returns null.
void ParleMessageCell::setMessageTextFont(const ui::Font& font) {
    messageTextFont_ = font;
    if (auto l = bubbleView_->textLabel()) l->setFont(font);
}
void ParleMessageCell::setMessageTextColor(const ui::Color& color) {
    messageTextColor_ = color;
    if (auto l = bubbleView_->textLabel()) l->setTextColor(color);
}
void ParleMessageCell::setMessageLocationFont(const ui::Font& font) {
    messageLocationFont_ = font;
    if (auto l = bubbleView_->locationLabel()) l->setFont(font);
}
void ParleMessageCell::setMessageLocationColor(const ui::Color& color) {
    messageLocationColor_ = color;
    if (auto l = bubbleView_->locationLabel()) l->setTextColor(color);
}
void ParleMessageCell::setMessageVoiceDurationColor(const ui::Color& color) {
    messageVoiceDurationColor_ = color;
    if (auto l = bubbleView_->voiceDurationLabel()) l->setTextColor(color);
}
void ParleMessageCell::setMessageVoiceDurationFont(const ui::Font& font) {
    messageVoiceDurationFont_ = font;
    if (auto l = bubbleView_->voiceDurationLabel()) l->setFont(font);
}
void ParleMessageCell::setMessageFileNameFont(const ui::Font& font) {
    messageFileNameFont_ = font;
    if (auto l = bubbleView_->fileNameLabel()) l->setFont(font);
}
void ParleMessageCell::setMessageFileNameColor(const ui::Color& color) {
    messageFileNameColor_ = color;
    if (auto l = bubbleView_->fileNameLabel()) l->setTextColor(color);
}
void ParleMessageCell::setMessageFileSizeFont(const ui::Font& font) {
    messageFileSizeFont_ = font;
    if (auto l = bubbleView_->fileSizeLabel()) l->setFont(font);
}
void ParleMessageCell::setMessageFileSizeColor(const ui::Color& color) {
    messageFileSizeColor_ = color;
    if (auto l = bubbleView_->fileSizeLabel()) l->setTextColor(color);
}

// The model is stored even when it is null, so a cleared row reports no model. The bubble is then
// left unchanged.
void ParleMessageCell::setModel(std::shared_ptr<IMessageModel> model) {
    model_ = std::move(model);
    if (!model_) return;
    if (hasCustomBubble(model_)) {
        setCustomModel(model_);
        return;
    }
    auto& bubble = *bubbleView_;
    // The content is chosen by the model's own kind. It matches the bubble built for messageType_
    // only because a reused row receives models of its own reuse identifier.
    const long kind = model_->bodyType();
    switch (kind) {
        case kText:
            // Emotion codes are turned into attributed text. The stored font is passed as an
            // optional and may still be unset.
            if (auto l = bubble.textLabel())
                l->setAttributedText(ParleEmotionEscape::sharedInstance().attStringFromTextForChatting(model_->text(),
                                                                                                      messageTextFont_));
            break;
        case kImage:
        case kVideo: {
            auto view = kind == kImage ? bubble.imageView() : bubble.videoImageView();
            if (!view) break;
            // A sent picture shows the full image and a received one the thumbnail. Either falls
            // back to the full image, and only when neither exists is the file URL downloaded,
            // with the model's fail image as a placeholder.
            auto picture = model_->isSender() ? model_->image() : model_->thumbnailImage();
            if (!picture) picture = model_->image();
            if (picture)
                view->setImage(picture);
            else
                net::RemoteImageCache::setImageWithURL(view, fnd::URL::URLWithString(model_->fileURLPath()),
                                                       ui::Image::imageNamed(model_->failImageName()));
            break;
        }
        case kLocation:
            if (auto l = bubble.locationLabel()) l->setText(model_->address());
            break;
        case kVoice: {
            if (auto speaker = bubble.voiceImageView()) {
                speaker->setImage(ui::Image::imageNamed(model_->isSender() ? "chat_sender_audio_playing_full"
                                                                           : "chat_receiver_audio_playing_full"));
                // The animation frames come from the appearance vectors for this side and may be
                // empty.
                speaker->setAnimationImages(model_->isSender() ? sendMessageVoiceAnimationImages_
                                                               : recvMessageVoiceAnimationImages_);
            }
            // The unplayed dot exists only for received voice messages; it hides once the media
            // has been played.
            if (!model_->isSender()) bubble.isReadView()->setHidden(model_->isMediaPlayed());
            if (auto speaker = bubble.voiceImageView()) {
                if (model_->isMediaPlaying())
                    speaker->startAnimating();
                else
                    speaker->stopAnimating();
            }
            if (auto l = bubble.voiceDurationLabel()) {
                char text[32];
                // A model set by hand may hold any duration: clamp before the
                // conversion, which is undefined past an int's range.
                const double seconds = model_->mediaDuration();
                const double longest = static_cast<double>(im::ImMessageBody::kMaxVoiceDuration);
                const double shown = std::isfinite(seconds) ? std::clamp(seconds, 0.0, longest) : 0;
                // For example, 12.7 shows as 12'' because the conversion truncates; -3 and NaN
                // show as 0''; a value above the maximum shows the maximum.
                std::snprintf(text, sizeof text, "%d''", static_cast<int>(shown));
                l->setText(text);
            }
            break;
        }
        case kFile:
            if (auto icon = bubble.fileIconView()) icon->setImage(ui::Image::imageNamed(model_->fileIconName()));
            if (auto l = bubble.fileNameLabel()) l->setText(model_->fileName());
            // A missing size description shows as empty text.
            if (auto l = bubble.fileSizeLabel()) l->setText(model_->fileSizeDes().value_or(""));
            break;
        default: break;
    }
}

void ParleMessageCell::bubbleViewTapAction(ui::GestureRecognizer& recognizer) {
    // Only a completed tap counts; the began and cancelled states are ignored.
    if (recognizer.state() != ui::GestureRecognizerState::Ended) return;
    auto d = delegate();
    if (!d || !model_) return;
    if (hasCustomBubble(model_)) {
        d->messageCellSelected(model_);
        return;
    }
    const long kind = model_->bodyType();
    // Text bubbles (kind 1) send no selection. Image, video, location, voice and file bubbles do.
    if (kind >= kImage && kind <= kFile) d->messageCellSelected(model_);
}

void ParleMessageCell::avatarViewTapAction(ui::GestureRecognizer& recognizer) {
    (void)recognizer;
    // The model is passed as it is, possibly null.
    if (auto d = delegate()) d->avatarViewSelcted(model_);
}

void ParleMessageCell::statusAction() {
    // The row itself is passed as well, so the delegate can reach the spinner and the status
    // button.
    if (auto d = delegate()) d->statusButtonSelcted(model_, *this);
}

ui::Size ParleMessageCell::pictureSize(const IMessageModel& model) {
    const ui::Size s = model.thumbnailImageSize();
    const auto known = im::ImMessageBody::knownSize({s.width, s.height});
    return {known.width, known.height};
}

std::optional<std::string> ParleMessageCell::cellIdentifierWithModel(const IMessageModel& model) {
    static const char* const kinds[] = {"Text", "Image", "Video", "Location", "Voice", "File"};
    const long kind = model.bodyType();
    if (kind < kText || kind > kFile) return std::nullopt;
    // For example, a sent image gives ParleMessageCellSendImage. Kinds 0 and 7 were rejected
    // above, so the index stays within 0 to 5.
    return std::string("ParleMessageCell") + (model.isSender() ? "Send" : "Recv") + kinds[kind - 1];
}

double ParleMessageCell::cellHeightWithModel(IMessageModel& model) {
    // Any positive cached height is reused. Zero or less means the message has not been measured
    // yet.
    if (model.cellHeight() > 0) return model.cellHeight();
    // This seeds the proxy so that measuring works before any row exists.
    initialize();
    const auto& proxy = ui::Appearance::of<ParleMessageCell>();
    const double maxWidth = proxy.get<double>("bubbleMaxWidth").value_or(0);
    const auto left = proxy.get<ui::EdgeInsets>("leftBubbleMargin").value_or(ui::EdgeInsets{});
    const auto right = proxy.get<ui::EdgeInsets>("rightBubbleMargin").value_or(ui::EdgeInsets{});
    const auto margin = proxy.get<ui::EdgeInsets>("bubbleMargin").value_or(ui::EdgeInsets{});
    // Version 7.0 uses a fixed 200. The horizontal insets of both side margins are averaged: with
    // the defaults, (15 + 10 + 10 + 15) / 2 = 25, so text wraps at 175.
    const double width = (isSystemVersion7() ? 200 : maxWidth) - (left.left + left.right + right.left + right.right) / 2;
    const long lines = ui::StringDrawing::UsesLineFragmentOrigin;

    // With the defaults this starts at 8 + 10 + 8 = 26.
    double height = margin.top + kBubbleBottom + margin.bottom;
    switch (model.bodyType()) {
        case kText: {
            const auto font = proxy.get<ui::Font>("messageTextFont").value_or(ui::Font::systemFontOfSize(15));
            const auto text = ParleEmotionEscape::sharedInstance().attStringFromTextForChatting(model.text(), font);
            const double h = ui::TextMetrics::boundingRect(text, {width, 0}, lines | ui::StringDrawing::UsesFontLeading,
                                                           font).height();
            // Text shorter than 20 counts as 20, then 10 is added. An 18-high line adds 30, and
            // with the final 10 the row is 66 high.
            height += std::max(h, 20.0) + 10;
            break;
        }
        case kImage:
        case kVideo: {
            const ui::Size s = pictureSize(model);
            // A 240 x 160 thumbnail adds 160 * 120 / 240 = 80. Portrait, square or unknown sizes
            // add 120; the zero checks prevent dividing by zero.
            height += s.width > s.height && s.width != 0 && s.height != 0 ? s.height * kPictureHeight / s.width
                                                                          : kPictureHeight;
            break;
        }
        case kLocation: height += kLocationHeight; break;
        case kVoice: height += kVoiceHeight; break;
        case kFile: {
            const auto nameFont = proxy.get<ui::Font>("messageFileNameFont").value_or(ui::Font::systemFontOfSize(13));
            const auto sizeFont = proxy.get<ui::Font>("messageFileSizeFont").value_or(ui::Font::systemFontOfSize(11));
            const double name = ui::TextMetrics::boundingRect(model.fileName(), {width, 0}, lines, nameFont).height();
            const double bytes =
                ui::TextMetrics::boundingRect(model.fileSizeDes().value_or(""), {width, 0}, lines, sizeFont).height();
            // The name line adds at least 20 and the size line at least 15, so a file row adds at
            // least 35.
            height += std::max(name, 20.0) + std::max(bytes, 15.0);
            break;
        }
        default: break;
    }
    height += 10;
    // The height is cached in the model. Later appearance changes do not re-measure this message
    // unless its cached height is reset.
    model.setCellHeight(height);
    return height;
}

}  // namespace dravo
