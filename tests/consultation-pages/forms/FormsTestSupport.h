#pragma once
// The contract forms as the room opens them: a signed-in user, the sandbox as
// API server, and the form pushed over the room in a window.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "common/hud/Wispbox.h"
#include "common/networking/NetworkingTestSupport.h"
#include "common/store/LoginModel.h"
#include "common/util/ETUIUtil.h"
#include "foundation/NotificationCenter.h"
#include "support/UiHarness.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/Window.h"

namespace dravo::test {

class FormTest : public NetworkingTest {
protected:
    void SetUp() override {
        NetworkingTest::SetUp();
        signIn("demo-token");
        observers.add(fnd::NotificationCenter::defaultCenter(), "CONTRACTNEEDFRESH",
                      [this](const fnd::Notification&) { ++refreshes; });
    }

    static void signIn(const std::optional<std::string>& token) {
        ETUIUtil::setLoginModel(LoginModel::getUserModelWithUserName("li", std::nullopt, token, "li01"));
    }

    // Pushes the form over a room screen, as the room does.
    void push(const std::shared_ptr<ui::ViewController>& form) {
        if (!navigation) {
            room = std::make_shared<ui::ViewController>();
            navigation = std::make_shared<ui::NavigationController>(room);
            navigation->setNavigationBarHidden(true);
            window = std::make_shared<ui::Window>(ui::Screen::mainScreen().bounds());
            window->setRootViewController(navigation);
            window->makeKeyAndVisible();
        }
        navigation->pushViewController(form, true);
        runUntilIdle();
    }

    // Lets the request end and its answer reach the form.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(net::HttpClient::waitForIdle());
            runUntilIdle();
        }
        advance(1);  // the HUD's fade
    }

    std::string alertMessage() {
        auto alert = topAlert();
        return alert && alert->message() ? *alert->message() : std::string("(no alert)");
    }
    long alertTag() {
        auto alert = topAlert();
        return alert ? alert->tag() : -1;
    }
    static std::size_t huds(const std::shared_ptr<ui::View>& view) { return Wispbox::allHUDsForView(view).size(); }

    std::shared_ptr<ui::ViewController> room;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<ui::Window> window;
    fnd::ObserverSet observers;
    int refreshes = 0;
};

}  // namespace dravo::test
