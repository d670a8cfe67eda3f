// The application delegate's URL routing and the contract alert.
#include "ShellTestSupport.h"

#include "app/bridge/InteractiveManager.h"
#include "services/AlipayKit.h"
#include "services/SocialShareKit.h"

namespace shelltest {
namespace {

// Adds no state beyond ShellTest. Each test calls launch() itself and clears the shared call
// record before the call it checks.
class UrlRouting : public ShellTest {};

// Each row gives a URL, its source app, the share kit's answer, the expected return value, the
// calls made and the last call's arguments. A safepay URL on the payment scheme, in any letter
// case, from the payment app goes to AlipayKit and returns true. From another known source it goes
// to the share kit and returns its answer, as QQ and WeChat URLs do. Unknown schemes or sources
// make no call and return true.
TEST_F(UrlRouting, RoutesByHostThenBySourceApplication) {
    struct Case {
        const char* url;
        const char* source;
        bool shareAnswers;
        bool expected;
        std::vector<std::string> calls;
        fnd::Array lastArguments;
    };
    // The expected argument is the whole URL text as passed in. The second row shows that an
    // upper-case scheme is kept as written.
    const std::string safepay = "dravoappalipay://safepay/?resultStatus=9000";
    const std::vector<Case> cases = {
        {"dravoappalipay://safepay/?resultStatus=9000", "dravo.sandbox.payapp", true, true,
         {"AlipayKit.processOrderWithPaymentResult"}, {safepay}},
        {"DravoAppAlipay://safepay/?resultStatus=9000", "dravo.sandbox.payapp", true, true,
         {"AlipayKit.processOrderWithPaymentResult"}, {"DravoAppAlipay://safepay/?resultStatus=9000"}},
        // A payment result from another app, or on another scheme, is no payment result.
        {"dravoappalipay://safepay/?resultStatus=9000", "com.tencent.xin", false, false,
         {"SocialShareKit.handleOpenURL"}, {safepay}},
        {"evilscheme://safepay/?resultStatus=9000", "com.example.evil", false, true, {}, {}},
        {"evilscheme://safepay/?resultStatus=9000", "dravo.sandbox.payapp", false, true, {}, {}},
        {"dravoappalipay://safepay/?resultStatus=9000", "com.example.evil", false, true, {}, {}},
        {"tencent1104567890://qzapp/mqzone/0", "com.tencent.mqq", true, true,
         {"SocialShareKit.handleOpenURL"}, {"tencent1104567890://qzapp/mqzone/0", "(null)"}},
        {"tencent1104567890://qzapp/mqzone/0", "com.tencent.mqq", false, false,
         {"SocialShareKit.handleOpenURL"}, {"tencent1104567890://qzapp/mqzone/0", "(null)"}},
        {"wx0123456789abcdef://oauth?code=c1&state=s", "com.tencent.xin", false, false,
         {"SocialShareKit.handleOpenURL"}, {"wx0123456789abcdef://oauth?code=c1&state=s"}},
        {"wx0123456789abcdef://platformId=wechat", "com.tencent.xin", true, true,
         {"SocialShareKit.handleOpenURL"}, {"wx0123456789abcdef://platformId=wechat"}},
        {"someapp://anything", "com.example.other", false, true, {}, {}},
    };
    // One launch serves all rows, so each row clears the record and sets the share kit's answer
    // before opening its URL.
    launch();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.url) + " from " + c.source);
        svc::CallRecord::shared().clear();
        svc::SocialShareKit::sharedInstance().setHandlesURLs(c.shareAnswers);
        auto url = fnd::URL::URLWithString(c.url);
        ASSERT_TRUE(url);
        EXPECT_EQ(app().openURLFromApplication(*url, c.source), c.expected);
        EXPECT_EQ(svc::CallRecord::shared().names(), c.calls);
        // Arguments are compared only when a call is expected, since with no call there is no last
        // call to read.
        if (!c.calls.empty()) {
            EXPECT_EQ(svc::CallRecord::shared().calls().back().arguments, c.lastArguments);
        }
    }
}

// A pay return on the registered WeChat scheme from the WeChat source returns true even though the
// share kit declines it. It is then passed to WeChatApi after the share kit.
TEST_F(UrlRouting, WeChatPayReturnIsAlsoHandedToTheBridgeModule) {
    launch();
    svc::SocialShareKit::sharedInstance().setHandlesURLs(false);
    svc::CallRecord::shared().clear();
    auto url = fnd::URL::URLWithString(std::string(kWeChatAppId) + "://pay/?ret=0");
    EXPECT_TRUE(app().openURLFromApplication(*url, "com.tencent.xin"));
    EXPECT_EQ(svc::CallRecord::shared().names(),
              (std::vector<std::string>{"SocialShareKit.handleOpenURL", "WeChatApi.handleOpenURL"}));
}

// The older open-URL entry hands the URL to WeChatApi once, with no share kit call here. It
// returns false for a URL that is not on the registered scheme.
TEST_F(UrlRouting, TheOlderEntryHandsTheUrlToWeChatWithTheSharedManager) {
    launch();
    svc::CallRecord::shared().clear();
    auto url = fnd::URL::URLWithString("otherapp://x");
    EXPECT_FALSE(*delegate->handleOpenURL(app(), *url)) << "not a WeChat URL for the registered app";
    EXPECT_EQ(svc::CallRecord::shared().names(), (std::vector<std::string>{"WeChatApi.handleOpenURL"}));
}

