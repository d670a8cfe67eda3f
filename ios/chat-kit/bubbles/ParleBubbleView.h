#pragma once
// The speech bubble of a message row: for one side (own or received) and one
// inner margin, it arranges the views of one message kind inside its
// background picture. The row fills the views, limits the bubble's width and
// sets the picture; the bubble only places them. Each kind is set up once;
// afterwards only that kind's margin update is called.
#include <memory>
#include <vector>

#include "ui/Geometry.h"
#include "ui/View.h"

namespace ui {
class ImageView;
class Label;
class LayoutConstraint;
}  // namespace ui

namespace dravo {

class ParleBubbleView : public ui::View {
public:
    UI_CLASS("ParleBubbleView", ui::View)

    // initWithMargin:isSender:
    ParleBubbleView(ui::EdgeInsets margin, bool isSender);

    bool isSender() const { return isSender_; }
    ui::EdgeInsets margin() const { return margin_; }
    // The constraints that depend on the margin, rebuilt on every margin change.
    const std::vector<std::shared_ptr<ui::LayoutConstraint>>& marginConstraints() const { return marginConstraints_; }

    // The bubble picture, filling the bubble; made on first use.
    std::shared_ptr<ui::ImageView> backgroundImageView();

    void setupTextBubbleView();
    void setupImageBubbleView();
    void setupVideoBubbleView();
    void setupLocationBubbleView();
    void setupVoiceBubbleView();
    void setupFileBubbleView();
    // The animated picture of a big emotion, without the bubble picture.
    void setupGifBubbleView();

    // Each does nothing when the margin is unchanged on all four sides.
    void updateTextMargin(ui::EdgeInsets margin);
    void updateImageMargin(ui::EdgeInsets margin);
    void updateVideoMargin(ui::EdgeInsets margin);
    void updateLocationMargin(ui::EdgeInsets margin);
    void updateVoiceMargin(ui::EdgeInsets margin);
    void updateFileMargin(ui::EdgeInsets margin);
    void updateGifMargin(ui::EdgeInsets margin);

    std::shared_ptr<ui::Label> textLabel() const { return textLabel_; }
    std::shared_ptr<ui::ImageView> imageView() const { return imageView_; }
    std::shared_ptr<ui::ImageView> locationImageView() const { return locationImageView_; }
    std::shared_ptr<ui::Label> locationLabel() const { return locationLabel_; }
    std::shared_ptr<ui::ImageView> voiceImageView() const { return voiceImageView_; }
    std::shared_ptr<ui::Label> voiceDurationLabel() const { return voiceDurationLabel_; }
    // The unplayed dot of a received voice message.
    std::shared_ptr<ui::ImageView> isReadView() const { return isReadView_; }
    std::shared_ptr<ui::ImageView> videoImageView() const { return videoImageView_; }
    std::shared_ptr<ui::ImageView> videoTagView() const { return videoTagView_; }
    std::shared_ptr<ui::ImageView> fileIconView() const { return fileIconView_; }
    std::shared_ptr<ui::Label> fileNameLabel() const { return fileNameLabel_; }
    std::shared_ptr<ui::Label> fileSizeLabel() const { return fileSizeLabel_; }

private:
    enum class Kind { None, Text, Image, Video, Location, Voice, File, Gif };
    // Replaces the margin constraints with those of the kind for `margin`.
    void updateMargin(Kind kind, ui::EdgeInsets margin);
    void buildMarginConstraints();
    // The margin constraints that keep `view` inset by the margin in `outer`.
    void inset(const std::shared_ptr<ui::View>& view, const std::shared_ptr<ui::View>& outer);

    bool isSender_;
    ui::EdgeInsets margin_;
    Kind kind_ = Kind::None;
    std::vector<std::shared_ptr<ui::LayoutConstraint>> marginConstraints_;
    std::shared_ptr<ui::ImageView> backgroundImageView_;
    std::shared_ptr<ui::Label> textLabel_, locationLabel_, voiceDurationLabel_, fileNameLabel_, fileSizeLabel_;
    std::shared_ptr<ui::ImageView> imageView_, locationImageView_, voiceImageView_, isReadView_, videoImageView_,
        videoTagView_, fileIconView_;
};

}  // namespace dravo
