/*
 * Exercises ServiceDetailController, which loads a service's reservation page into a web view
 * pushed over the room. Before each test the fixture points the web base at the sandbox and signs
 * in. open builds a fresh window and navigation stack with a plain controller under the page, and
 * settle drains transfers and the HUD fade. The tests cover the encoded page address, the guard
 * that asks for nothing without a token, pid or sid, the loading HUD, the failure panel with its
 * refresh, and a load replaced by a newer one.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/hud/Wispbox.h"
#include "common/networking/NetworkingTestSupport.h"
#include "common/store/LoginModel.h"
#include "common/util/ETColor.h"
#include "common/util/ETUIUtil.h"
#include "consultation-pages/services/ServiceDetailController.h"
#include "net/HttpTypes.h"
#include "net/RemoteImageCache.h"
#include "support/UiHarness.h"
#include "ui/ImageView.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/Window.h"

namespace dravo {
namespace {

class ServiceDetailTest : public test::NetworkingTest {
protected:
    void SetUp() override {
        test::NetworkingTest::SetUp();
        // The page builds its address from this web base, so it is set before any open.
        AppConfig::shared().set(config::WebBase, server.webBase());
        signIn("demo-token");
    }

    // Replaces the stored login; nullopt gives a login that has no token.
    static void signIn(const std::optional<std::string>& token) {
        ETUIUtil::setLoginModel(LoginModel::getUserModelWithUserName("li", std::nullopt, token, "li01"));
    }

    // Only pid and a name are set, which is enough for the page to build its address.
    static std::shared_ptr<ServiceListModel> plug(const std::string& pid) {
        auto record = std::make_shared<ServiceListModel>();
        record->pid = pid;
        record->sname = "合同审核";
        return record;
    }

    // The page pushed over the room, as the room pushes it.
    std::shared_ptr<ServiceDetailController> open(const std::string& pid, const std::string& sid) {
        // Each call replaces the window and navigation fields, so a case table can open page after
        // page, each time from a fresh stack.
        auto room = std::make_shared<ui::ViewController>();
        navigation = std::make_shared<ui::NavigationController>(room);
        navigation->setNavigationBarHidden(true);
        window = std::make_shared<ui::Window>(ui::Screen::mainScreen().bounds());
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        auto page = std::make_shared<ServiceDetailController>();
        page->serviceListModel = plug(pid);
        page->sid = sid;
        navigation->pushViewController(page, true);
        // Lets the push finish and the first load begin before the page is returned.
        runUntilIdle();
        return page;
    }

    // Lets the transfers under way end and their news reach the page.
    void settle() {
        // Repeated rounds let a transfer started from another's callback also finish and report.
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(net::HttpClient::waitForIdle());
            runUntilIdle();
        }
        advance(1);  // the HUD's fade
    }

    static bool panelShown(ServiceDetailController& page) {
        // The failure panel counts as shown only while it is a direct subview of the page's view.
        return page.failBackView()->superview() == page.view();
    }
    static std::size_t huds(ServiceDetailController& page) {
        // Counts HUDs over the web view, which is where the page puts its loading indicator.
        return Wispbox::allHUDsForView(page.webView()).size();
    }

    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<ui::Window> window;
};

TEST_F(ServiceDetailTest, ThePageAddressCarriesTheValuesEncoded) {
    // Each value is percent-encoded on its own, so +, &, # and space become %2B, %26, %23 and %20,
    // and the path follows the base's trailing slash directly.
    EXPECT_EQ(ServiceDetailController::pageURL("http://h/", "a+b&c#d", "7", "10 1"),
              "http://h/web/reserveplug.aspx?tok=a%2Bb%26c%23d&sid=7&pid=10%201");

    // A token the server would otherwise read changed or cut reaches it whole.
    net::connectUiLoaders();
    signIn("k+/=&x#1");
    auto page = open("101", "7");
    settle();
    auto sent = server.requestsTo("/web/reserveplug.aspx");
    ASSERT_EQ(sent.size(), 1u);
    // The server decodes the query and sees the token exactly as it was signed in.
    EXPECT_EQ(sent[0].param("tok"), "k+/=&x#1");
    EXPECT_EQ(sent[0].param("sid"), "7");
    EXPECT_EQ(sent[0].param("pid"), "101");
    EXPECT_EQ(sent[0].method, "GET");
    ASSERT_TRUE(page->request());
    // The page keeps the request it loaded, with / and = in the token encoded as well.
    EXPECT_EQ(page->request()->URL, server.webBase() + "web/reserveplug.aspx?tok=k%2B%2F%3D%26x%231&sid=7&pid=101");
}

TEST_F(ServiceDetailTest, WithoutTokenServiceOrItemNothingIsAskedFor) {
    net::connectUiLoaders();
    struct Case {
        const char* what;
        std::function<void()> arrange;
        const char* pid;
        const char* sid;
    };
    // A token of only a space and a tab counts as missing, just like an empty one.
    const Case cases[] = {
        {"signed out", [] { ETUIUtil::removeLoginModel(); }, "101", "7"},
        {"no token", [] { signIn(std::nullopt); }, "101", "7"},
        {"an empty token", [] { signIn(""); }, "101", "7"},
        {"a blank token", [] { signIn(" \t"); }, "101", "7"},
        {"no pid", [] { signIn("demo-token"); }, "", "7"},
        {"no sid", [] { signIn("demo-token"); }, "101", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        auto page = open(c.pid, c.sid);
        settle();
        // Nothing loads and no HUD or failure panel shows, yet the page's own bar is still built.
        EXPECT_TRUE(page->webView()->loadedRequests().empty());
        EXPECT_FALSE(page->request());
        EXPECT_EQ(huds(*page), 0u);
        EXPECT_FALSE(panelShown(*page));
        EXPECT_TRUE(test::findViewByText(page->view(), "服务详情")) << "the title bar still shows";
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ServiceDetailTest, ASandboxPageShowsWithOneLoadingHud) {
    net::connectUiLoaders();
    auto page = open("101", "7");
    const ui::Size screen = ui::Screen::mainScreen().bounds().size;
    // The web view fills the screen below the 64-point bar, so its height is the screen's height
    // less 64.
    EXPECT_EQ(page->webView()->frame(), ui::Rect(0, 64, screen.width, screen.height - 64));
    EXPECT_TRUE(page->webView()->scalesPageToFit());
    ASSERT_TRUE(page->titleLabel());
    EXPECT_EQ(page->titleLabel()->text(), "服务详情");

    // Started: the HUD is up over the web view while the page comes.
    ASSERT_EQ(huds(*page), 1u);
    EXPECT_EQ(Wispbox::HUDForView(page->webView())->labelText(), "加载中...");

    settle();
    EXPECT_EQ(huds(*page), 0u);
    EXPECT_FALSE(panelShown(*page));
    EXPECT_NE(page->webView()->pageContent().find("<title>合同审核</title>"), std::string::npos)
        << page->webView()->pageContent();
    EXPECT_EQ(page->webView()->loadedRequests().size(), 1u);

    // Back pops the page.
    ASSERT_TRUE(test::tap(page->backButton()));
    runUntilIdle();
    EXPECT_NE(navigation->topViewController(), page);
}

TEST_F(ServiceDetailTest, AFailedLoadOffersARefreshThatLoadsTheSameRequestAgain) {
    net::connectUiLoaders();
    // A web base whose origin refuses connections makes the load fail.
    AppConfig::shared().set(config::WebBase, sandbox::ApiServer::refusedOrigin() + "/");
    auto page = open("101", "7");
    settle();
    ASSERT_TRUE(panelShown(*page));
    EXPECT_EQ(huds(*page), 0u);

    const double w = ui::Screen::mainScreen().bounds().size.width;
    auto panel = page->failBackView();
    EXPECT_EQ(panel->frame(), ui::Rect(0, 64, w, ui::Screen::mainScreen().bounds().size.height));
    auto label = std::dynamic_pointer_cast<ui::Label>(test::findViewByText(panel, "加载失败，请刷新重试"));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->frame(), ui::Rect(0, 210, w, 12));
    auto icon = test::findView<ui::ImageView>(panel);
    ASSERT_TRUE(icon && icon->image());
    // Icon and button are centred by width; at w = 375 the 100-wide icon sits at (375 - 100) / 2 =
    // 137.5 and the 160-wide button at 107.5.
    EXPECT_EQ(icon->frame(), ui::Rect((w - 100) / 2, 70, 100, 100));
    auto refresh = page->freshButton();
    EXPECT_EQ(refresh->currentTitle(), "刷新");
    EXPECT_EQ(refresh->frame(), ui::Rect((w - 160) / 2, 262, 160, 33));
    EXPECT_EQ(refresh->layer().borderColor(), ETColor::colorWithHex(0x23C0B1, 1));

    ASSERT_TRUE(test::tap(refresh));
    EXPECT_FALSE(panelShown(*page)) << "the panel goes as the page loads again";
    runUntilIdle();
    // After one pass of the run loop, the reload has put up a fresh HUD.
    EXPECT_EQ(huds(*page), 1u);
    settle();
    const auto& loads = page->webView()->loadedRequests();
    ASSERT_EQ(loads.size(), 2u);
    // Refresh reloads the stored request instead of building a new address, so both loads share
    // one URL.
    EXPECT_EQ(loads[1].URL, loads[0].URL);
    EXPECT_EQ(loads[1].URL, page->request()->URL);
    EXPECT_TRUE(panelShown(*page)) << "still refused: the panel is back";
}

TEST_F(ServiceDetailTest, ALoadReplacedByANewerOneShowsNoPanel) {
    // No page loader: loads stay under way until the test ends them.
    auto page = open("101", "7");
    ASSERT_EQ(huds(*page), 1u);
    // A link followed while the page still loads.
    page->webView()->loadRequest(ui::URLRequest::requestWithURL(server.webBase() + "web/info/101"));
    runUntilIdle();
    advance(1);
    EXPECT_FALSE(panelShown(*page));
    EXPECT_EQ(huds(*page), 1u) << "the first load's HUD went, the link's came";

    // The link's load failing with a timeout is a real error, unlike the replaced first load, so
    // now the panel shows and the HUD goes.
    ASSERT_TRUE(page->webView()->failLoad(fnd::Error(net::URLErrorDomain, net::URLErrorTimedOut, "timed out")));
    advance(1);
    EXPECT_TRUE(panelShown(*page)) << "a real failure still shows the panel";
    EXPECT_EQ(huds(*page), 0u);
}

}  // namespace
}  // namespace dravo
