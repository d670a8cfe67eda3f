#pragma once
// The hold-to-talk overlay: a translucent grey square with a level image and a
// hint line. While a touch on the record button lasts it polls the voice
// input level 20 times a second and shows the matching level image.
#include <memory>
#include <string>
#include <vector>

#include "ui/View.h"

namespace fnd {
class Timer;
}
namespace ui {
class ImageView;
class Label;
}  // namespace ui

namespace dravo {

class ParleRecordView : public ui::View {
public:
    UI_CLASS("ParleRecordView", ui::View)

    static constexpr double kLevelInterval = 0.05;

    // Registers the appearance defaults that are not registered yet.
    static void initialize();

    static std::shared_ptr<ParleRecordView> initWithFrame(const ui::Rect& frame);
    explicit ParleRecordView(const ui::Rect& frame);
    ~ParleRecordView() override;

    // Level image names, lowest level first.
    const std::vector<std::string>& voiceMessageAnimationImages() const { return voiceMessageAnimationImages_; }
    void setVoiceMessageAnimationImages(std::vector<std::string> names);
    const std::string& upCancelText() const { return upCancelText_; }
    void setUpCancelText(std::string text);
    const std::string& loosenCancelText() const { return loosenCancelText_; }
    void setLoosenCancelText(std::string text);

    void recordButtonTouchDown();
    void recordButtonTouchUpInside();
    void recordButtonTouchUpOutside();
    void recordButtonDragInside();
    void recordButtonDragOutside();
    // One tick of the level timer.
    void setVoiceImage();

    std::shared_ptr<ui::ImageView> levelImageView() const { return imageView_; }
    std::shared_ptr<ui::Label> hintLabel() const { return textLabel_; }
    // The name of the level image shown last.
    const std::string& shownImageName() const { return shownImageName_; }
    bool isPolling() const;

private:
    void build();
    void showImage(const std::string& name);
    void stopTimer();

    std::vector<std::string> voiceMessageAnimationImages_;
    std::string upCancelText_, loosenCancelText_;
    std::shared_ptr<ui::View> backgroundView_;
    std::shared_ptr<ui::ImageView> imageView_;
    std::shared_ptr<ui::Label> textLabel_;
    std::shared_ptr<fnd::Timer> timer_;
    std::string shownImageName_;
};

}  // namespace dravo
