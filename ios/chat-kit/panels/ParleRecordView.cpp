/*
 * Shows the voice-recording overlay: a dimmed rounded background, a level picture and a hint
 * label. The record button's touch events drive it. Touch down starts a repeating timer that reads
 * the recorder's voice meter and swaps the picture, dragging out and in switches the hint between
 * the two cancel texts, and releasing stops the timer. The picture names and both hint texts start
 * as appearance defaults registered by initialize and can be replaced through setters.
 */
#include "chat-kit/panels/ParleRecordView.h"

#include <algorithm>
#include <cstdio>

#include "chat-kit/bundle/ParleKitBundle.h"
#include "chat-kit/device/PKCDDeviceManager.h"
#include "foundation/Timer.h"
#include "ui/Appearance.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

namespace dravo {

namespace {

constexpr const char* kImagesProperty = "voiceMessageAnimationImages";
constexpr const char* kUpCancelProperty = "upCancelText";
constexpr const char* kLoosenCancelProperty = "loosenCancelText";
// Number of level pictures in the default list.
constexpr int kLevelImageCount = 20;

std::vector<std::string> registeredImageNames() {
    std::vector<std::string> names;
    for (int i = 1; i <= kLevelImageCount; ++i) {
        char name[64];
        // %03d pads the number to three digits, e.g. 7 gives VoiceSearchFeedback007.
        std::snprintf(name, sizeof name, "ParlekitResource.bundle/VoiceSearchFeedback%03d", i);
        names.emplace_back(name);
    }
    return names;
}

}  // namespace

// Registers each of the three defaults only when that key has no value yet, so values set earlier
// are kept.
void ParleRecordView::initialize() {
    auto& appearance = ui::Appearance::of<ParleRecordView>();
    if (!appearance.value(kImagesProperty))
        appearance.set(kImagesProperty, registeredImageNames(), &ParleRecordView::setVoiceMessageAnimationImages);
    if (!appearance.value(kUpCancelProperty))
        appearance.set(kUpCancelProperty, ParleKitBundle::localizedString("message.toolBar.record.upCancel"),
                       &ParleRecordView::setUpCancelText);
    if (!appearance.value(kLoosenCancelProperty))
        appearance.set(kLoosenCancelProperty, ParleKitBundle::localizedString("message.toolBar.record.loosenCancel"),
                       &ParleRecordView::setLoosenCancelText);
}

// build runs once construction is done and lays out from the bounds the frame gave.
std::shared_ptr<ParleRecordView> ParleRecordView::initWithFrame(const ui::Rect& frame) {
    auto view = std::make_shared<ParleRecordView>(frame);
    view->build();
    return view;
}

ParleRecordView::ParleRecordView(const ui::Rect& frame) : ui::View(frame) { initialize(); }

// Invalidates a running timer when the view goes away.
ParleRecordView::~ParleRecordView() { stopTimer(); }

void ParleRecordView::build() {
    // For a 140 by 140 view, the picture gets 10, 0, 120, 110 and the label 5, 110, 130, 25.
    const double w = bounds().size.width, h = bounds().size.height;

    backgroundView_ = std::make_shared<ui::View>(bounds());
    backgroundView_->setBackgroundColor(ui::Color::grayColor());
    backgroundView_->layer().setCornerRadius(5);
    backgroundView_->layer().setMasksToBounds(true);
    backgroundView_->setAlpha(0.6);
    addSubview(backgroundView_);

    // Leaves the bottom 30 points for the hint label.
    imageView_ = std::make_shared<ui::ImageView>(ui::Rect(10, 0, w - 20, h - 30));
    imageView_->setContentMode(ui::ContentMode::ScaleAspectFit);
    // Shows the lowest level until polling starts.
    showImage("ParlekitResource.bundle/VoiceSearchFeedback001");
    addSubview(imageView_);

    textLabel_ = std::make_shared<ui::Label>(ui::Rect(5, h - 30, w - 10, 25));
    textLabel_->setTextAlignment(ui::TextAlignment::Center);
    textLabel_->setBackgroundColor(ui::Color::clearColor());
    textLabel_->setText(ParleKitBundle::localizedString("message.toolBar.record.upCancel"));
    textLabel_->setFont(ui::Font::systemFontOfSize(13));
    textLabel_->setTextColor(ui::Color::whiteColor());
    textLabel_->layer().setCornerRadius(5);
    textLabel_->layer().setMasksToBounds(true);
    addSubview(textLabel_);
}

void ParleRecordView::setVoiceMessageAnimationImages(std::vector<std::string> names) {
    voiceMessageAnimationImages_ = std::move(names);
}

// The label is null until build runs, so this only stores the text before then.
void ParleRecordView::setUpCancelText(std::string text) {
    upCancelText_ = std::move(text);
    if (textLabel_) textLabel_->setText(upCancelText_);
}

// Only stored; the label shows it on the next drag outside.
void ParleRecordView::setLoosenCancelText(std::string text) { loosenCancelText_ = std::move(text); }

// Touch down always resets the hint, even after a previous drag outside left it red.
void ParleRecordView::recordButtonTouchDown() {
    textLabel_->setText(upCancelText_);
    textLabel_->setBackgroundColor(ui::Color::clearColor());
    // One timer at a time, and it never outlives the view's interest in it.
    stopTimer();
    // The block holds only a weak reference, so the timer does not keep the view alive and a tick
    // after the view is gone does nothing.
    timer_ = fnd::Timer::scheduledTimer(kLevelInterval, true, [weak = weakSelf<ParleRecordView>()](fnd::Timer&) {
        if (auto self = weak.lock()) self->setVoiceImage();
    });
}

// Both ways of releasing end polling; the last level picture stays shown.
void ParleRecordView::recordButtonTouchUpInside() { stopTimer(); }

void ParleRecordView::recordButtonTouchUpOutside() { stopTimer(); }

void ParleRecordView::recordButtonDragInside() {
    textLabel_->setText(upCancelText_);
    textLabel_->setBackgroundColor(ui::Color::clearColor());
}

// Red behind the loosen text until a drag back inside or the next touch down clears it.
void ParleRecordView::recordButtonDragOutside() {
    textLabel_->setText(loosenCancelText_);
    textLabel_->setBackgroundColor(ui::Color::redColor());
}

void ParleRecordView::setVoiceImage() {
    const auto count = static_cast<long>(voiceMessageAnimationImages_.size());
    // An emptied list has no image to show; the one shown stays.
    if (count == 0) return;
    // Read on every timer tick, so the picture follows the current level.
    const double level = PKCDDeviceManager::sharedInstance().pkPeekRecorderVoiceMeter();
    // The level scales to a list position, e.g. 0.42 with 20 names gives 8, the ninth picture.
    const auto index = static_cast<long>(level * static_cast<double>(count));
    // Positions below 0 take the first name and positions at or past the end take the last, e.g. a
    // level of 1.0 gives 20, shown as position 19.
    showImage(voiceMessageAnimationImages_[static_cast<std::size_t>(index < count ? std::max(index, 0L) : count - 1)]);
}

// True only while a timer exists and is still valid.
bool ParleRecordView::isPolling() const { return timer_ && timer_->isValid(); }

// Records the name shown, then loads the picture through the named-image lookup.
void ParleRecordView::showImage(const std::string& name) {
    shownImageName_ = name;
    imageView_->setImage(ui::Image::imageNamed(name));
}

// Invalidates and then drops the timer, so isPolling is false afterwards and a second call does
// nothing.
void ParleRecordView::stopTimer() {
    if (timer_) timer_->invalidate();
    timer_.reset();
}

}  // namespace dravo
