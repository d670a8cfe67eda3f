#pragma once
// Image views (UIImageView): an image, and a frame animation through a list of
// images that runs on the run loop's clock.
#include <memory>
#include <vector>

#include "ui/Image.h"
#include "ui/View.h"

namespace ui {

class ImageView : public View {
public:
    UI_CLASS("UIImageView", View)

    ImageView();
    explicit ImageView(const Rect& frame);
    // Sized to the image.
    explicit ImageView(std::shared_ptr<Image> image);
    ~ImageView() override;

    std::shared_ptr<Image> image() const { return image_; }
    void setImage(std::shared_ptr<Image> image) { image_ = std::move(image); setNeedsDisplay(); }
    std::shared_ptr<Image> highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(std::shared_ptr<Image> image) { highlightedImage_ = std::move(image); }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool h) { highlighted_ = h; }

    const std::vector<std::shared_ptr<Image>>& animationImages() const { return animationImages_; }
    void setAnimationImages(std::vector<std::shared_ptr<Image>> images);
    // 0 means one thirtieth of a second per image.
    double animationDuration() const { return animationDuration_; }
    void setAnimationDuration(double d) { animationDuration_ = d; }
    // 0 repeats until stopped.
    long animationRepeatCount() const { return animationRepeatCount_; }
    void setAnimationRepeatCount(long n) { animationRepeatCount_ = n; }
    // Starts cycling through the animation images (nothing without images);
    // with a repeat count, the animation stops by itself when its cycles end.
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }
    // The image shown now: the animation frame for the clock while animating, else the image.
    std::shared_ptr<Image> displayedImage() const;

    Size sizeThatFits(Size size) const override;
    Size intrinsicContentSize() const override;

private:
    double cycleDuration() const;

    std::shared_ptr<Image> image_, highlightedImage_;
    bool highlighted_ = false;
    std::vector<std::shared_ptr<Image>> animationImages_;
    double animationDuration_ = 0;
    long animationRepeatCount_ = 0;
    bool animating_ = false;
    double animationStart_ = 0;
    unsigned long generation_ = 0;
};

}  // namespace ui
