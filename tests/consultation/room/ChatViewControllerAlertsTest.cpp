// The room's answers to its alerts and the conversation screen's, by tag and
// button: forwarding a contract by mail, the cancel confirmation and its
// notice, the call offer, and the clear-chat confirmation.
#include "RoomListsTestSupport.h"

#include <functional>

#include "consultation-pages/contracts/ContractCell.h"
#include "consultation-pages/contracts/ContractListModel.h"
#include "ui/Application.h"
#include "ui/TextField.h"

namespace dravo::test {
namespace {

using sandbox::Reply;

// Route of the send call, with its type in the query; a case's own reply is queued on it before
// mailing.
constexpr const char* kSendRoute = "/cgi/service/contractmanage.aspx?type=send";

// Adds the steps for mailing a contract from the contract list and for reading the notice that
// follows.
class RoomAlertTest : public RoomTest {
protected:
    // The card's "邮件转发", the address typed into the alert, then "发送".
    void mailContract(long row, const std::string& address) {
        // Takes the card at the given row of section 0. Its mail button must open the alert tagged
        // kMailContractTag, whose first text field takes the address.
        auto card = std::dynamic_pointer_cast<ContractCell>(
            room->contractList()->cellForRowAtIndexPath(ui::IndexPath::indexPathForRow(row, 0)));
        ASSERT_TRUE(card);
        ASSERT_TRUE(tap(card->mailButton()));
        auto alert = topAlert();
        ASSERT_TRUE(alert);
        ASSERT_EQ(alert->tag(), ParleMessageViewController::kMailContractTag);
        alert->textFieldAtIndex(0)->setText(address);
        ASSERT_TRUE(pressAlertButton("发送"));
        // settle lets any request the send starts finish, and lets its notice come up.
        settle();
    }
    std::string noticeShown() {
        auto alert = topAlert();
        if (!alert) return "(none)";
        // A notice has no title and one button. With no alert up, this returns (none), which
        // matches no expected notice, so a missing notice fails plainly.
        EXPECT_FALSE(alert->title());
        EXPECT_EQ(alert->buttonTitleAtIndex(0), "我知道了");
        return alert->message().value_or("");
    }
    std::vector<sandbox::SentMail> sentMails() {
        // The demo state is guarded by the sandbox's mutex, so the mails are copied out under the
        // lock.
        std::lock_guard lock(server.demoMutex());
        return server.demo().sentMails;
    }
};

TEST_F(RoomAlertTest, AContractGoesByMailOnlyToAnAddress) {
    struct Case {
        const char* what;
        std::string address;
        std::optional<Reply> reply;  // nothing: the sandbox's own answer
        const char* notice;
        std::size_t requests;
    };
    // Empty and whitespace-only addresses, and one with no domain, are stopped before any request.
    // An errormessage in the reply is shown as it is, while a refusal without text, a non-JSON
    // body and a 500 all get the same fallback notice.
    const Case cases[] = {
        {"empty", "", std::nullopt, "邮箱不能为空", 0},
        {"blank", "  \t", std::nullopt, "邮箱不能为空", 0},
        {"no domain", "li@", std::nullopt, "邮箱错误", 0},
        {"good", "li@example.com", std::nullopt, "邮件发送成功", 1},
        {"refused", "li@example.com", Reply::json(fnd::Dictionary{{"errorCode", 2}, {"errormessage", "合同不存在"}}), "合同不存在", 1},
        {"refused without text", "li@example.com", Reply::json(fnd::Dictionary{{"errorCode", 2}}), "网络不给力", 1},
        {"not JSON", "li@example.com", Reply::text("<html>oops</html>", 200, "text/html"), "网络不给力", 1},
        {"server error", "li@example.com", Reply::text("busy", 500), "网络不给力", 1},
    };
    open({.group = "g1", .sid = "7", .mobile = "", .contract = true});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.clearRequests();
        if (c.reply) server.answer(kSendRoute, *c.reply);
        const auto mails = sentMails().size();
        // Row 3 holds the contract with cid 1004, which every sent request must carry.
        mailContract(3, c.address);
        EXPECT_EQ(noticeShown(), c.notice);
        const auto requests = server.requestsTo("/cgi/service/contractmanage.aspx");
        ASSERT_EQ(requests.size(), c.requests);
        if (c.requests) {
            EXPECT_EQ(requests[0].method, "POST");
            EXPECT_EQ(requests[0].formItems(), (sandbox::Fields{{"cid", "1004"}, {"email", "li@example.com"}}));
            // The form body carries cid and email; the query carries type and the token.
            EXPECT_EQ(requests[0].queryItems(), (sandbox::Fields{{"type", "send"}, {"tok", "demo-token"}}));
        }
        // The sandbox records a mail only when the success notice is shown.
        EXPECT_EQ(sentMails().size(), mails + (std::string(c.notice) == "邮件发送成功" ? 1 : 0));
        pressAlertButton("我知道了");
        EXPECT_EQ(room->contractData().size(), 10u) << "a notice changes nothing else";
    }
    ASSERT_FALSE(sentMails().empty());
    EXPECT_EQ(sentMails().back().cid, "1004");
}

TEST_F(RoomAlertTest, TheMailRequestCarriesTheTokenEncodedAndNeedsOne) {
    open({.group = "g1", .sid = "7", .mobile = "", .contract = true});
    // A token with a space, & and = must be percent-encoded in the query and arrive decoded.
    signIn("a b&c=d");
    mailContract(3, "li@example.com");
    auto requests = server.requestsTo("/cgi/service/contractmanage.aspx");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].query.find("tok=a%20b%26c%3Dd"), std::string::npos) << requests[0].query;
    EXPECT_EQ(requests[0].param("tok"), "a b&c=d");
    pressAlertButton("我知道了");

    // An empty token and no login at all both stop the send before any request is made.
    for (auto token : {std::optional<std::string>(""), std::optional<std::string>()}) {
        server.clearRequests();
        if (token) signIn(*token);
        else ETUIUtil::setLoginModel(nullptr);
        const auto alerts = shownAlerts().size();
        mailContract(3, "li@example.com");
        EXPECT_TRUE(server.requestsTo("/cgi/service/contractmanage.aspx").empty());
        EXPECT_EQ(shownAlerts().size(), alerts + 1) << "only the mail alert itself";
    }
}

