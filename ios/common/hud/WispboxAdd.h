#pragma once
// Shortcuts for the HUDs the screens show: a loading message that stays until
// its caller hides it, and a confirmation with an icon that goes by itself.
// A nil view means the application's key window. Main thread only.
#include <memory>
#include <string>

#include "common/hud/Wispbox.h"
#include "ui/Geometry.h"
#include "ui/View.h"

namespace dravo::WispboxAdd {

// The resource bundle that holds the HUD's icons.
inline constexpr const char* kWispboxBundleName = "Wispbox.bundle";
// How long a confirmation stays before it fades out.
inline constexpr double kIconHUDDuration = 0.7;

// A text HUD over the view, shown animated, removed when hidden; it stays
// until the caller hides it with Wispbox::hideHUDForView on the same view.
std::shared_ptr<Wispbox> showMessag(const std::string& text, const std::shared_ptr<ui::View>& view);
// The same over `frame` only (for example below a title bar).
std::shared_ptr<Wispbox> showMessag(const std::string& text, const std::shared_ptr<ui::View>& view,
                                    const ui::Rect& frame);

// The text with the icon file of the HUD's bundle, hidden after 0.7 s.
void show(const std::string& text, const std::string& icon, const std::shared_ptr<ui::View>& view);
void showError(const std::string& text, const std::shared_ptr<ui::View>& view);    // "error.png"
void showSuccess(const std::string& text, const std::shared_ptr<ui::View>& view);  // "success.png"

}  // namespace dravo::WispboxAdd
