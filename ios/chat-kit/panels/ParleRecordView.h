#pragma once
// The hold-to-talk overlay. Only what the toolbar needs of it is here for now:
// its making and the end of a touch; the level images and hints come with the
// overlay itself.
#include <memory>

#include "ui/View.h"

namespace dravo {

class ParleRecordView : public ui::View {
public:
    UI_CLASS("ParleRecordView", ui::View)

    static std::shared_ptr<ParleRecordView> initWithFrame(const ui::Rect& frame) {
        return std::make_shared<ParleRecordView>(frame);
    }
    explicit ParleRecordView(const ui::Rect& frame) : ui::View(frame) {}

    // The touch on the record button ended inside it.
    void recordButtonTouchUpInside() {}
};

}  // namespace dravo
