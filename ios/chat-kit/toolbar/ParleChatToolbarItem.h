#pragma once
// One control of the input toolbar and the bottom panel it opens (none for the
// voice/keyboard switch).
#include <memory>

#include "foundation/Object.h"

namespace ui {
class Button;
class View;
}  // namespace ui

namespace dravo {

class ParleChatToolbarItem : public fnd::Object {
public:
    ParleChatToolbarItem(std::shared_ptr<ui::Button> button, std::shared_ptr<ui::View> button2View)
        : button_(std::move(button)), button2View_(std::move(button2View)) {}

    std::string className() const override { return "ParleChatToolbarItem"; }

    const std::shared_ptr<ui::Button>& button() const { return button_; }
    const std::shared_ptr<ui::View>& button2View() const { return button2View_; }
    void setButton2View(std::shared_ptr<ui::View> view) { button2View_ = std::move(view); }

private:
    std::shared_ptr<ui::Button> button_;
    std::shared_ptr<ui::View> button2View_;
};

}  // namespace dravo