TEST_F(RoomAlertTest, ConfirmingACancelCancelsItAndTheNoticeReloadsTheContracts) {
    open({.group = "g1", .sid = "7", .mobile = "", .contract = true});
    // The chat keeps its rows through all of it.
    room->dataArray().push_back(fnd::Value(std::string("10:00")));
    ASSERT_EQ(room->contractData()[0]->cname, "房屋租赁合同");
    auto cancel = findButtonByTitle(room->contractList(), "取消起草");
    ASSERT_TRUE(cancel);
    ASSERT_TRUE(tap(cancel));
    ASSERT_TRUE(topAlert());
    EXPECT_EQ(topAlert()->tag(), ParleMessageViewController::kCancelContractTag);
    // The confirmation's cancel button sends nothing.
    pressAlertButton("取消");
    settle();
    EXPECT_TRUE(server.requestsTo("/cgi/service/contractmanage.aspx").empty());

    tap(cancel);
    // Confirming sends the cancel. The success notice, tagged kCancelledTag, comes up while the
    // list is not yet reloaded.
    pressAlertButton("确认");
    settle();
    ASSERT_TRUE(topAlert());
    EXPECT_EQ(topAlert()->message(), "取消成功");
    EXPECT_EQ(topAlert()->tag(), ParleMessageViewController::kCancelledTag);
    EXPECT_EQ(room->contractData()[0]->cname, "房屋租赁合同") << "the list reloads when the notice is answered";
    pressAlertButton("我知道了");
    settle();
    // Answering the notice asks for page 1 again, and the list now leads with a different
    // contract.
    EXPECT_EQ(room->contractData()[0]->cname, "劳动合同");
    EXPECT_EQ(pagesAsked(), (std::vector<std::string>{"1", "1"}));
    // The chat row pushed earlier is still the only one, so the contract steps leave dataArray
    // alone.
    EXPECT_EQ(room->dataArray().size(), 1u);
}

TEST_F(RoomAlertTest, OnlyTheClearChatConfirmationEmptiesTheChat) {
    struct Case {
        const char* what;
        std::function<void(ChatViewController&)> show;
        const char* press;
        bool cleared;
    };
    // Shows the clear-chat confirmation with the room as its delegate.
    const auto confirm = [](ChatViewController& room) {
        std::make_shared<ui::AlertView>(std::string("提示"), std::string("确定删除吗？"),
                                        std::weak_ptr<ui::AlertViewDelegate>(room.sharedSelf<ChatViewController>()),
                                        std::string("取消"), std::vector<std::string>{"确定"})
            ->show();
    };
    // The call offer's confirm button does not clear the chat, so the room tells its alerts apart
    // by more than the button title pressed.
    const Case cases[] = {
        {"confirmed", confirm, "确定", true},
        {"cancelled", confirm, "取消", false},
        {"a notice", [](ChatViewController& room) { room.showAlert("邮件发送成功"); }, "我知道了", false},
        {"no number", [](ChatViewController& room) { room.mobile = "—"; room.phoneClick(); }, "我知道了", false},
        {"call offer", [](ChatViewController& room) { room.mobile = "110"; room.phoneClick(); }, "确认", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case opens a fresh room and adds one row, so a clear can be seen.
        open({.group = "g1", .sid = "7", .mobile = "", .contract = false});
        room->dataArray().push_back(fnd::Value(std::string("10:00")));
        c.show(*room);
        ASSERT_TRUE(pressAlertButton(c.press));
        runUntilIdle();
        EXPECT_EQ(room->dataArray().empty(), c.cleared);
    }
}

}  // namespace
}  // namespace dravo::test
