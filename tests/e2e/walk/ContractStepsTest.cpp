// The contract page's actions played as a steps file, as the console plays
// them, against the sandbox: the cards are real contract cards over the
// conversation screen, and the screen's alerts are answered as the room does.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "WalkTestSupport.h"
#include "common/networking/NetworkingTestSupport.h"
#include "common/store/LoginModel.h"
#include "common/util/ETUIUtil.h"
#include "chat-screens/conversation/ParleMessageViewController.h"
#include "consultation-pages/contracts/ContractCell.h"
#include "consultation-pages/contracts/ContractListModel.h"
#include "consultation-pages/contracts/WordController.h"
#include "consultation-pages/forms/ModifyContractController.h"
#include "foundation/NotificationCenter.h"
#include "foundation/UserDefaults.h"
#include "main/StepPlayer.h"
#include "support/UiHarness.h"
#include "ui/AlertView.h"
#include "ui/NavigationController.h"
#include "ui/ScrollView.h"
#include "ui/Screen.h"
#include "ui/TableView.h"
#include "ui/Window.h"

namespace walktest {
namespace {

// The conversation screen on its contract page, answering the forward and
// cancel alerts as the room does.
class ContractPage : public dravo::ParleMessageViewController {
public:
    using ParleMessageViewController::ParleMessageViewController;

    // The base class's viewDidLoad runs first, and the table is then sized from backView's bounds
    // less 44 points at the bottom, so a page 667 high gives a table 623 high.
    void viewDidLoad() override {
        ParleMessageViewController::viewDidLoad();
        const ui::Rect page = backView()->bounds();
        contracts = std::make_shared<ui::TableView>(ui::Rect(0, 0, page.width(), page.height() - 44),
                                                    ui::TableViewStyle::Plain);
        backView()->addSubview(contracts);
        // Scrolls backView back to its top, so the first cell sits at y 0 of what is shown.
        backView()->setContentOffset({0, 0});
    }
    // Needs viewDidLoad to have run, since `contracts` is null until then; SetUp idles the run
    // loop before calling it.
    void show(const std::vector<std::shared_ptr<dravo::ContractListModel>>& records) {
        // Cells are stacked as plain subviews rather than served by a data source: with two
        // records the second sits at y = kRowHeight.
        double y = 0;
        for (const auto& record : records) {
            auto cell = dravo::ContractCell::initWithStyle(ui::TableViewCellStyle::Default, "contractCell");
            cell->setFrame(ui::Rect(0, y, contracts->bounds().width(), dravo::ContractCell::kRowHeight));
            cell->setContent(record);
            // The page becomes each cell's delegate, so the cells' buttons reach this page;
            // sharedSelf works here because SetUp makes the page with make_shared.
            cell->setDelegate(sharedSelf<ContractPage>());
            contracts->addSubview(cell);
            y += dravo::ContractCell::kRowHeight;
        }
    }
    // Only index 1, the second button (发送 or 确认), acts; the first button of either alert does
    // nothing.
    void clickedButtonAtIndex(ui::AlertView& alert, long buttonIndex) override {
        if (buttonIndex != 1) return;
        // Records the address typed in the alert's first text field, in the order the alerts are
        // answered.
        if (alert.tag() == kMailContractTag) mailedTo.push_back(alert.textFieldAtIndex(0)->text());
        // Cancels through delegateContractStatus with the cid of the page's current contract, and
        // does nothing if no contract is set.
        if (alert.tag() == kCancelContractTag && contractModel()) delegateContractStatus(contractModel()->cid);
    }

    std::shared_ptr<ui::TableView> contracts;
    // Addresses the mail alert sent, compared whole by the test.
    std::vector<std::string> mailedTo;
};

class ContractSteps : public dravo::test::NetworkingTest {
protected:
    // The login model is set before the page is made, and its token "demo-token" is what the test
    // later finds the sandbox user by.
    void SetUp() override {
        NetworkingTest::SetUp();
        dravo::test::setScreenSize(375, 667);
        dravo::ETUIUtil::setLoginModel(dravo::LoginModel::getUserModelWithUserName("li", std::nullopt, "demo-token", "li01"));
        page = std::make_shared<ContractPage>("g1", im::ImConversationType::GroupChat);
        navigation = std::make_shared<ui::NavigationController>(page);
        navigation->setNavigationBarHidden(true);
        window = std::make_shared<ui::Window>(ui::Screen::mainScreen().bounds());
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        // Idles so the page loads before show() adds cells to its table.
        runUntilIdle();
        // The sandbox's review request in progress and its modification request with a document.
        page->show(dravo::ContractListModel::getContractModel(fnd::Array{
            fnd::Dictionary{{"cid", 1002}, {"cname", "劳动合同"}, {"ctype", 3}, {"cstatus", 0}, {"curl", ""}},
            fnd::Dictionary{{"cid", 1003},
                            {"cname", "采购合同"},
                            {"ctype", 2},
                            {"cstatus", 0},
                            {"curl", server.origin() + "/files/contract-1003.docx"}},
        }));
        // Counts each CONTRACTNEEDFRESH notification; the test expects exactly one.
        observers.add(fnd::NotificationCenter::defaultCenter(), "CONTRACTNEEDFRESH",
                      [this](const fnd::Notification&) { ++refreshes; });
        runUntilIdle();
    }

