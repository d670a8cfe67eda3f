#pragma once
// The more panel under the input toolbar: photo, location and camera for every
// chat, audio and video call in one-to-one chats, and buttons added at run
// time. Buttons sit in numbered slots (tag 1000 + slot), two rows of four per
// page, pages side by side in a paging scroll view with a page control.
#include <memory>
#include <optional>
#include <string>

#include "chat-kit/panels/ChatToolbarKind.h"
#include "ui/ScrollView.h"
#include "ui/View.h"

namespace ui {
class Button;
class Control;
class Image;
class PageControl;
}  // namespace ui

namespace dravo {

class ParleChatBarMoreView;

class ParleChatBarMoreViewDelegate {
public:
    virtual ~ParleChatBarMoreViewDelegate() = default;
    virtual void moreViewTakePicAction(ParleChatBarMoreView&) {}
    virtual void moreViewPhotoAction(ParleChatBarMoreView&) {}
    virtual void moreViewLocationAction(ParleChatBarMoreView&) {}
    virtual void moreViewAudioCallAction(ParleChatBarMoreView&) {}
    virtual void moreViewVideoCallAction(ParleChatBarMoreView&) {}
    // A button added at run time was tapped; its slot.
    virtual void didItemInMoreViewAtIndex(ParleChatBarMoreView&, long index) { (void)index; }
};

class ParleChatBarMoreView : public ui::View, public ui::ScrollViewDelegate {
public:
    UI_CLASS("ParleChatBarMoreView", ui::View)

    static constexpr long kFirstSlotTag = 1000;
    static constexpr double kButtonSize = 50;
    static constexpr double kOneRowHeight = 80;
    static constexpr double kTwoRowsHeight = 150;

    // Registers the appearance default (white) unless one is registered.
    static void initialize();

    static std::shared_ptr<ParleChatBarMoreView> initWithFrame(const ui::Rect& frame, ChatToolbarKind type);
    ParleChatBarMoreView(const ui::Rect& frame, ChatToolbarKind type);

    void insertItemWithImage(std::shared_ptr<ui::Image> image, std::shared_ptr<ui::Image> highlightedImage,
                             const std::string& title);
    void updateItemWithImage(std::shared_ptr<ui::Image> image, std::shared_ptr<ui::Image> highlightedImage,
                             const std::string& title, long index);
    void removeItematIndex(long index);

    std::optional<ui::Color> moreViewBackgroundColor() const { return moreViewBackgroundColor_; }
    void setMoreViewBackgroundColor(std::optional<ui::Color> color);

    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;

    void takePicAction();
    void photoAction();
    void locationAction();
    void takeAudioCallAction();
    void takeVideoCallAction();
    void moreAction(ui::Control& sender);

    ChatToolbarKind type() const { return type_; }
    long maxIndex() const { return maxIndex_; }
    std::shared_ptr<ParleChatBarMoreViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ParleChatBarMoreViewDelegate> d) { delegate_ = std::move(d); }

    std::shared_ptr<ui::ScrollView> scrollview() const { return scrollview_; }
    std::shared_ptr<ui::PageControl> pageControl() const { return pageControl_; }
    std::shared_ptr<ui::Button> photoButton() const { return photoButton_; }
    std::shared_ptr<ui::Button> locationButton() const { return locationButton_; }
    std::shared_ptr<ui::Button> takePicButton() const { return takePicButton_; }
    std::shared_ptr<ui::Button> audioCallButton() const { return audioCallButton_; }
    std::shared_ptr<ui::Button> videoCallButton() const { return videoCallButton_; }

    // The frame of a slot in a panel of this width.
    ui::Rect slotFrame(long slot) const;

private:
    void setupSubviews();
    std::shared_ptr<ui::Button> addFixedButton(long slot, const char* image, void (ParleChatBarMoreView::*action)());
    // Height, scroll view and page control for the panel's current height.
    void layoutForHeight(double height);
    void setPages(long pages);

    ChatToolbarKind type_;
    long maxIndex_ = -1;
    std::optional<ui::Color> moreViewBackgroundColor_;
    std::weak_ptr<ParleChatBarMoreViewDelegate> delegate_;
    std::shared_ptr<ui::ScrollView> scrollview_;
    std::shared_ptr<ui::PageControl> pageControl_;
    std::shared_ptr<ui::Button> photoButton_, locationButton_, takePicButton_, audioCallButton_, videoCallButton_;
};

}  // namespace dravo
