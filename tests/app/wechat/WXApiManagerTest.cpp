// The shared receiver of WeChat's answers: what reaches its delegate, and the
// payment results that reach the script with or without one.
#include <memory>
#include <string>
#include <vector>

#include "../bridge-payments/PayTestSupport.h"
#include "app/wechat/WXApiExtensions.h"
#include "app/wechat/WXApiManager.h"

namespace paytest {
namespace {

// Records the operations it answers; subclasses choose which.
struct Heard {
    // Labels of each handled call in arrival order, each with its key value, such as "auth:c1".
    std::vector<std::string> calls;
};

// Overrides no handler, so nothing is recorded for it.
class NoneDelegate : public dravo::WXApiManagerDelegate {};

// Overrides two handlers and writes into a Heard owned by the test, which must outlive the
// delegate.
class SomeDelegate : public dravo::WXApiManagerDelegate {
public:
    explicit SomeDelegate(Heard& h) : heard(h) {}
    void managerDidRecvMessageResponse(const svc::SendMessageToWXResp& r) override {
        heard.calls.push_back("message:" + std::to_string(r.errCode));
    }
    void managerDidRecvGetMessageReq(const svc::GetMessageFromWXReq&) override { heard.calls.push_back("getMessage"); }
    Heard& heard;
};

// Adds the remaining four handlers to SomeDelegate's two.
class AllDelegate : public SomeDelegate {
public:
    using SomeDelegate::SomeDelegate;
    void managerDidRecvAuthResponse(const svc::SendAuthResp& r) override {
        // A missing code is recorded as "(none)".
        heard.calls.push_back("auth:" + r.code.value_or("(none)"));
    }
    void managerDidRecvAddCardResponse(const svc::AddCardToWXCardPackageResp& r) override {
        heard.calls.push_back("cards:" + std::to_string(r.cardAry.size()));
    }
    void managerDidRecvShowMessageReq(const svc::ShowMessageFromWXReq& r) override {
        heard.calls.push_back("showMessage:" + r.message.title);
    }
    void managerDidRecvLaunchFromWXReq(const svc::LaunchFromWXReq&) override { heard.calls.push_back("launch"); }
};

class WXApiManagerTest : public PayTest {
protected:
    // One shared manager serves every test, and each test sets its own delegate.
    static dravo::WXApiManager& manager() { return dravo::WXApiManager::sharedManager(); }

    // One of every kind WeChat sends, in a fixed order.
    static void deliverEverything() {
        // Five responses and four requests. The pay response and the two base kinds have no
        // handler in these delegates.
        svc::SendMessageToWXResp message;
        message.errCode = -2;
        manager().onResp(message);
        svc::SendAuthResp auth;
        auth.code = "c1";
        manager().onResp(auth);
        svc::AddCardToWXCardPackageResp cards;
        cards.cardAry = {"card-1", "card-2"};
        manager().onResp(cards);
        svc::PayResp pay;
        pay.errCode = -1;
        manager().onResp(pay);
        svc::BaseResp other;
        // A plain base response, which matches no specific handler.
        manager().onResp(other);
        manager().onReq(svc::GetMessageFromWXReq{});
        svc::ShowMessageFromWXReq show;
        show.message.title = "合同";
        manager().onReq(show);
        manager().onReq(svc::LaunchFromWXReq{});
        manager().onReq(svc::BaseReq{});
    }
};

TEST_F(WXApiManagerTest, DelegateHearsOnlyWhatItAnswersAndPaymentsAlwaysReachTheScript) {
    auto runtime = startScript();
    Heard heard;
    struct Case {
        const char* name;
        std::shared_ptr<dravo::WXApiManagerDelegate> delegate;
        std::vector<std::string> calls;
    };
    // Both recording cases share heard, so it is cleared before each run.
    const Case cases[] = {
        {"no delegate", nullptr, {}},
        {"implements none", std::make_shared<NoneDelegate>(), {}},
        {"implements some", std::make_shared<SomeDelegate>(heard), {"message:-2", "getMessage"}},
        {"implements all", std::make_shared<AllDelegate>(heard),
         {"message:-2", "auth:c1", "cards:2", "getMessage", "showMessage:合同", "launch"}},
    };
    for (const auto& c : cases) {
        heard.calls.clear();
        probe().records.clear();
        // Setting nullptr or a new delegate replaces the one from the previous case.
        manager().setDelegate(c.delegate);
        deliverEverything();
        // Running the loop until idle delivers queued script events before the probe is read.
        runUntilIdle();
        EXPECT_EQ(heard.calls, c.calls) << c.name;
        // The one payment response, whoever the delegate is; nothing else reaches the script.
        ASSERT_EQ(probe().names(), std::vector<std::string>{"event:text"}) << c.name;
        // The event is named messageFormNative whatever the pay errCode.
        EXPECT_EQ(probe().all("event:text")[0], fnd::Value(fnd::Dictionary{{"name", "messageFormNative"}}));
    }
}

TEST_F(WXApiManagerTest, DelegateIsNotRetained) {
    Heard heard;
    auto delegate = std::make_shared<AllDelegate>(heard);
    // The manager holds the delegate weakly. Once the test drops its only reference, delegate()
    // reads nullptr and later deliveries reach no one.
    manager().setDelegate(delegate);
    EXPECT_EQ(manager().delegate(), delegate);
    delegate.reset();
    EXPECT_EQ(manager().delegate(), nullptr);
    deliverEverything();
    EXPECT_TRUE(heard.calls.empty());
}

TEST_F(WXApiManagerTest, PaymentReturnThroughTheOlderEntryReachesTheScriptWithoutADelegate) {
    // Sends WeChat's return URLs through the app delegate's URL handler.
    routeReturnsThroughTheAppDelegate();
    auto runtime = startScript();
    ASSERT_EQ(manager().delegate(), nullptr);
    // Each return code (success, -2 and -1) yields exactly one script event.
    for (const char* ret : {"0", "-2", "-1"}) {
        probe().records.clear();
        auto url = fnd::URL::URLWithString(std::string(kWeChatAppId) + "://pay/?returnKey=&ret=" + ret);
        ASSERT_TRUE(url);
        EXPECT_EQ(delegate->handleOpenURL(app(), *url), std::optional<bool>(true));
        runUntilIdle();
        EXPECT_EQ(probe().names(), std::vector<std::string>{"event:text"}) << ret;
    }
    // A sign-in answer with no delegate goes nowhere.
    probe().records.clear();
    auto oauth = fnd::URL::URLWithString(std::string(kWeChatAppId) + "://oauth?code=c1&state=s1&ret=0");
    ASSERT_TRUE(oauth);
    delegate->handleOpenURL(app(), *oauth);
    runUntilIdle();
    EXPECT_TRUE(probe().records.empty());
}

// errCode 0 maps to "0", -2 maps to "1", and every other code tried (-1, 1 and -3) maps to "-1".
TEST(WXPayStatus, CodesMapToTheStatusTexts) {
    struct Case {
        int errCode;
        const char* status;
    };
    for (auto [code, status] : {Case{0, "0"}, Case{-2, "1"}, Case{-1, "-1"}, Case{1, "-1"}, Case{-3, "-1"}})
        EXPECT_EQ(dravo::WXPay::statusText(code), status) << code;
}

}  // namespace
}  // namespace paytest
