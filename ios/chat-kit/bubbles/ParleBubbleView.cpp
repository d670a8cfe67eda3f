/*
 * Places the subviews of one chat bubble with layout constraints. A setup call records the message
 * kind, creates that kind's views inside the lazily made background picture (or inside the bubble
 * itself for a gif), adds the constraints that never change and then calls buildMarginConstraints.
 * That method switches on the recorded kind and keeps every margin-dependent constraint in
 * marginConstraints_, so a later margin update can remove exactly those and build them again. The
 * sender flag, fixed at construction, mirrors the voice layout and decides whether the unplayed
 * dot is shown.
 */
#include "chat-kit/bubbles/ParleBubbleView.h"

#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"

namespace dravo {

namespace {

using A = ui::LayoutAttribute;
using Constraint = std::shared_ptr<ui::LayoutConstraint>;

constexpr double kVoiceGap = 10;      // between the duration and the speaker
constexpr double kDotSize = 10;       // the unplayed dot, centred on the bubble's right edge
constexpr double kFileGap = 10;       // between the file icon and its texts
constexpr double kGifMaxWidth = 100;  // big emotions stay small

// Equal relation and multiplier 1 unless given; the constant is added after the multiplier, so a
// negative constant pulls a right or bottom edge inward.
Constraint bubbleConstraint(const std::shared_ptr<ui::View>& a, A aa, const std::shared_ptr<ui::View>& b, A ba, double constant,
                double multiplier = 1, ui::LayoutRelation relation = ui::LayoutRelation::Equal) {
    return ui::LayoutConstraint::constraintWithItem(a, aa, relation, b, ba, multiplier, constant);
}

// A subview laid out by constraints, with a clear background.
template <class V> std::shared_ptr<V> constrainedSubview(const std::shared_ptr<ui::View>& parent) {
    auto v = std::make_shared<V>();
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    v->setBackgroundColor(ui::Color::clearColor());
    parent->addSubview(v);
    return v;
}

}  // namespace

// No subviews are made here; kind_ stays None and the margin is only stored until a setup call.
ParleBubbleView::ParleBubbleView(ui::EdgeInsets margin, bool isSender) : isSender_(isSender), margin_(margin) {}

std::shared_ptr<ui::ImageView> ParleBubbleView::backgroundImageView() {
    if (!backgroundImageView_) {
        auto self = sharedSelf<ui::View>();
        // Made on first call and kept, so every setup and margin build that asks for it gets the
        // same view.
        backgroundImageView_ = constrainedSubview<ui::ImageView>(self);
        const auto& b = backgroundImageView_;
        // These edge pins ignore the margin, so they are added once here and never go into
        // marginConstraints_ or get removed by an update.
        addConstraints({bubbleConstraint(b, A::Top, self, A::Top, 0), bubbleConstraint(b, A::Bottom, self, A::Bottom, 0),
                        bubbleConstraint(b, A::Left, self, A::Left, 0), bubbleConstraint(b, A::Right, self, A::Right, 0),
                        bubbleConstraint(b, A::CenterY, self, A::CenterY, 0)});
    }
    return backgroundImageView_;
}

// Bottom and right use negated margins because those edges are measured inward from the outer
// view's far edge: a right margin of 12 gives view.right = outer.right - 12.
void ParleBubbleView::inset(const std::shared_ptr<ui::View>& view, const std::shared_ptr<ui::View>& outer) {
    marginConstraints_.push_back(bubbleConstraint(view, A::Top, outer, A::Top, margin_.top));
    marginConstraints_.push_back(bubbleConstraint(view, A::Bottom, outer, A::Bottom, -margin_.bottom));
    marginConstraints_.push_back(bubbleConstraint(view, A::Left, outer, A::Left, margin_.left));
    marginConstraints_.push_back(bubbleConstraint(view, A::Right, outer, A::Right, -margin_.right));
}

// Only appends, so the list must be empty on entry: a setup call runs once on a new bubble, and
// updateMargin clears the list first. The kind's views must already exist, which is why every
// setup assigns them before calling this.
void ParleBubbleView::buildMarginConstraints() {
    auto b = backgroundImageView();
    const ui::EdgeInsets m = margin_;
    switch (kind_) {
        case Kind::Text: inset(textLabel_, b); break;
        case Kind::Image: inset(imageView_, b); break;
        case Kind::Video: inset(videoImageView_, b); break;
        case Kind::Location: inset(locationImageView_, b); break;
        // The gif's picture is inset in the bubble itself, because its background picture is
        // hidden.
        case Kind::Gif: inset(imageView_, sharedSelf<ui::View>()); break;
        case Kind::Voice: {
            auto& out = marginConstraints_;
            // The speaker and the duration share the same top and bottom margins, so both get the
            // full inner height.
            for (const auto& v : {std::static_pointer_cast<ui::View>(voiceImageView_),
                                  std::static_pointer_cast<ui::View>(voiceDurationLabel_)}) {
                out.push_back(bubbleConstraint(v, A::Top, b, A::Top, m.top));
                out.push_back(bubbleConstraint(v, A::Bottom, b, A::Bottom, -m.bottom));
            }
            // A sender's bubble is mirrored: the speaker sits at the right margin with the
            // duration 10 points to its left.
            if (isSender_) {
                out.push_back(bubbleConstraint(voiceImageView_, A::Right, b, A::Right, -m.right));
                out.push_back(bubbleConstraint(voiceDurationLabel_, A::Right, voiceImageView_, A::Left, -kVoiceGap));
                out.push_back(bubbleConstraint(voiceDurationLabel_, A::Left, b, A::Left, m.left));
            } else {
                out.push_back(bubbleConstraint(voiceImageView_, A::Left, b, A::Left, m.left));
                out.push_back(bubbleConstraint(voiceDurationLabel_, A::Left, voiceImageView_, A::Right, kVoiceGap));
                out.push_back(bubbleConstraint(voiceDurationLabel_, A::Right, b, A::Right, -m.right));
                // With kDotSize 10 the dot spans from 5 left to 5 right of the bubble's right edge
                // and from its top down 10 points: a 10×10 square centred on that edge.
                out.push_back(bubbleConstraint(isReadView_, A::Right, b, A::Right, kDotSize / 2));
                out.push_back(bubbleConstraint(isReadView_, A::Left, b, A::Right, -kDotSize / 2));
                out.push_back(bubbleConstraint(isReadView_, A::Top, b, A::Top, 0));
                out.push_back(bubbleConstraint(isReadView_, A::Bottom, b, A::Top, kDotSize));
            }
            break;
        }
        // Only the edges touching the bubble depend on the margin; the icon's square shape and the
        // labels' placement next to it are added once in setupFileBubbleView.
        case Kind::File:
            marginConstraints_.push_back(bubbleConstraint(fileIconView_, A::Top, b, A::Top, m.top));
            marginConstraints_.push_back(bubbleConstraint(fileIconView_, A::Bottom, b, A::Bottom, -m.bottom));
            marginConstraints_.push_back(bubbleConstraint(fileIconView_, A::Left, b, A::Left, m.left));
            marginConstraints_.push_back(bubbleConstraint(fileNameLabel_, A::Top, b, A::Top, m.top));
            marginConstraints_.push_back(bubbleConstraint(fileNameLabel_, A::Right, b, A::Right, -m.right));
            marginConstraints_.push_back(bubbleConstraint(fileSizeLabel_, A::Bottom, b, A::Bottom, -m.bottom));
            break;
        // A bubble with no kind set up gets no margin constraints, so addConstraints receives an
        // empty list.
        case Kind::None: break;
    }
    addConstraints(marginConstraints_);
}

void ParleBubbleView::setupTextBubbleView() {
    // The kind is set before the views are made because buildMarginConstraints, called last,
    // switches on it.
    kind_ = Kind::Text;
    textLabel_ = constrainedSubview<ui::Label>(backgroundImageView());
    textLabel_->setNumberOfLines(0);
    buildMarginConstraints();
}

void ParleBubbleView::setupImageBubbleView() {
    kind_ = Kind::Image;
    imageView_ = constrainedSubview<ui::ImageView>(backgroundImageView());
    buildMarginConstraints();
}

void ParleBubbleView::setupVideoBubbleView() {
    kind_ = Kind::Video;
    videoImageView_ = constrainedSubview<ui::ImageView>(backgroundImageView());
    // The tag is a subview of the video picture, so it moves with it and stays outside the margin
    // constraints.
    videoTagView_ = constrainedSubview<ui::ImageView>(videoImageView_);
    const auto& tag = videoTagView_;
    // The tag is square and centred, half the picture's width: a 200-point-wide video picture
    // gives a 100×100 tag.
    addConstraints({bubbleConstraint(tag, A::CenterX, videoImageView_, A::CenterX, 0),
                    bubbleConstraint(tag, A::CenterY, videoImageView_, A::CenterY, 0),
                    bubbleConstraint(tag, A::Width, videoImageView_, A::Width, 0, 0.5), bubbleConstraint(tag, A::Height, tag, A::Width, 0)});
    buildMarginConstraints();
}

void ParleBubbleView::setupLocationBubbleView() {
    kind_ = Kind::Location;
    locationImageView_ = constrainedSubview<ui::ImageView>(backgroundImageView());
    // Clipping keeps the label overlaid on the map inside the map's bounds.
    locationImageView_->setClipsToBounds(true);
    locationLabel_ = constrainedSubview<ui::Label>(locationImageView_);
    locationLabel_->setNumberOfLines(2);
    locationLabel_->setBackgroundColor(ui::Color::colorWithWhite(0.3, 0.8));
    const auto& map = locationImageView_;
    const auto& label = locationLabel_;
    // The label covers the map's full width and its bottom 30%: a 150-point-high map gives a
    // 45-point label.
    addConstraints({bubbleConstraint(label, A::Bottom, map, A::Bottom, 0), bubbleConstraint(label, A::Left, map, A::Left, 0),
                    bubbleConstraint(label, A::Right, map, A::Right, 0), bubbleConstraint(label, A::Height, map, A::Height, 0, 0.3)});
    buildMarginConstraints();
}

void ParleBubbleView::setupVoiceBubbleView() {
    kind_ = Kind::Voice;
    auto b = backgroundImageView();
    voiceImageView_ = constrainedSubview<ui::ImageView>(b);
    // One second per cycle through the speaker's animation images.
    voiceImageView_->setAnimationDuration(1);
    voiceDurationLabel_ = constrainedSubview<ui::Label>(b);
    // The dot is made for both sides but hidden for a sender; only a received bubble gives it
    // constraints, in buildMarginConstraints.
    isReadView_ = constrainedSubview<ui::ImageView>(b);
    isReadView_->setBackgroundColor(ui::Color::redColor());
    // A radius of half the 10-point size turns the square dot into a circle.
    isReadView_->layer().setCornerRadius(kDotSize / 2);
    isReadView_->setClipsToBounds(true);
    isReadView_->setHidden(isSender_);
    buildMarginConstraints();
}

void ParleBubbleView::setupFileBubbleView() {
    kind_ = Kind::File;
    auto b = backgroundImageView();
    fileIconView_ = constrainedSubview<ui::ImageView>(b);
    fileIconView_->setContentMode(ui::ContentMode::ScaleAspectFit);
    fileNameLabel_ = constrainedSubview<ui::Label>(b);
    fileSizeLabel_ = constrainedSubview<ui::Label>(b);
    // The icon is as tall as it is wide; the name starts 10 points right of it, and the size label
    // spans the name's width directly under it.
    addConstraints({bubbleConstraint(fileIconView_, A::Height, fileIconView_, A::Width, 0),
                    bubbleConstraint(fileNameLabel_, A::Left, fileIconView_, A::Right, kFileGap),
                    bubbleConstraint(fileSizeLabel_, A::Left, fileNameLabel_, A::Left, 0),
                    bubbleConstraint(fileSizeLabel_, A::Right, fileNameLabel_, A::Right, 0),
                    bubbleConstraint(fileSizeLabel_, A::Top, fileNameLabel_, A::Bottom, 0)});
    buildMarginConstraints();
}

void ParleBubbleView::setupGifBubbleView() {
    kind_ = Kind::Gif;
    // The background picture is still made and pinned, only hidden, so backgroundImageView() keeps
    // returning a view for this kind.
    backgroundImageView()->setHidden(true);
    imageView_ = constrainedSubview<ui::ImageView>(sharedSelf<ui::View>());
    // A width cap with no second item: the gif bubble may be narrower than 100 points but never
    // wider.
    addConstraint(bubbleConstraint(sharedSelf<ui::View>(), A::Width, nullptr, A::NotAnAttribute, kGifMaxWidth, 1,
                       ui::LayoutRelation::LessThanOrEqual));
    buildMarginConstraints();
}

void ParleBubbleView::updateMargin(Kind kind, ui::EdgeInsets margin) {
    // Another kind's update has no views here to place.
    if (kind != kind_ || margin == margin_) return;
    margin_ = margin;
    // The old constraints must come off the view before the list is cleared; otherwise they would
    // stay active and conflict with the rebuilt ones.
    removeConstraints(marginConstraints_);
    marginConstraints_.clear();
    buildMarginConstraints();
}

// Each wrapper names its kind, so calling one for a kind this bubble was not set up as does
// nothing.
void ParleBubbleView::updateTextMargin(ui::EdgeInsets margin) { updateMargin(Kind::Text, margin); }
void ParleBubbleView::updateImageMargin(ui::EdgeInsets margin) { updateMargin(Kind::Image, margin); }
void ParleBubbleView::updateVideoMargin(ui::EdgeInsets margin) { updateMargin(Kind::Video, margin); }
void ParleBubbleView::updateLocationMargin(ui::EdgeInsets margin) { updateMargin(Kind::Location, margin); }
void ParleBubbleView::updateVoiceMargin(ui::EdgeInsets margin) { updateMargin(Kind::Voice, margin); }
void ParleBubbleView::updateFileMargin(ui::EdgeInsets margin) { updateMargin(Kind::File, margin); }
void ParleBubbleView::updateGifMargin(ui::EdgeInsets margin) { updateMargin(Kind::Gif, margin); }

}  // namespace dravo
