/*
 * Shows a still image or, while animating, the animation frame picked from the time elapsed since
 * startAnimating. The highlighted image applies only when not animating. A generation counter ties
 * each scheduled automatic stop to the start that made it, so restarting or stopping voids older
 * timers without tracking them.
 */
#include "ui/ImageView.h"

#include <cmath>

#include "foundation/Dispatch.h"

namespace ui {

ImageView::ImageView() { setUserInteractionEnabled(false); setOpaque(false); }
ImageView::ImageView(const Rect& frame) : View(frame) { setUserInteractionEnabled(false); setOpaque(false); }
ImageView::ImageView(std::shared_ptr<Image> image)
    : View(Rect(Point{}, image ? image->size() : Size{})), image_(std::move(image)) {
    setUserInteractionEnabled(false);
    setOpaque(false);
}
ImageView::~ImageView() = default;

void ImageView::setAnimationImages(std::vector<std::shared_ptr<Image>> images) {
    animationImages_ = std::move(images);
    if (animationImages_.empty()) stopAnimating();
}

double ImageView::cycleDuration() const {
    return animationDuration_ > 0 ? animationDuration_ : static_cast<double>(animationImages_.size()) / 30.0;
}

void ImageView::startAnimating() {
    if (animationImages_.empty()) return;
    animating_ = true;
    animationStart_ = fnd::Clock::now();
    // Stopping also bumps the generation, so a timer left from an earlier start sees a different
    // value and does nothing. The weak pointer lets the view be freed before the timer fires.
    const unsigned long gen = ++generation_;
    if (animationRepeatCount_ > 0) {
        std::weak_ptr<ImageView> weak = sharedSelf<ImageView>();
        // With a 0.5 s duration and a repeat count of 3, the stop runs 1.5 s after the start.
        fnd::dispatch::mainQueue().after(cycleDuration() * static_cast<double>(animationRepeatCount_), [weak, gen] {
            auto self = weak.lock();
            if (self && self->generation_ == gen) self->stopAnimating();
        });
    }
}

void ImageView::stopAnimating() {
    animating_ = false;
    ++generation_;
}

std::shared_ptr<Image> ImageView::displayedImage() const {
    if (!animating_ || animationImages_.empty()) return highlighted_ && highlightedImage_ ? highlightedImage_ : image_;
    const double cycle = cycleDuration();
    if (cycle <= 0) return animationImages_.front();
    const double t = std::fmod(std::max(0.0, fnd::Clock::now() - animationStart_), cycle);
    // With four images and no duration, the cycle is 4/30 s. At 0.05 s in, 0.05 / 0.1333 × 4 = 1.5
    // picks image 1. The clamp below catches rounding that reaches the count.
    auto index = static_cast<std::size_t>(t / cycle * static_cast<double>(animationImages_.size()));
    if (index >= animationImages_.size()) index = animationImages_.size() - 1;
    return animationImages_[index];
}

Size ImageView::sizeThatFits(Size) const { return image_ ? image_->size() : Size{}; }

Size ImageView::intrinsicContentSize() const { return image_ ? image_->size() : Size{-1, -1}; }

}  // namespace ui