// info builds the userInfo of a chat local notification. When sendType is nullopt, sendtype is
// left out entirely, so the missing-key case is tested apart from other values.
class ContractAlert : public ShellTest {
protected:
    static fnd::Dictionary info(const std::string& chatter, std::optional<std::string> sendType) {
        fnd::Dictionary d{{"MessageType", 1}, {"ConversationChatter", chatter}};
        if (sendType) d["sendtype"] = *sendType;
        return d;
    }
    // The system hands a due local notification to the active app.
    void deliver(const std::shared_ptr<ui::LocalNotification>& n) {
        app().presentLocalNotificationNow(n);
        // runUntilIdle lets the delegate finish handling before the test looks at alerts or the
        // stack.
        runUntilIdle();
    }
};

// Only the exact lower-case value contract asks first. Contract with a capital, another value or
// no sendtype at all opens the room at once. Each case ends by answering the alert or popping the
// room, so the next one starts with a stack of one.
TEST_F(ContractAlert, OnlyAContractNotificationAsksFirst) {
    struct Case {
        std::optional<std::string> sendType;
        bool alert;
    };
    launch();
    for (const Case& c : {Case{"contract", true}, Case{std::nullopt, false}, Case{"service", false},
                          Case{"Contract", false}}) {
        SCOPED_TRACE(c.sendType.value_or("(none)"));
        const auto alertsBefore = ui::AlertView::visibleAlerts().size();
        deliver(localNotification(info("g1", c.sendType)));
        EXPECT_EQ(ui::AlertView::visibleAlerts().size(), alertsBefore + (c.alert ? 1 : 0));
        if (c.alert) {
            auto alert = ui::AlertView::visibleAlerts().back();
            EXPECT_FALSE(alert->title());
            EXPECT_EQ(alert->message(), "您有新的合同是否查看");
            EXPECT_EQ(alert->buttonTitleAtIndex(0), "查看");
            EXPECT_EQ(alert->buttonTitleAtIndex(1), "取消");
            EXPECT_EQ(alert->cancelButtonIndex(), 0);
            // An alert with tag 1 is ignored by the delegate, as the last test in this file shows.
            EXPECT_EQ(alert->tag(), 9877);
            EXPECT_EQ(stack().size(), 1u) << "nothing opens before the answer";
            // Index 1 leaves the stack unchanged, so the next case starts from the root alone.
            alert->dismissWithClickedButtonIndex(1, false);
        } else {
            ASSERT_EQ(stack().size(), 2u) << "the room opens at once";
            navi().popViewControllerAnimated(false);
        }
    }
}

// Button 1 is tried first and leaves one controller. Button 0 then pushes the group room opened on
// its contract page, and the root controller's contract flag is back to false once the room is
// open.
TEST_F(ContractAlert, ViewOpensTheRoomOnItsContractPageAndCancelLeavesTheStack) {
    struct Case {
        long button;
        std::size_t stackSize;
    };
    launch();
    for (const Case& c : {Case{1, 1}, Case{0, 2}}) {
        SCOPED_TRACE(c.button);
        deliver(localNotification(info("g1", "contract")));
        auto alert = ui::AlertView::visibleAlerts().back();
        // pressButtonAtIndex reports whether the press went through, and a false here stops the
        // case.
        ASSERT_TRUE(alert->pressButtonAtIndex(c.button));
        ASSERT_EQ(stack().size(), c.stackSize);
        if (c.button == 0) {
            auto room = std::dynamic_pointer_cast<dravo::ChatViewController>(stack().back());
            ASSERT_TRUE(room);
            EXPECT_EQ(room->conversationChatter(), "g1");
            EXPECT_EQ(room->conversationType(), im::ImConversationType::GroupChat);
            EXPECT_TRUE(room->isOrContract);
            EXPECT_FALSE(root().isOrContract()) << "cleared after the opening";
        }
    }
}

// Two alerts are up, and the delegate's stored notification is the later one. Answering the first
// still opens g1, so the answer follows the alert's own notification, not the last one delivered.
TEST_F(ContractAlert, AnswerOpensTheRoomOfItsOwnNotification) {
    launch();
    deliver(localNotification(info("g1", "contract")));
    auto first = ui::AlertView::visibleAlerts().back();
    deliver(localNotification(info("g2", "contract")));
    ASSERT_EQ(ui::AlertView::visibleAlerts().size(), 2u);
    ASSERT_EQ(delegate->notification()->userInfo->at("ConversationChatter"), fnd::Value("g2"));

    ASSERT_TRUE(first->pressButtonAtIndex(0));
    ASSERT_EQ(stack().size(), 2u);
    auto room = std::dynamic_pointer_cast<dravo::ChatViewController>(stack().back());
    ASSERT_TRUE(room);
    EXPECT_EQ(room->conversationChatter(), "g1");
}

// An alert with tag 1 answered with button 0 sets no contract flag and pushes nothing.
TEST_F(ContractAlert, OtherAlertsAndButtonsAreIgnored) {
    launch();
    ui::AlertView other(std::nullopt, std::string("x"), {}, std::string("ok"));
    other.setTag(1);
    delegate->clickedButtonAtIndex(other, 0);
    EXPECT_FALSE(root().isOrContract());
    EXPECT_EQ(stack().size(), 1u);
}

}  // namespace
}  // namespace shelltest
