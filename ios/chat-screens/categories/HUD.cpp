/*
 * Shows the app's HUD for a controller. A progress HUD is kept in the controller's associated slot
 * under kHUDKey, so that a later call can hide or replace it. Short text hints go on the app
 * window and hide themselves after kHintDuration.
 */
#include "chat-screens/categories/HUD.h"

#include <any>

#include "common/hud/Wispbox.h"
#include "ui/Application.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

namespace dravo::HUD {

std::shared_ptr<Wispbox> HUD(ui::ViewController& controller) {
    const std::any* slot = controller.associatedIfPresent(kHUDKey);
    if (!slot) return nullptr;
    // The pointer form of any_cast gives null when the slot holds another type, so a foreign value
    // reads as no HUD.
    auto hud = std::any_cast<std::shared_ptr<Wispbox>>(slot);
    return hud ? *hud : nullptr;
}

void setHUD(ui::ViewController& controller, std::shared_ptr<Wispbox> hud) {
    controller.associated(kHUDKey) = std::move(hud);
}

void showHudInView(ui::ViewController& controller, const std::shared_ptr<ui::View>& view, const std::string& hint) {
    if (auto previous = HUD(controller)) {
        previous->setRemoveFromSuperViewOnHide(true);
        previous->hide(true);
    }
    auto hud = Wispbox::initWithView(view);
    hud->setLabelText(hint);
    // Without a view the HUD is still shown and remembered, but it sits in no view.
    if (view) view->addSubview(hud);
    hud->show(true);
    setHUD(controller, hud);
}

void hideHud(ui::ViewController& controller) {
    if (auto hud = HUD(controller)) hud->hide(true);
}

void showHint(ui::ViewController& controller, const std::string& hint) { showHint(controller, hint, 0); }

void showHint(ui::ViewController&, const std::string& hint, double yOffset) {
    auto delegate = ui::Application::sharedApplication().delegate();
    std::shared_ptr<ui::View> window = delegate ? delegate->window() : nullptr;
    if (!window) return;
    auto hud = Wispbox::showHUDAddedTo(window, true);
    // Taps pass through the hint to whatever lies below it.
    hud->setUserInteractionEnabled(false);
    hud->setMode(WispboxMode::WispboxModeText);
    hud->setLabelText(hint);
    hud->setMargin(kHintMargin);
    hud->setYOffset(kHintYOffset + yOffset);
    hud->setRemoveFromSuperViewOnHide(true);
    hud->hide(true, kHintDuration);
}

}  // namespace dravo::HUD
