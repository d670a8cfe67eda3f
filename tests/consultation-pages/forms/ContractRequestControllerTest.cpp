/*
 * Runs the same tests on the review form and the drafting form, driven by a table of what tells
 * the two apart. Each form is pushed over a room screen, filled in and submitted with its right
 * button. The tests check which blank input is refused before anything is sent, and what request
 * goes to the sandbox server. They also check how each answer is reported and when saved drafts
 * are cleared. The room is told to reload only once the success alert is dismissed, and that
 * dismissal closes the form. The last tests cover drafts kept separately per form and the tighter
 * layout on the smallest screen.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "consultation-pages/forms/DraftContractController.h"
#include "consultation-pages/forms/EditContractController.h"
#include "consultation-pages/forms/FormsTestSupport.h"
#include "foundation/UserDefaults.h"

namespace dravo {
namespace {

// What tells the two forms apart.
struct Form {
    const char* name;
    // Builds a fresh controller of the form's concrete type each time it is called.
    std::function<std::shared_ptr<ContractRequestController>()> make;
    const char* title;
    // ctype is the value sent in the create request's form body: "3" for review and "1" for
    // drafting.
    const char* ctype;
    const char* success;
    // tag is the alert tag on success. The other cases expect tag 0.
    long tag;
    const char* refused;
    const char* requestFailed;
    // nameKey and remarkKey are the UserDefaults keys where that form keeps unsent text.
    const char* nameKey;
    const char* remarkKey;
};
const Form kForms[] = {
    {"review", [] { return std::make_shared<DraftContractController>(); }, "审查合同", "3", "合同审查申请成功", 8003,
     "合同审核申请失败", "合同审核失败", "DRAFTCONTRACT", "DRAFTREMARKS"},
    {"drafting", [] { return std::make_shared<EditContractController>(); }, "起草合同", "1", "合同起草申请成功", 8002,
     "合同起草申请失败", "合同起草失败", "EDITCONTRACT", "EDITREMARKS"},
};

class ContractRequestTest : public test::FormTest {
protected:
    std::shared_ptr<ContractRequestController> open(const Form& f, const std::string& sid = "7") {
        auto form = f.make();
        // sid is set before the push, so it is already in place when the form loads.
        form->sid = sid;
        push(form);
        return form;
    }
    void fill(const std::shared_ptr<ContractRequestController>& form, const std::string& name, const std::string& remark) {
        form->contractText()->setText(name);
        form->remarksText()->setText(remark);
    }
    // Collects every request to the contract service path, whatever its type, so counts show
    // whether a tap sent anything.
    std::vector<sandbox::RecordedRequest> creates() { return server.requestsTo("/cgi/service/contractmanage.aspx"); }
    static std::optional<std::string> stored(const char* key) {
        return fnd::UserDefaults::standardUserDefaults().stringForKey(key);
    }
};

TEST_F(ContractRequestTest, NameAndRemarkMustHoldMoreThanBlanks) {
    // Every create request is answered with this error, so an alert saying "稍后再试" proves the input
    // passed the form's own checks and was sent.
    server.answerAlways("/cgi/service/contractmanage.aspx?type=create",
                        sandbox::Reply::json(fnd::Dictionary{{"isError", 1}, {"errormessage", "稍后再试"}}));
    struct Case {
        const char* what;
        const char* name;
        const char* remark;
        const char* notice;
    };
    // Spaces, tabs and U+3000 count as blank, but a line break counts as text and gets through to
    // the server.
    const Case cases[] = {
        {"no name", "", "请审核", "合同名称不能为空"},
        {"a name of spaces and tabs", " \t ", "请审核", "合同名称不能为空"},
        {"a name of an ideographic space", "\u3000", "请审核", "合同名称不能为空"},
        {"no remark", "劳动合同", "", "备注不能为空"},
        {"a blank remark", "劳动合同", "\t\u3000", "备注不能为空"},
        {"a name that is a line break", "\n", "请审核", "稍后再试"},
        {"a remark that is a line break", "劳动合同", "\n", "稍后再试"},
    };
    for (const auto& f : kForms) {
        // One form is reused across all cases. The alert is dismissed after each case, so the next
        // tap starts clean.
        auto form = open(f);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(f.name) + ": " + c.what);
            fill(form, c.name, c.remark);
            const auto before = creates().size();
            ASSERT_TRUE(test::tap(form->rightButton()));
            settle();
            EXPECT_EQ(alertMessage(), c.notice);
            // Only cases that reach the server add a request. The others are refused before
            // sending.
            EXPECT_EQ(creates().size(), before + (std::string(c.notice) == "稍后再试" ? 1 : 0));
            ASSERT_TRUE(test::pressAlertButton("我知道了"));
        }
    }
}

TEST_F(ContractRequestTest, EachFormCreatesItsKindOfRequestInTheRoomsService) {
    for (const auto& f : kForms) {
        // The empty sid case is included to show that the sid field is left out of the body
        // entirely when empty.
        for (const std::string sid : {"7", ""}) {
            SCOPED_TRACE(std::string(f.name) + " sid '" + sid + "'");
            server.clearRequests();
            // Resetting navigation makes push build a fresh room stack for each round.
            navigation.reset();
            auto form = open(f, sid);
            EXPECT_EQ(form->titleLabel()->text(), f.title);
            fill(form, "房屋买卖合同", "请尽快");
            // Holding the request keeps the HUD up, so the second tap comes while a submit is
            // still in flight.
            auto hold = server.holdNext("/cgi/service/contractmanage.aspx");
            ASSERT_TRUE(test::tap(form->rightButton()));
            ASSERT_TRUE(hold->waitUntilArrived());
            runUntilIdle();
            EXPECT_EQ(huds(form->view()), 1u);
            // The second tap must be accepted as a touch, but the count check at 346 requires that
            // it sends no second request.
            ASSERT_TRUE(test::tap(form->rightButton())) << "a second 提交 while the answer is on its way";
            hold->release();
            settle();

            auto sent = creates();
            ASSERT_EQ(sent.size(), 1u) << "the second tap sent nothing";
            EXPECT_EQ(sent[0].queryItems(), (sandbox::Fields{{"type", "create"}, {"tok", "demo-token"}}));
            sandbox::Fields form_items{{"cname", "房屋买卖合同"}, {"ctype", f.ctype}, {"remark", "请尽快"}};
            // sid goes last in the form body, and only when it is not empty.
            if (!sid.empty()) form_items.push_back({"sid", sid});
            EXPECT_EQ(sent[0].formItems(), form_items);
            EXPECT_EQ(huds(form->view()), 0u);
            if (sid.empty()) {
                // With no sid the sandbox has no service to attach to and answers with its own
                // error, so no contract is stored.
                EXPECT_EQ(alertMessage(), "服务不存在") << "the sandbox needs the service";
            } else {
                EXPECT_EQ(alertMessage(), f.success);
                EXPECT_EQ(alertTag(), f.tag);
                // The sandbox's demo data is read under its mutex, since the server runs apart
                // from the test thread.
                std::lock_guard<std::mutex> lock(server.demoMutex());
                const auto& list = server.demo().userByToken("demo-token")->contracts["7"];
                ASSERT_FALSE(list.empty());
                EXPECT_EQ(list.front().cname, "房屋买卖合同");
                // The stored contract keeps the form's ctype and starts with status 0.
                EXPECT_EQ(std::to_string(list.front().ctype), f.ctype);
                EXPECT_EQ(list.front().cstatus, 0);
            }
            ASSERT_TRUE(test::pressAlertButton("我知道了"));
            runUntilIdle();
        }
    }
}

TEST_F(ContractRequestTest, AnswersOfTheServerWithEachFormsTexts) {
    struct Case {
        const char* what;
        std::optional<sandbox::Reply> reply;
        bool noServer;
        bool success;
        // A pointer to a Form member picks that form's own text. When it is null, serverMessage
        // gives the expected text instead.
        const char* Form::*notice;   // the form's own text, or
        const char* serverMessage;   // the server's
    };
    const Case cases[] = {
        {"accepted", sandbox::Reply::json(fnd::Dictionary{{"isError", 0}, {"errormessage", ""}}), false, true,
         &Form::success, nullptr},
        {"refused with a message", sandbox::Reply::json(fnd::Dictionary{{"isError", 1}, {"errormessage", "今日申请已满"}}),
         false, false, nullptr, "今日申请已满"},
        {"refused without one", sandbox::Reply::json(fnd::Dictionary{{"isError", "1"}}), false, false, &Form::refused,
         nullptr},
        {"not JSON", sandbox::Reply::text("busy", 200), false, false, &Form::refused, nullptr},
        {"no connection", std::nullopt, true, false, &Form::requestFailed, nullptr},
    };
    for (const auto& f : kForms) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(f.name) + ": " + c.what);
            auto& defaults = fnd::UserDefaults::standardUserDefaults();
            // Old drafts are stored first, so the test can see that only success clears them.
            defaults.setObject("旧名", f.nameKey);
            defaults.setObject("旧备注", f.remarkKey);
            AppConfig::shared().set(config::ApiBase,
                                    c.noServer ? sandbox::ApiServer::refusedOrigin() + "/cgi" : server.apiBase());
            if (c.reply) server.answer("/cgi/service/contractmanage.aspx?type=create", *c.reply);
            navigation.reset();
            refreshes = 0;
            auto form = open(f);
            fill(form, "借款合同", "请审核第五条");
            ASSERT_TRUE(test::tap(form->rightButton()));
            settle();
            EXPECT_EQ(huds(form->view()), 0u);
            EXPECT_EQ(alertMessage(), c.notice ? f.*c.notice : c.serverMessage);
            EXPECT_EQ(alertTag(), c.success ? f.tag : 0);
            // Drafts survive every failure, including an unreachable server, and go only on
            // success.
            EXPECT_EQ(stored(f.nameKey).has_value(), !c.success);
            EXPECT_EQ(stored(f.remarkKey).has_value(), !c.success);
            // No reload notification goes out while the alert is still up.
            EXPECT_EQ(refreshes, 0);
            ASSERT_TRUE(test::pressAlertButton("我知道了"));
            runUntilIdle();
            // Dismissing the success alert posts one CONTRACTNEEDFRESH and pops the form.
            // Dismissing a failure alert leaves the form on top.
            EXPECT_EQ(refreshes, c.success ? 1 : 0);
            EXPECT_EQ(navigation->topViewController() == form, !c.success);
        }
    }
}

TEST_F(ContractRequestTest, UnsentInputIsKeptPerForm) {
    for (const auto& f : kForms) {
        SCOPED_TRACE(f.name);
        navigation.reset();
        auto form = open(f);
        ASSERT_TRUE(test::typeText(form->contractText(), "租赁合同"));
        ASSERT_TRUE(test::typeText(form->remarksText(), "押金条款"));
        // typeText returns false for Return, which ends editing without adding a line break.
        EXPECT_FALSE(test::typeText(form->remarksText(), "\n")) << "Return ends editing";
        EXPECT_EQ(form->remarksText()->text(), "押金条款");
        // Leaving by the back button is what saves the typed text under the form's keys.
        ASSERT_TRUE(test::tap(form->backButton()));
        runUntilIdle();
        EXPECT_EQ(stored(f.nameKey), "租赁合同");
        EXPECT_EQ(stored(f.remarkKey), "押金条款");

        auto again = open(f);
        EXPECT_EQ(again->contractText()->text(), "租赁合同");
        EXPECT_EQ(again->remarksText()->text(), "押金条款");
        // A restored remark hides the placeholder straight away.
        EXPECT_TRUE(again->remarksText()->PlaceholderLabel()->isHidden());

        // Emptied fields leave the earlier drafts in place.
        fill(again, "", " ");
        ASSERT_TRUE(test::tap(again->backButton()));
        runUntilIdle();
        EXPECT_EQ(stored(f.nameKey), "租赁合同");
        EXPECT_EQ(stored(f.remarkKey), "押金条款");
    }
    // The two forms keep separate drafts.
    EXPECT_EQ(stored("DRAFTCONTRACT"), "租赁合同");
    // Both keys hold the same name only because each form's loop saved it under its own key.
    EXPECT_EQ(stored("EDITCONTRACT"), "租赁合同");
}

TEST_F(ContractRequestTest, FieldsSitCloserOnTheSmallestScreen) {
    struct Case {
        double width, height;
        std::optional<ui::Size> mode;
        ui::Rect name, remark;
    };
    // The margin is 14 on both sides, so width − 28 gives 292 and 347. Only the 320×480 screen
    // with a 640×960 mode gets the tighter layout. There the name sits at y 69, 15 pt higher, the
    // remark 5 pt below it instead of 16, and 100 tall instead of 135.
    const Case cases[] = {
        {375, 667, ui::Size{750, 1334}, {14, 84, 347, 42}, {14, 142, 347, 135}},
        {320, 480, ui::Size{640, 960}, {14, 69, 292, 42}, {14, 116, 292, 100}},
        {320, 568, std::nullopt, {14, 84, 292, 42}, {14, 142, 292, 135}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        test::setScreenSize(c.width, c.height);
        // The mode size is set alongside the point size, since a 320 pt width alone still gives
        // the normal layout at 568 tall.
        ui::Screen::mainScreen().setCurrentModeSize(c.mode);
        navigation.reset();
        auto form = open(kForms[0]);
        EXPECT_EQ(form->contractText()->frame(), c.name);
        EXPECT_EQ(form->remarksText()->frame(), c.remark);
        EXPECT_EQ(form->contractText()->returnKeyType(), ui::ReturnKeyType::Done);
        EXPECT_EQ(form->contractText()->leftViewMode(), ui::TextFieldViewMode::Always);
        ASSERT_TRUE(form->contractText()->attributedPlaceholder());
        EXPECT_EQ(form->contractText()->attributedPlaceholder()->string(), "请填写合同名称");
    }
}

}  // namespace
}  // namespace dravo