    // Plays the steps on the virtual clock, letting each request end before time moves on.
    int play(const std::string& path) {
        // A missing file reads as empty text, which parses to no steps; the EXPECT below then
        // fails and names the path.
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        const auto parsed = dravo::console::parseSteps(text.str());
        EXPECT_EQ(parsed.error, "");
        EXPECT_FALSE(parsed.steps.empty()) << path;
        // Stays -1 until the player reports its exit code through the callback.
        int code = -1;
        auto player = std::make_shared<dravo::console::StepPlayer>(parsed.steps, out, [&](int c) { code = c; });
        player->start();
        // At most 400 turns of 0.25 s, so 100 virtual seconds; if the steps never finish, play
        // returns -1.
        for (int turn = 0; turn < 400 && code < 0; ++turn) {
            // Waits until no HTTP request is in flight before moving the clock, so each response
            // is handled at the time it belongs to.
            EXPECT_TRUE(net::HttpClient::waitForIdle());
            advance(0.25);
        }
        player->stop();
        return code;
    }
    // Only `out` is filled, which is all linesInOrder reads here.
    walktest::Run printed() const {
        walktest::Run run;
        run.out = out.str();
        return run;
    }

    std::ostringstream out;
    std::shared_ptr<ContractPage> page;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<ui::Window> window;
    fnd::ObserverSet observers;
    int refreshes = 0;
};

TEST_F(ContractSteps, ViewForwardCancelAndModifyFromTheContractPage) {
    ASSERT_EQ(play(fixture("contract-actions.steps")), 0) << out.str();

    EXPECT_TRUE(linesInOrder(printed(), {
                                            "> tap 查看",
                                            "(HUD) 加载中",
                                            "== contract-1003.docx ==",
                                            "> back",
                                            "> tap 邮件转发",
                                            "(alert) 提示 | 该合同将被发送至以下邮箱地址 <取消> <发送>",
                                            "> type \"\" li@example.com",
                                            "> answer 发送",
                                            "> tap 取消审核",
                                            "(alert) 提示 | 是否确认取消? <取消> <确认>",
                                            "> answer 确认",
                                            "(alert) | 取消成功 <我知道了>",
                                            "> answer 我知道了",
                                            "> tap 我要修改",
                                            "== ModifyContractController ==",
                                            "  请添加备注",
                                            "> type 请添加备注 请把租期改为两年",
                                            "> tap 提交",
                                            "(HUD) 合同修改中...",
                                            "(alert) | 合同修改申请成功 <我知道了>",
                                            "> answer 我知道了",
                                        }));

    // The document behind 查看 is fetched exactly once.
    EXPECT_EQ(server.requestsTo("/files/contract-1003.docx").size(), 1u);
    EXPECT_EQ(page->mailedTo, std::vector<std::string>{"li@example.com"});

    // The cancel (cid 1002) and the edit (cid 1003 with its remark) are expected in that order, as
    // the steps played them.
    const auto manage = server.requestsTo("/cgi/service/contractmanage.aspx");
    ASSERT_EQ(manage.size(), 2u);
    EXPECT_EQ(manage[0].param("type"), "cancel");
    EXPECT_EQ(manage[0].formItems(), (sandbox::Fields{{"cid", "1002"}}));
    EXPECT_EQ(manage[1].param("type"), "edit");
    EXPECT_EQ(manage[1].formItems(), (sandbox::Fields{{"cid", "1003"}, {"remark", "请把租期改为两年"}}));
    {
        // The demo state is read under the server's mutex, since the server may still be touching
        // it.
        std::lock_guard<std::mutex> lock(server.demoMutex());
        auto& demo = server.demo();
        auto* user = demo.userByToken("demo-token");
        ASSERT_TRUE(user);
        EXPECT_EQ(demo.contract(*user, "1002"), nullptr) << "the cancelled request left the list";
        ASSERT_TRUE(demo.contract(*user, "1003"));
        EXPECT_EQ(demo.contract(*user, "1003")->remark, "请把租期改为两年");
    }

    // Back on the contract page, which was told to reload once.
    EXPECT_EQ(navigation->topViewController(), page);
    EXPECT_EQ(refreshes, 1);
    // The remark typed into the modify form is not left behind under MODIFYREMARKS once the
    // request succeeded.
    EXPECT_FALSE(fnd::UserDefaults::standardUserDefaults().stringForKey("MODIFYREMARKS"));
}

}  // namespace
}  // namespace walktest
