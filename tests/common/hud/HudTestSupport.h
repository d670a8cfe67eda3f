#pragma once
// A key window with a full-screen host view for HUD tests, and a delegate that
// counts what it hears.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/hud/Wispbox.h"
#include "support/Harness.h"
#include "support/UiHarness.h"
#include "ui/Button.h"
#include "ui/Control.h"
#include "ui/View.h"
#include "ui/Window.h"

namespace dravo::test {

struct CountingDelegate : WispboxDelegate {
    int hidden = 0;
    std::vector<bool> mainThread;  // per message
    std::vector<double> hudAlpha;  // the HUD's alpha when told
    void hudWasHidden(Wispbox& hud) override {
        ++hidden;
        mainThread.push_back(fnd::dispatch::isMainThread());
        hudAlpha.push_back(hud.alpha());
    }
};

class HudTest : public PlatformTest {
protected:
    void SetUp() override {
        window = std::make_shared<ui::Window>();  // the 375 x 667 screen
        window->makeKeyAndVisible();
        host = std::make_shared<ui::View>(window->bounds());
        window->addSubview(host);
        runUntilIdle();
    }

    // A button at the centre of the host that counts its taps.
    std::shared_ptr<ui::Button> addCentreButton() {
        auto button = std::make_shared<ui::Button>(ui::Rect(137, 313, 100, 40));
        button->addTarget(button.get(), [this](ui::Control&) { ++buttonTaps; }, ui::ControlEvents::TouchUpInside);
        host->addSubview(button);
        return button;
    }

    bool inHost(const std::shared_ptr<Wispbox>& hud) const { return hud->superview() == host; }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::View> host;
    int buttonTaps = 0;
};

}  // namespace dravo::test
