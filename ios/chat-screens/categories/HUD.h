#pragma once
// Progress hints for any controller, through the app's HUD. The progress HUD
// is remembered per controller, so that hideHud finds it. Main thread only.
#include <memory>
#include <string>

namespace ui {
class View;
class ViewController;
}  // namespace ui

namespace dravo {
class Wispbox;
}

namespace dravo::HUD {

inline constexpr const char* kHUDKey = "HUD";

// The controller's progress HUD, or nullptr.
std::shared_ptr<Wispbox> HUD(ui::ViewController& controller);
void setHUD(ui::ViewController& controller, std::shared_ptr<Wispbox> hud);

// A progress HUD with the text over the view, shown and remembered.
void showHudInView(ui::ViewController& controller, const std::shared_ptr<ui::View>& view, const std::string& hint);
// Hides the remembered HUD.
void hideHud(ui::ViewController& controller);

}  // namespace dravo::HUD
