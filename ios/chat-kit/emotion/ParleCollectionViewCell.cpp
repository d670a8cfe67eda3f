/*
 * One key of the face panel's grid, built as a full-cell button whose look depends on the emotion
 * set into it. The constructor only creates and sizes the button; attachButton adds it as a
 * subview once the cell has shared ownership, which first happens on moving to a superview or on
 * setEmotion. setEmotion resets the button, dresses it for the delete key, a titled picture, a
 * still picture or an emoji, and wires the tap to sendEmotion, which reports the emotion to the
 * weakly held delegate.
 */
#include "chat-kit/emotion/ParleCollectionViewCell.h"

#include "chat-kit/emotion/ParleEmotion.h"
#include "chat-kit/emotion/UIButtonImageWithLable.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

namespace dravo {

ParleCollectionViewCell::ParleCollectionViewCell() : ParleCollectionViewCell(ui::Rect()) {}

ParleCollectionViewCell::ParleCollectionViewCell(const ui::Rect& frame) : ui::CollectionViewCell(frame) {
    imageButton_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
    imageButton_->setFrame(bounds());
}

void ParleCollectionViewCell::attachButton() {
    // The superview check keeps the button from being added twice; while no shared_ptr owns the
    // cell, sharedSelf is empty and the call waits for a later attempt.
    if (imageButton_->superview().get() != this && sharedSelf<ui::View>()) addSubview(imageButton_);
}

void ParleCollectionViewCell::didMoveToSuperview() {
    ui::CollectionViewCell::didMoveToSuperview();
    attachButton();
}

void ParleCollectionViewCell::setFrame(const ui::Rect& frame) {
    ui::CollectionViewCell::setFrame(frame);
    // Keeps the button covering the whole cell whenever the frame changes.
    if (imageButton_) imageButton_->setFrame(bounds());
}

void ParleCollectionViewCell::setEmotion(std::shared_ptr<ParleEmotion> emotion) {
    emotion_ = std::move(emotion);
    attachButton();
    auto& button = *imageButton_;
    // A reused cell may have shown another kind of key: start from a bare button.
    button.setTitle(std::nullopt, ui::ControlState::Normal);
    button.setImage(nullptr, ui::ControlState::Normal);
    button.setImage(nullptr, ui::ControlState::Highlighted);
    button.setImageEdgeInsets({});
    button.setTitleEdgeInsets({});

    if (!emotion_) {
        button.setImage(ui::Image::imageNamed("ParlekitResource.bundle/faceDelete"), ui::ControlState::Normal);
        button.setImage(ui::Image::imageNamed("ParlekitResource.bundle/faceDelete_select"),
                        ui::ControlState::Highlighted);
    } else if (emotion_->emotionType == ParleEmotionStyle::Gif) {
        // The titled-picture helper is used only for animated emotions, showing the thumbnail with
        // emotionTitle.
        UIButtonImageWithLable::setImage(button, ui::Image::imageNamed(emotion_->emotionThumbnail),
                                         emotion_->emotionTitle, ui::ControlState::Normal);
    } else if (emotion_->emotionType == ParleEmotionStyle::Png) {
        button.imageView()->setContentMode(ui::ContentMode::ScaleAspectFit);
        button.setImage(ui::Image::imageNamed(emotion_->emotionThumbnail), ui::ControlState::Normal);
    } else {
        button.titleLabel()->setFont(ui::Font::fontWithName(kEmojiFontName, kEmojiFontSize));
        button.setTitle(emotion_->emotionThumbnail, ui::ControlState::Normal);
    }
    // Removing this cell's earlier target first means a reused cell calls sendEmotion once per
    // tap, not once per setEmotion.
    button.removeTarget(this, ui::ControlEvents::TouchUpInside);
    button.addTarget(sharedSelf<ParleCollectionViewCell>(), &ParleCollectionViewCell::sendEmotion,
                     ui::ControlEvents::TouchUpInside);
}

void ParleCollectionViewCell::sendEmotion() {
    // A tap after the delegate is gone does nothing; the delete key reports a null emotion.
    if (auto d = delegate_.lock()) d->didSendEmotion(emotion_);
}

}  // namespace dravo
