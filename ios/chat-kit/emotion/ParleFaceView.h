#pragma once
// The face panel under the input toolbar. Only what the toolbar needs of it is
// here for now: its delegate protocol and its making; the key grid, the
// package tabs and the send button come with the panel itself.
#include <memory>
#include <optional>
#include <string>

#include "ui/View.h"

namespace dravo {

class ParleEmotion;

// The toolbar's side of the panel.
class PKFaceDelegate {
public:
    virtual ~PKFaceDelegate() = default;
    // An emoji key (the emoji, not a delete), or the delete key (no text).
    virtual void selectedFacialView(const std::optional<std::string>& text, bool isDelete) = 0;
    virtual void sendFace() = 0;
    virtual void sendFaceWithEmotion(const std::shared_ptr<ParleEmotion>& emotion) = 0;
};

class ParleFaceView : public ui::View {
public:
    UI_CLASS("ParleFaceView", ui::View)

    static std::shared_ptr<ParleFaceView> initWithFrame(const ui::Rect& frame) {
        return std::make_shared<ParleFaceView>(frame);
    }
    explicit ParleFaceView(const ui::Rect& frame) : ui::View(frame) {}

    std::shared_ptr<PKFaceDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<PKFaceDelegate> d) { delegate_ = std::move(d); }

private:
    std::weak_ptr<PKFaceDelegate> delegate_;
};

}  // namespace dravo
