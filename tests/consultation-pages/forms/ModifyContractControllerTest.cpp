/*
 * Tests the form that asks to change an existing contract, opened over a room with a record built
 * from JSON. The record's cid and name go into the form. The remark is checked for blanks and then
 * posted as an edit request with the id and the signed-in token. Each answer brings an alert, and
 * only dismissing the success alert (tag 8001) reloads the room and closes the form. One unsent
 * remark is kept under a single key shared by all contracts, cleared only on success.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "common/util/ETColor.h"
#include "consultation-pages/contracts/ContractListModel.h"
#include "consultation-pages/forms/FormsTestSupport.h"
#include "consultation-pages/forms/ModifyContractController.h"
#include "foundation/UserDefaults.h"

namespace dravo {
namespace {

class ModifyContractTest : public test::FormTest {
protected:
    std::shared_ptr<ModifyContractController> openFor(const fnd::Value& cid, const std::string& cname = "采购合同") {
        // ctype is fixed at 0, and at(0) throws if the JSON yields no record.
        auto records = ContractListModel::getContractModel(fnd::Array{fnd::Dictionary{{"cid", cid}, {"cname", cname}, {"ctype", 0}}});
        auto form = std::make_shared<ModifyContractController>();
        form->contractModel = records.at(0);
        push(form);
        return form;
    }
    static std::optional<std::string> draft() {
        return fnd::UserDefaults::standardUserDefaults().stringForKey(ModifyContractController::kRemarksKey);
    }
    // Counts requests to the service path, so an unchanged count means nothing left the form.
    std::vector<sandbox::RecordedRequest> edits() { return server.requestsTo("/cgi/service/contractmanage.aspx"); }
};

TEST_F(ModifyContractTest, ShowsTheNameAfterOneSpaceAndLaysOutTheForm) {
    struct Case {
        double width, height;
        std::optional<ui::Size> mode;
        ui::Rect label, remark;
    };
    const Case cases[] = {
        {375, 667, ui::Size{750, 1334}, {14, 84, 347, 42}, {14, 142, 347, 135}},
        {320, 480, ui::Size{640, 960}, {14, 69, 292, 42}, {14, 116, 292, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        test::setScreenSize(c.width, c.height);
        ui::Screen::mainScreen().setCurrentModeSize(c.mode);
        navigation.reset();
        auto form = openFor("1003");
        EXPECT_EQ(form->titleLabel()->text(), "修改合同");
        // The name is shown after exactly one leading space.
        EXPECT_EQ(form->contractLabel()->text(), " 采购合同");
        EXPECT_EQ(form->contractLabel()->frame(), c.label);
        EXPECT_EQ(form->contractLabel()->layer().borderColor(), ETColor::colorWithHex(0xDDDDDD, 1));
        EXPECT_EQ(form->contractLabel()->layoutMargins(), (ui::EdgeInsets{5, 5, 5, 5}));
        EXPECT_EQ(form->remarksText()->frame(), c.remark);
        EXPECT_EQ(form->remarksText()->PlaceholderLabel()->text(), "请添加备注");
        EXPECT_EQ(form->remarksText()->returnKeyType(), ui::ReturnKeyType::Done);
        ASSERT_TRUE(form->rightButton());
        EXPECT_EQ(form->rightButton()->currentTitle(), "提交");
        // The submit button sits 60 pt from the right edge of any screen, at y 20, 50 by 44.
        EXPECT_EQ(form->rightButton()->frame(), ui::Rect(c.width - 60, 20, 50, 44));
    }
}

TEST_F(ModifyContractTest, ABlankRemarkIsRefusedAndReturnEndsEditing) {
    auto form = openFor("1003");
    // Return gives the keyboard up and adds no line break.
    ASSERT_TRUE(test::typeText(form->remarksText(), "改第三条"));
    // Return gives up first responder and adds no line break.
    EXPECT_FALSE(test::typeText(form->remarksText(), "\n"));
    EXPECT_EQ(form->remarksText()->text(), "改第三条");
    EXPECT_FALSE(form->remarksText()->isFirstResponder());

    struct Case {
        const char* what;
        const char* typed;
        bool sent;
    };
    const Case cases[] = {
        {"nothing", "", false},
        {"spaces and tabs", "  \t ", false},
        {"an ideographic space", "\u3000", false},
        {"a line break is text", " \n", true},  // last: its success closes the form
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        form->remarksText()->setText(c.typed);
        const auto before = edits().size();
        ASSERT_TRUE(test::tap(form->rightButton()));
        settle();
        if (c.sent) {
            EXPECT_EQ(edits().size(), before + 1);
            EXPECT_EQ(edits().back().param("remark"), c.typed);
        } else {
            EXPECT_EQ(alertMessage(), "备注不能为空");
            EXPECT_EQ(edits().size(), before);
        }
        // The result is not checked, since a sent case may have already closed the form.
        test::pressAlertButton("我知道了");
    }
}

TEST_F(ModifyContractTest, AnswersOfTheServer) {
    struct Case {
        const char* what;
        // With no reply set, the sandbox handles the edit itself and accepts it.
        std::optional<sandbox::Reply> reply;  // none: the sandbox's own answer
        bool refused = false;                 // no server at all
        const char* notice;
        long tag;
        bool draftKept;
    };
    const Case cases[] = {
        {"accepted by the sandbox", std::nullopt, false, "合同修改申请成功", 8001, false},
        {"refused with a message", sandbox::Reply::json(fnd::Dictionary{{"isError", 1}, {"errormessage", "合同不存在"}}),
         false, "合同不存在", 0, true},
        {"refused without a message", sandbox::Reply::json(fnd::Dictionary{{"isError", 1}}), false, "合同修改申请失败", 0,
         true},
        {"not JSON", sandbox::Reply::text("<html>error</html>"), false, "合同修改申请失败", 0, true},
        {"no connection", std::nullopt, true, "网络不给力", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A draft is planted before each case, so draftKept shows whether that answer cleared it.
        fnd::UserDefaults::standardUserDefaults().setObject("旧草稿", ModifyContractController::kRemarksKey);
        AppConfig::shared().set(config::ApiBase, c.refused ? sandbox::ApiServer::refusedOrigin() + "/cgi" : server.apiBase());
        if (c.reply) server.answer("/cgi/service/contractmanage.aspx?type=edit", *c.reply);
        navigation.reset();
        refreshes = 0;
        auto form = openFor("1001");
        form->remarksText()->setText("请改第三条");
        const auto before = edits().size();
        ASSERT_TRUE(test::tap(form->rightButton()));
        runUntilIdle();
        // The HUD is counted after one idle pass but before settle, while the request is still
        // under way.
        EXPECT_EQ(huds(form->view()), 1u) << "合同修改中... while the request is under way";
        settle();
        EXPECT_EQ(huds(form->view()), 0u);
        EXPECT_EQ(alertMessage(), c.notice);
        EXPECT_EQ(alertTag(), c.tag);
        EXPECT_EQ(draft().has_value(), c.draftKept);
        // With no server no request is recorded, so the body is checked only for cases that reach
        // one.
        if (!c.refused) {
            const auto all = edits();
            ASSERT_EQ(all.size(), before + 1);
            const auto& sent = all.back();
            EXPECT_EQ(sent.method, "POST");
            EXPECT_EQ(sent.queryItems(), (sandbox::Fields{{"type", "edit"}, {"tok", "demo-token"}}));
            // The body carries exactly cid and remark. The name is not sent.
            EXPECT_EQ(sent.formItems(), (sandbox::Fields{{"cid", "1001"}, {"remark", "请改第三条"}}));
        }

        // Only the success notice's answer makes the room reload, and closes the form.
        ASSERT_TRUE(test::pressAlertButton("我知道了"));
        runUntilIdle();
        EXPECT_EQ(refreshes, c.tag == 8001 ? 1 : 0);
        EXPECT_EQ(navigation->topViewController() == form, c.tag != 8001);
    }
}

TEST_F(ModifyContractTest, RequestsCarryTheIdAsTextAndTheTokenEncoded) {
    // A token with + and & must reach the server whole, so it has to be encoded in the query.
    signIn("a+b&c");
    server.answerAlways("/cgi/service/contractmanage.aspx?type=edit",
                        sandbox::Reply::json(fnd::Dictionary{{"isError", 0}, {"errormessage", ""}}));
    struct Case {
        fnd::Value cid;
        std::optional<std::string> sent;
    };
    // A numeric cid is sent as the text "1002". A null or missing cid leaves the cid param out,
    // and param returns nullopt.
    const Case cases[] = {{1002, "1002"}, {"1003", "1003"}, {fnd::Value::null(), std::nullopt}, {fnd::Value(), std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cid.description());
        navigation.reset();
        auto form = openFor(c.cid);
        form->remarksText()->setText("改");
        ASSERT_TRUE(test::tap(form->rightButton()));
        // A second tap while the answer is on its way sends nothing more.
        ASSERT_TRUE(test::tap(form->rightButton()));
        settle();
        auto sent = edits();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].param("tok"), "a+b&c");
        EXPECT_EQ(sent[0].param("cid"), c.sent);
        // Recorded requests are cleared each round, so the single-request check applies only to
        // that round's two taps.
        server.clearRequests();
        test::pressAlertButton("我知道了");
        runUntilIdle();
    }
}

TEST_F(ModifyContractTest, AnUnsentRemarkWaitsForTheNextContract) {
    auto first = openFor("1001", "房屋租赁合同");
    ASSERT_TRUE(test::typeText(first->remarksText(), "租期改为两年"));
    // Backing out saves the typed remark without sending it.
    ASSERT_TRUE(test::tap(first->backButton()));
    runUntilIdle();
    EXPECT_EQ(draft(), "租期改为两年");
    EXPECT_TRUE(edits().empty());

    // One key for all contracts: the next form shows it, with the hint hidden.
    auto next = openFor("1003", "采购合同");
    // The draft is not tied to a contract id, so a different contract's form opens with it.
    EXPECT_EQ(next->remarksText()->text(), "租期改为两年");
    EXPECT_TRUE(next->remarksText()->PlaceholderLabel()->isHidden());

    // An emptied remark leaves the draft as it was.
    next->remarksText()->setText(" ");
    ASSERT_TRUE(test::tap(next->backButton()));
    runUntilIdle();
    EXPECT_EQ(draft(), "租期改为两年");

    // Sent with success, it is gone.
    auto last = openFor("1001");
    // Nothing is typed here, so the restored draft is what gets sent.
    ASSERT_TRUE(test::tap(last->rightButton()));
    settle();
    EXPECT_EQ(alertTag(), 8001);
    EXPECT_FALSE(draft());
    // Success clears the draft straight away, but the reload waits for the alert's button.
    EXPECT_EQ(refreshes, 0) << "not before the notice is answered";
}

TEST_F(ModifyContractTest, WithoutATokenNothingIsSentOrShown) {
    // Both a missing token and an empty one stop the submit with no request, no alert and no HUD.
    for (const auto& token : {std::optional<std::string>(), std::optional<std::string>("")}) {
        signIn(token);
        navigation.reset();
        auto form = openFor("1001");
        form->remarksText()->setText("改");
        ASSERT_TRUE(test::tap(form->rightButton()));
        settle();
        EXPECT_TRUE(edits().empty());
        EXPECT_FALSE(test::topAlert());
        EXPECT_EQ(huds(form->view()), 0u);
    }
}

}  // namespace
}  // namespace dravo
