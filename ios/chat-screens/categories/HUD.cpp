#include "chat-screens/categories/HUD.h"

#include <any>

#include "app/hud/Wispbox.h"
#include "ui/ViewController.h"

namespace dravo::HUD {

std::shared_ptr<Wispbox> HUD(ui::ViewController& controller) {
    const std::any* slot = controller.associatedIfPresent(kHUDKey);
    if (!slot) return nullptr;
    auto hud = std::any_cast<std::shared_ptr<Wispbox>>(slot);
    return hud ? *hud : nullptr;
}

void setHUD(ui::ViewController& controller, std::shared_ptr<Wispbox> hud) {
    controller.associated(kHUDKey) = std::move(hud);
}

void showHudInView(ui::ViewController& controller, const std::shared_ptr<ui::View>& view, const std::string& hint) {
    auto hud = Wispbox::initWithView(view);
    hud->setLabelText(hint);
    if (view) view->addSubview(hud);
    hud->show(true);
    setHUD(controller, hud);
}

void hideHud(ui::ViewController& controller) {
    if (auto hud = HUD(controller)) hud->hide(true);
}

}  // namespace dravo::HUD
