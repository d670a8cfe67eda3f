/*
 * Builds the shortcut HUDs on top of Wispbox. Each call picks a host (the given view or the key
 * window), creates and shows a HUD there through showHUDAddedTo, then sets its text and asks for
 * it to be removed from its superview once hidden. Message HUDs stay until their caller hides
 * them. Icon HUDs switch to custom-view mode with an image view and schedule their own hide after
 * kIconHUDDuration.
 */
#include "common/hud/WispboxAdd.h"

#include "ui/Application.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Window.h"

namespace dravo::WispboxAdd {

namespace {

// A null view falls back to the application's key window, so callers without a screen view still
// get a HUD.
std::shared_ptr<ui::View> hostOrKeyWindow(const std::shared_ptr<ui::View>& view) {
    if (view) return view;
    return ui::Application::sharedApplication().keyWindow();
}

// Shared by both showMessag overloads and applied after the HUD is already shown. Removal on hide
// lets hideHUDForView detach the HUD, so repeated messages do not stack up subviews.
void configureMessage(Wispbox& hud, const std::string& text) {
    hud.setLabelText(text);
    hud.setRemoveFromSuperViewOnHide(true);
    hud.setDimBackground(false);
}

}  // namespace

std::shared_ptr<Wispbox> showMessag(const std::string& text, const std::shared_ptr<ui::View>& view) {
    auto hud = Wispbox::showHUDAddedTo(hostOrKeyWindow(view), true);
    configureMessage(*hud, text);
    return hud;
}

std::shared_ptr<Wispbox> showMessag(const std::string& text, const std::shared_ptr<ui::View>& view,
                                    const ui::Rect& frame) {
    auto hud = Wispbox::showHUDAddedTo(hostOrKeyWindow(view), true, frame);
    configureMessage(*hud, text);
    return hud;
}

void show(const std::string& text, const std::string& icon, const std::shared_ptr<ui::View>& view) {
    auto hud = Wispbox::showHUDAddedTo(hostOrKeyWindow(view), true);
    hud->setLabelText(text);
    // A missing icon leaves an empty image view.
    auto image = ui::Image::imageNamed(std::string(kWispboxBundleName) + "/" + icon);
    // The image view becomes the HUD's content only because the mode is switched to custom view on
    // the next line.
    hud->setCustomView(image ? std::make_shared<ui::ImageView>(image) : std::make_shared<ui::ImageView>());
    hud->setMode(WispboxMode::WispboxModeCustomView);
    hud->setRemoveFromSuperViewOnHide(true);
    // Hides the HUD on the main run loop after kIconHUDDuration seconds, so the confirmation goes
    // away without any caller.
    hud->hide(true, kIconHUDDuration);
}

void showError(const std::string& text, const std::shared_ptr<ui::View>& view) { show(text, "error.png", view); }

void showSuccess(const std::string& text, const std::shared_ptr<ui::View>& view) { show(text, "success.png", view); }

}  // namespace dravo::WispboxAdd
