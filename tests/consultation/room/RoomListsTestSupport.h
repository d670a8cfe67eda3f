#pragma once
// The consultation room as the home screen opens it: a signed-in user, the
// sandbox as API server, the room pushed in a window, and its lists as the
// user sees them.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/networking/NetworkingTestSupport.h"
#include "common/store/LoginModel.h"
#include "common/util/ETUIUtil.h"
#include "consultation/room/ChatViewController.h"
#include "support/UiHarness.h"
#include "ui/NavigationController.h"
#include "ui/RefreshControl.h"
#include "ui/Screen.h"
#include "ui/Window.h"

namespace dravo::test {

inline constexpr const char* kContractListRoute = "/cgi/service/contractlist.aspx";
inline constexpr const char* kServiceListRoute = "/cgi/service/pluglist.aspx";

struct RoomOptions {
    std::string group = "g1";
    std::optional<std::string> sid;
    std::string mobile;
    bool contract = false;
};

class RoomTest : public NetworkingTest {
protected:
    void SetUp() override {
        NetworkingTest::SetUp();
        setScreenSize(375, 667);
        signIn("demo-token");
    }

    static void signIn(const std::optional<std::string>& token) {
        ETUIUtil::setLoginModel(LoginModel::getUserModelWithUserName("li", std::nullopt, token, "li01"));
    }

    // Pushes the room over a home screen and lets both lists load.
    std::shared_ptr<ChatViewController> open(const RoomOptions& options = {}) {
        room = ChatViewController::initWithConversationChatter(options.group, im::ImConversationType::GroupChat);
        room->parleid = options.group;
        room->sid = options.sid;
        room->mobile = options.mobile;
        room->isOrContract = options.contract;
        home = std::make_shared<ui::ViewController>();
        navigation = std::make_shared<ui::NavigationController>(home);
        navigation->setNavigationBarHidden(true);
        window = std::make_shared<ui::Window>(ui::Screen::mainScreen().bounds());
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        navigation->pushViewController(room, false);
        settle();
        return room;
    }

    // Lets every request end and its answer reach the room.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(net::HttpClient::waitForIdle());
            runUntilIdle();
        }
    }

    // The contract table dragged past its end, as a finger does, which loads the next page.
    void scrollContractsToEnd() {
        auto table = room->contractList();
        scrollTo(table, {0, std::max(table->contentOffset().y, table->maximumContentOffset().y) + 20});
        settle();
    }
    // The contract table pulled down and let go.
    void pullContracts() {
        scrollTo(room->contractList(), {0, -90});
        settle();
    }

    std::vector<std::string> pagesAsked() const {
        std::vector<std::string> pages;
        for (const auto& r : server.requestsTo(kContractListRoute)) pages.push_back(r.param("i").value_or("-"));
        return pages;
    }
    std::vector<std::string> contractNames() const {
        std::vector<std::string> names;
        for (const auto& c : room->contractData()) names.push_back(c->cname);
        return names;
    }
    ui::RefreshState footerState() const { return ui::refreshFooter(*room->contractList())->state(); }

    std::shared_ptr<ChatViewController> room;
    std::shared_ptr<ui::ViewController> home;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<ui::Window> window;
};

}  // namespace dravo::test
