#pragma once
// Progress and text hints for any controller, through the app's HUD. The
// progress HUD is remembered per controller (so hideHud finds it); text hints
// sit on the app's window, hide themselves after two seconds and are not
// remembered. Main thread only.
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
inline constexpr double kHintMargin = 10;
inline constexpr double kHintYOffset = 180;
inline constexpr double kHintDuration = 2.0;

// The controller's progress HUD, or nullptr.
std::shared_ptr<Wispbox> HUD(ui::ViewController& controller);
void setHUD(ui::ViewController& controller, std::shared_ptr<Wispbox> hud);

// A progress HUD with the text over the view, shown and remembered. A HUD the
// controller still remembers is hidden and taken off its view first, as
// nothing could hide it once forgotten.
void showHudInView(ui::ViewController& controller, const std::shared_ptr<ui::View>& view, const std::string& hint);
// Hides the remembered HUD (it stays on its view, ready to show again).
void hideHud(ui::ViewController& controller);

// A text hint on the app delegate's window, 180 pt below the centre, plus
// `yOffset`. Nothing without a window.
void showHint(ui::ViewController& controller, const std::string& hint);
void showHint(ui::ViewController& controller, const std::string& hint, double yOffset);

}  // namespace dravo::HUD
