#pragma once
// The more panel under the input toolbar. Only what the toolbar needs of it is
// here for now: its delegate protocol, its kind and the height it takes for
// that kind; the action buttons come with the panel itself.
#include <memory>

#include "chat-kit/panels/ChatToolbarKind.h"
#include "ui/View.h"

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

class ParleChatBarMoreView : public ui::View {
public:
    UI_CLASS("ParleChatBarMoreView", ui::View)

    static constexpr double kOneRowHeight = 80;
    static constexpr double kTwoRowsHeight = 150;

    static std::shared_ptr<ParleChatBarMoreView> initWithFrame(const ui::Rect& frame, ChatToolbarKind type) {
        return std::make_shared<ParleChatBarMoreView>(frame, type);
    }
    // Two rows of actions for a one-to-one chat, one for a group.
    ParleChatBarMoreView(const ui::Rect& frame, ChatToolbarKind type) : ui::View(frame), type_(type) {
        ui::Rect f = frame;
        if (type == ChatToolbarKind::Chat) f.size.height = kTwoRowsHeight;
        if (type == ChatToolbarKind::Group) f.size.height = kOneRowHeight;
        setFrame(f);
    }

    ChatToolbarKind type() const { return type_; }
    std::shared_ptr<ParleChatBarMoreViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ParleChatBarMoreViewDelegate> d) { delegate_ = std::move(d); }

private:
    ChatToolbarKind type_;
    std::weak_ptr<ParleChatBarMoreViewDelegate> delegate_;
};

}  // namespace dravo
