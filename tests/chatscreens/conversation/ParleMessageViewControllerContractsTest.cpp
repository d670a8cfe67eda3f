/*
 * Drives the conversation screen's contract actions against a sandbox HTTP server, inside a real
 * window and navigation stack. It covers three things: card buttons that act by their title, the
 * cancel request and the notice it shows, and downloading a contract document into a pushed
 * viewer. Before each test the fixture signs in, builds a RoomLikeScreen under a navigation
 * controller and makes the window key. That subclass records alert answers instead of acting on
 * them, so a test sees each alert's tag and button without the screen's follow-up. Helpers press a
 * card button, drain pending transfers and HUD fades, count HUDs over the contract table and
 * collect pushed viewers. Holds a test takes are released in TearDown.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/hud/Wispbox.h"
#include "common/networking/NetworkingTestSupport.h"
#include "common/store/LoginModel.h"
#include "common/util/ETUIUtil.h"
#include "chat-screens/conversation/ParleMessageViewController.h"
#include "consultation-pages/contracts/ContractListModel.h"
#include "consultation-pages/contracts/WordController.h"
#include "consultation-pages/forms/ModifyContractController.h"
#include "foundation/Paths.h"
#include "support/UiHarness.h"
#include "ui/AlertView.h"
#include "ui/Button.h"
#include "ui/NavigationController.h"
#include "ui/ScrollView.h"
#include "ui/Screen.h"
#include "ui/TableView.h"
#include "ui/Window.h"

namespace dravo {
namespace {

// The screen as the room uses it, the answers to the screen's alerts noted
// instead of acted on.
class RoomLikeScreen : public ParleMessageViewController {
public:
    using ParleMessageViewController::ParleMessageViewController;

    // Replaces the screen's own alert handling, so pressing a button only appends the alert's tag
    // and the button index; whatever the screen would do with that answer does not run in these
    // tests.
    void clickedButtonAtIndex(ui::AlertView& alert, long buttonIndex) override {
        answers.emplace_back(alert.tag(), buttonIndex);
    }

    // Appended in press order; tests either clear it first or read only back().
    std::vector<std::pair<long, long>> answers;  // tag, button
};

class ContractActionsTest : public test::NetworkingTest {
protected:
    void SetUp() override {
        NetworkingTest::SetUp();
        // Fixes the screen at 320 by 568 so the screen and its table lay out the same way on every
        // run.
        test::setScreenSize(320, 568);
        // Signed in before the screen is built; the cancel test signs in again per case to vary
        // the token.
        signIn("demo-token");
        // A group conversation with chatter "g1"; none of these tests depend on its messages.
        screen = std::make_shared<RoomLikeScreen>("g1", im::ImConversationType::GroupChat);
        navigation = std::make_shared<ui::NavigationController>(screen);
        navigation->setNavigationBarHidden(true);
        window = std::make_shared<ui::Window>(ui::Screen::mainScreen().bounds());
        window->setRootViewController(navigation);
        // The screen must be on a key window for alerts, HUDs and pushes to happen the way the
        // tests observe them.
        window->makeKeyAndVisible();
        // Lets the screen load its view and finish queued work before a test starts.
        runUntilIdle();
    }
    void TearDown() override {
        // A hold left unreleased would keep a transfer blocked on the sandbox, so every recorded
        // hold is released before the base teardown runs, even when an assertion ended the test
        // early.
        for (const auto& hold : holds) hold->release();
        NetworkingTest::TearDown();
    }

    static void signIn(const std::optional<std::string>& token) {
        // A nullopt token signs in without a token; the user name and id stay fixed across calls.
        ETUIUtil::setLoginModel(LoginModel::getUserModelWithUserName("li", std::nullopt, token, "li01"));
    }
    static std::shared_ptr<ContractListModel> record(const fnd::Dictionary& fields) {
        // Parses a one-element array through the list's own model factory and takes the single
        // model; at(0) throws if the factory yields none.
        return ContractListModel::getContractModel(fnd::Array{fields}).at(0);
    }
    // A card's button, as the cell hands it over.
    void press(const std::string& title, const std::shared_ptr<ContractListModel>& contract) {
        // Only the title tells the screen which action to take, so the frame is arbitrary.
        auto button = std::make_shared<ui::Button>(ui::Rect(0, 0, 60, 30));
        button->setTitle(title, ui::ControlState::Normal);
        // The screen is handed the button and the contract together, as a card cell would pass
        // them.
        screen->ContractCellButtonClick(*button, contract);
        runUntilIdle();
    }
    // Lets every transfer end and its answer reach the screen, and the HUDs fade.
    void settle() {
        // Three rounds of waiting for the HTTP client and draining the run loop let an answer that
        // queues further work finish as well; a client that never idles fails the test here.
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(net::HttpClient::waitForIdle());
            runUntilIdle();
        }
        // Moves the test clock on so HUDs that hide with a delay are gone before any count is
        // taken.
        advance(1);
    }
    // Counts HUDs attached to the contract table, which is where a document download shows its
    // loading HUD.
    std::size_t huds() const { return Wispbox::allHUDsForView(screen->contractList()).size(); }
    std::vector<std::shared_ptr<WordController>> viewers() const {
        std::vector<std::shared_ptr<WordController>> out;
        // Only WordController entries of the stack count, in stack order.
        for (const auto& c : navigation->viewControllers())
            if (auto viewer = std::dynamic_pointer_cast<WordController>(c)) out.push_back(viewer);
        return out;
    }
    // Builds an absolute URL on the sandbox's /files path, e.g. "contract-1004.docx" becomes the
    // server origin followed by "/files/contract-1004.docx".
    std::string document(const std::string& name) const { return server.origin() + "/files/" + name; }
    // Every recorded request to the contract-manage endpoint, whatever its query; the cancel call
    // is the only one these tests expect there.
    std::vector<sandbox::RecordedRequest> cancels() { return server.requestsTo("/cgi/service/contractmanage.aspx"); }

    std::shared_ptr<RoomLikeScreen> screen;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<ui::Window> window;
    std::vector<std::shared_ptr<sandbox::Hold>> holds;
};

// Each card title leads to at most one action, and whatever happens, the pressed contract stays
// the screen's current contract.
TEST_F(ContractActionsTest, ACardButtonActsByItsTitleAndTheContractIsKept) {
    struct Case {
        const char* title;
        bool modifies;             // the modification form is pushed for the contract
        // Also the tag the recorded answer must carry after button 1 is pressed.
        long alertTag;             // 0: no alert
        const char* message;
        std::vector<std::string> buttons;
        bool mailField;
        // The contract's curl is downloaded and a viewer pushed for it.
        bool fetchesDocument;
    };
    // "已完成" and the empty title are titles with no action: no push, no alert, no request.
    const Case cases[] = {
        {"我要修改", true, 0, "", {}, false, false},
        {"邮件转发", false, 8888, "该合同将被发送至以下邮箱地址", {"取消", "发送"}, true, false},
        {"查看", false, 0, "", {}, false, true},
        {"取消起草", false, 1918, "是否确认取消?", {"取消", "确认"}, false, false},
        {"取消修改", false, 1918, "是否确认取消?", {"取消", "确认"}, false, false},
        {"取消审核", false, 1918, "是否确认取消?", {"取消", "确认"}, false, false},
        {"已完成", false, 0, "", {}, false, false},
        {"", false, 0, "", {}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // A fresh model each round, so the contractModel check proves this press set it rather
        // than an earlier case.
        auto contract = record({{"cid", "1004"}, {"cname", "保密协议"}, {"curl", document("contract-1004.docx")}});
        // shownAlerts keeps alerts from earlier rounds, so new alerts are counted from this
        // baseline.
        const auto alertsBefore = ui::AlertView::shownAlerts().size();
        press(c.title, contract);

        EXPECT_EQ(screen->contractModel(), contract);
        auto form = std::dynamic_pointer_cast<ModifyContractController>(navigation->topViewController());
        EXPECT_EQ(form != nullptr, c.modifies);
        if (form) {
            EXPECT_EQ(form->contractModel, contract);
        }

        const auto alerts = ui::AlertView::shownAlerts();
        // Exactly one new alert when a tag is expected, none otherwise.
        ASSERT_EQ(alerts.size(), alertsBefore + (c.alertTag ? 1 : 0));
        if (c.alertTag) {
            const auto& alert = alerts.back();
            EXPECT_EQ(alert->tag(), c.alertTag);
            EXPECT_EQ(alert->title(), "提示");
            EXPECT_EQ(alert->message(), c.message);
            std::vector<std::string> buttons;
            for (long i = 0; i < alert->numberOfButtons(); ++i) buttons.push_back(*alert->buttonTitleAtIndex(i));
            EXPECT_EQ(buttons, c.buttons);
            // Button 0 is the cancel button in every alerting case, so index 1 below is always the
            // confirming or sending button.
            EXPECT_EQ(alert->cancelButtonIndex(), 0);
            EXPECT_EQ(alert->alertViewStyle(),
                      c.mailField ? ui::AlertViewStyle::PlainTextInput : ui::AlertViewStyle::Default);
            // The room answers, with the contract still at hand.
            ASSERT_TRUE(alert->pressButtonAtIndex(1));
            // Non-empty proves the answer went through RoomLikeScreen's override.
            ASSERT_FALSE(screen->answers.empty());
            EXPECT_EQ(screen->answers.back(), std::make_pair(c.alertTag, 1L));
            // Answering the alert must neither clear nor replace the current contract, since the
            // follow-up action needs it.
            EXPECT_EQ(screen->contractModel(), contract);
        }
        settle();
        // Only the view title downloads: one request for the document's path and one viewer
        // pushed.
        EXPECT_EQ(server.requestsTo("/files/contract-1004.docx").size(), c.fetchesDocument ? 1u : 0u);
        EXPECT_EQ(viewers().size(), c.fetchesDocument ? 1u : 0u);
        // Even the confirmed cancel alerts send nothing here, because the override swallows the
        // answer that would start the request.
        EXPECT_TRUE(cancels().empty()) << "a card button alone sends nothing";

        // Returns to the screen and empties the request log so each case starts from the same
        // stack and log.
        navigation->popToRootViewControllerAnimated(false);
        runUntilIdle();
        server.clearRequests();
    }
}

// Drives delegateContractStatus directly over tokens, cids and server answers, checking the
// request sent and the notice shown.
TEST_F(ContractActionsTest, CancellingAContract) {
    struct Case {
        const char* what;
        std::optional<std::string> token;
        std::string cid;
        // When none, the sandbox answers by itself: it accepts a cid and refuses an empty one with
        // its own text.
        std::optional<sandbox::Reply> reply;  // none: the sandbox's own answer
        bool refused;                         // nothing listens
        bool sent;
        const char* notice;                   // nullptr: nothing shown
        long tag;
    };
    // With no token, or a token that is only a space, nothing is sent and nothing shown. An
    // isError of 0, even as the string "0", counts as success with tag 8004. A refusal with no
    // text or a blank errormessage, a non-JSON body, a 500 or a refused connection all show the
    // same fallback message with tag 0.
    const Case cases[] = {
        {"no login", std::nullopt, "1001", std::nullopt, false, false, nullptr, 0},
        {"an empty token", std::string(" "), "1001", std::nullopt, false, false, nullptr, 0},
        {"accepted", std::string("demo-token"), "1001", std::nullopt, false, true, "取消成功", 8004},
        {"no cid: refused with the server's text", std::string("demo-token"), "", std::nullopt, false, true,
         "该合同不能取消", 0},
        {"refused without a text", std::string("demo-token"), "1002", sandbox::Reply::json(fnd::Dictionary{{"isError", 1}}),
         false, true, "网络不给力", 0},
        {"a blank text", std::string("demo-token"), "1002",
         sandbox::Reply::json(fnd::Dictionary{{"isError", 1}, {"errormessage", " "}}), false, true, "网络不给力", 0},
        {"isError as text", std::string("demo-token"), "1002",
         sandbox::Reply::json(fnd::Dictionary{{"isError", "0"}}), false, true, "取消成功", 8004},
        {"not JSON", std::string("demo-token"), "1002", sandbox::Reply::text("<html>busy</html>"), false, true,
         "网络不给力", 0},
        {"a server error", std::string("demo-token"), "1002", sandbox::Reply::text("", 500), false, true, "网络不给力", 0},
        {"refused connection", std::string("demo-token"), "1002", std::nullopt, true, false, "网络不给力", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        signIn(c.token);
        // Pointing the API base at an origin that refuses connections makes the transfer fail
        // before the sandbox records anything, which is why that case expects nothing sent yet
        // still a notice.
        AppConfig::shared().set(config::ApiBase, c.refused ? sandbox::ApiServer::refusedOrigin() + "/cgi" : server.apiBase());
        // Only cases with their own reply install a stub for the cancel query.
        if (c.reply) server.answer("/cgi/service/contractmanage.aspx?type=cancel", *c.reply);
        const auto alertsBefore = ui::AlertView::shownAlerts().size();
        // Cleared so the answer check compares only this case's press.
        screen->answers.clear();

        screen->delegateContractStatus(c.cid);
        settle();

        const auto sent = cancels();
        ASSERT_EQ(sent.size(), c.sent ? 1u : 0u);
        if (c.sent) {
            EXPECT_EQ(sent[0].method, "POST");
            // The token travels in the query as tok beside type=cancel; the cid goes in the POST
            // form body, and an empty cid is left out of the form instead of sent blank.
            EXPECT_EQ(sent[0].queryItems(), (sandbox::Fields{{"type", "cancel"}, {"tok", *c.token}}));
            EXPECT_EQ(sent[0].formItems(), (c.cid.empty() ? sandbox::Fields{} : sandbox::Fields{{"cid", c.cid}}));
        }
        const auto alerts = ui::AlertView::shownAlerts();
        ASSERT_EQ(alerts.size(), alertsBefore + (c.notice ? 1 : 0));
        if (c.notice) {
            const auto& alert = alerts.back();
            EXPECT_EQ(alert->message(), c.notice);
            EXPECT_EQ(alert->tag(), c.tag);
            // The notices have no title, only a message and one button.
            EXPECT_FALSE(alert->title());
            EXPECT_EQ(alert->buttonTitleAtIndex(0), "我知道了");
            EXPECT_EQ(alert->numberOfButtons(), 1);
            // Answered by the room, which reloads its contracts on the 8004 notice.
            ASSERT_TRUE(test::pressAlertButton("我知道了"));
            // The answer arrives as (tag, 0): 8004 for a success notice, 0 for every failure.
            EXPECT_EQ(screen->answers, (std::vector<std::pair<long, long>>{{c.tag, 0}}));
        }
        server.clearRequests();
    }
}

// The token "a+b&c=d" holds characters that would split or alter a raw query string, so reading it
// back intact shows it was percent-encoded. The test also checks that a screen freed while its
// request is held shows nothing when the reply finally comes.
TEST_F(ContractActionsTest, TheTokenTravelsEncodedAndAScreenGoneHearsNothing) {
    signIn("a+b&c=d");
    // holdNext blocks the next matching request on the server until released; keeping it in holds
    // lets TearDown release it if an assertion stops the test early.
    auto hold = server.holdNext("/cgi/service/contractmanage.aspx?type=cancel");
    holds.push_back(hold);
    screen->delegateContractStatus("1001");
    // Waits until the request has reached the server, so it is recorded before cancels() reads it.
    ASSERT_TRUE(hold->waitUntilArrived());
    const auto sent = cancels();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].param("tok"), "a+b&c=d");
    EXPECT_EQ(sent[0].param("type"), "cancel");

    // The user left the room before the answer came.
    const auto alertsBefore = ui::AlertView::shownAlerts().size();
    // Drops every strong reference the test holds to the screen: the window's root, the navigation
    // controller and the fixture's pointer.
    window->setRootViewController(nullptr);
    navigation.reset();
    std::weak_ptr<RoomLikeScreen> gone = screen;
    screen.reset();
    runUntilIdle();
    // Expiry proves the pending request keeps no strong reference to the screen.
    EXPECT_TRUE(gone.expired());
    // Only now does the server reply; its completion must find no screen and raise no alert.
    hold->release();
    ASSERT_TRUE(net::HttpClient::waitForIdle());
    runUntilIdle();
    EXPECT_EQ(ui::AlertView::shownAlerts().size(), alertsBefore);
}

// lookContractWord in three cases: an empty URL does nothing; an existing file is saved in
// Documents under its name and shown; a missing file is fetched but nothing is pushed.
TEST_F(ContractActionsTest, ViewingADocument) {
    struct Case {
        const char* what;
        std::string url;
        bool fetched;
        // nullopt means no viewer is expected at all.
        std::optional<std::string> savedAs;  // the viewer's file in Documents
    };
    const Case cases[] = {
        {"no document", "", false, std::nullopt},
        {"a sandbox document", document("contract-1004.docx"), true, "contract-1004.docx"},
        {"a missing document", document("contract-9999.docx"), true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        screen->lookContractWord(c.url);
        // The HUD stands over the contract table while the document comes.
        EXPECT_EQ(huds(), c.fetched ? 1u : 0u);
        if (c.fetched) {
            auto hud = Wispbox::HUDForView(screen->contractList());
            ASSERT_TRUE(hud);
            EXPECT_EQ(hud->labelText(), "加载中");
        }
        settle();
        EXPECT_EQ(huds(), 0u);
        // requests() counts every request to the sandbox, so the empty-URL case must reach the
        // server not at all.
        EXPECT_EQ(server.requests().size(), c.fetched ? 1u : 0u);
        const auto shown = viewers();
        ASSERT_EQ(shown.size(), c.savedAs ? 1u : 0u);
        if (c.savedAs) {
            EXPECT_EQ(navigation->topViewController(), shown[0]);
            // The file is stored in Documents under the last part of its URL.
            const std::string path = fnd::paths::join(fnd::paths::documents(), *c.savedAs);
            ASSERT_TRUE(shown[0]->path());
            EXPECT_EQ(*shown[0]->path(), fnd::URL::fileURLWithPath(path));
            const auto saved = fnd::files::read(path);
            ASSERT_TRUE(saved);
            // The body the sandbox serves for that contract, written out unchanged.
            EXPECT_EQ(saved->toString(), "Contract 1004: 保密协议\n");
        } else {
            EXPECT_EQ(navigation->topViewController(), screen) << "the user stays on the contract page";
        }
        navigation->popToRootViewControllerAnimated(false);
        runUntilIdle();
        server.clearRequests();
    }
}

// Two downloads overlap: the first is held at the server while the second completes, and the
// viewer that results must be the second one, even after the first is allowed to finish.
TEST_F(ContractActionsTest, TheLatestViewWinsOverADownloadStillComing) {
    auto hold = std::make_shared<sandbox::Hold>();
    holds.push_back(hold);
    // 64 KiB of 'x' served as an attachment and bound to the hold, so this download cannot end
    // until the hold is released.
    server.serveFile("/files/large.docx", sandbox::ServedFile{std::string(64 * 1024, 'x'), "application/octet-stream",
                                                              "attachment; filename=\"large.docx\"", 1024, hold});
    screen->lookContractWord(document("large.docx"));
    // The second view starts only after the first request has reached the server, so the two truly
    // overlap.
    ASSERT_TRUE(hold->waitUntilArrived());
    screen->lookContractWord(document("contract-1004.docx"));
    settle();

    const auto shown = viewers();
    ASSERT_EQ(shown.size(), 1u);
    ASSERT_TRUE(shown[0]->path());
    EXPECT_EQ(*shown[0]->path(),
              fnd::URL::fileURLWithPath(fnd::paths::join(fnd::paths::documents(), "contract-1004.docx")));
    EXPECT_EQ(huds(), 0u) << "each download hides its own HUD";

    // Releasing the hold lets the first transfer end; its result must not push a second viewer.
    hold->release();
    settle();
    EXPECT_EQ(viewers().size(), 1u) << "the older download was let go";
}

}  // namespace
}  // namespace dravo
