#pragma once
// Lays a title under an image on a button: the image fills the button but a
// 20-high strip at the bottom, where the centred title sits. Used by the keys
// of animated big emotions.
#include <memory>
#include <string>

#include "ui/Control.h"

namespace ui {
class Button;
class Image;
}  // namespace ui

namespace dravo::UIButtonImageWithLable {

void setImage(ui::Button& button, const std::shared_ptr<ui::Image>& image, const std::string& title,
              ui::ControlState state);

}  // namespace dravo::UIButtonImageWithLable
