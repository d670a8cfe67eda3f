// The WeChat Pay test screen as a tester uses it.
#include "../bridge-payments/PayTestSupport.h"
#include "app/wechat/PayController.h"
#include "net/HttpClient.h"
#include "sandbox/ApiServer.h"
#include "support/UiHarness.h"

namespace paytest {
namespace {

// Each test starts with a 375 by 667 screen, the pay screen as the key window's root and its view
// loaded, so the buttons and fields exist before any lookup.
class PayScreen : public PayTest {
protected:
    void SetUp() override {
        PayTest::SetUp();
        dravo::test::setScreenSize(375, 667);
        screen = std::make_shared<dravo::PayController>();
        keyWindowWithRoot();
        window->setRootViewController(screen);
        screen->view();
    }
    std::shared_ptr<dravo::PayController> screen;
};

TEST_F(PayScreen, ShowsTwoButtonsAndTwoFields) {
    auto view = screen->view();
    EXPECT_EQ(view->backgroundColor(), std::optional<ui::Color>(ui::Color::whiteColor()));
    struct Expected {
        const char* title;
        ui::Rect frame;
    };
    // Buttons are found by title, so each title must be unique on the screen.
    for (const auto& e : {Expected{"微信支付", ui::Rect(100, 50, 175, 50)},
                          Expected{"微信确认支付支付", ui::Rect(100, 200, 275, 50)}}) {
        auto button = dravo::test::findButtonByTitle(view, e.title);
        ASSERT_TRUE(button) << e.title;
        EXPECT_EQ(button->frame(), e.frame) << e.title;
        EXPECT_EQ(button->titleColorForState(ui::ControlState::Normal), std::optional<ui::Color>(ui::Color::blueColor())) << e.title;
    }
    ASSERT_TRUE(screen->prepay() && screen->nonce());
    EXPECT_EQ(screen->prepay()->placeholder(), "输入订单号");
    EXPECT_EQ(screen->prepay()->frame(), ui::Rect(50, 100, 275, 50));
    EXPECT_EQ(screen->nonce()->placeholder(), "输入随机号");
    EXPECT_EQ(screen->nonce()->frame(), ui::Rect(50, 150, 275, 50));
}

TEST_F(PayScreen, ConfirmSendsTheSignedRequestForWhatWasTyped) {
    struct Case {
        const char* prepay;
        const char* nonce;
    };
    // Three inputs: a realistic order and nonce, both fields empty, and a blank order with a
    // one-letter nonce.
    for (auto [prepay, nonce] : {Case{"wx2014102720093955", "5K8264ILTKCH16CQ"}, Case{"", ""}, Case{" ", "n"}}) {
        // Clearing the fields first keeps text from the previous case out of this one.
        screen->prepay()->setText("");
        screen->nonce()->setText("");
        // Empty strings are not typed, because the cleared field already holds them.
        if (*prepay) {
            ASSERT_TRUE(dravo::test::typeText(screen->prepay(), prepay));
        }
        if (*nonce) {
            ASSERT_TRUE(dravo::test::typeText(screen->nonce(), nonce));
        }
        // Clearing the record leaves only this tap's calls to count.
        svc::CallRecord::shared().clear();
        ASSERT_TRUE(dravo::test::tap(dravo::test::findButtonByTitle(screen->view(), "微信确认支付支付")));
        auto sent = callsTo("WeChatApi", "sendReq");
        ASSERT_EQ(sent.size(), 1u) << prepay;
        // Empty and blank texts are sent as they are.
        const std::string signString = std::string("appid=") + kWeChatAppId + "&noncestr=" + nonce +
                                       "&package=Sign=WXPay&partnerid=" + kMerchantId + "&prepayid=" + prepay +
                                       "&timestamp=1700000000&key=" + kPayApiKey;
        // The sign is the MD5 of the appid, noncestr, package, partnerid, prepayid and timestamp
        // pairs in that order, with the API key appended, so any change in a typed value changes
        // it.
        EXPECT_EQ(sent[0].arguments,
                  (fnd::Array{"PayReq", fnd::Dictionary{{"openID", kWeChatAppId}, {"partnerId", kMerchantId},
                                                        {"prepayId", prepay}, {"nonceStr", nonce},
                                                        {"timeStamp", 1700000000UL}, {"package", "Sign=WXPay"},
                                                        {"sign", opensslMd5(signString)}}}))
            << prepay;
    }
    // genTimeStamp returns the same 1700000000 that the expected request and signed string use.
    EXPECT_EQ(dravo::PayController::genTimeStamp(), 1700000000u);
    // The API key goes into the signature but must never appear in the log.
    EXPECT_FALSE(logHolds(kPayApiKey));
}

TEST_F(PayScreen, ConfirmWithoutTheMerchantKeySendsNothing) {
    // With an empty merchant key, the confirm action sends no request at all.
    dravo::AppConfig::shared().set(dravo::config::WeChatPayApiKey, "");
    svc::CallRecord::shared().clear();
    screen->surePay();
    EXPECT_TRUE(callsTo("WeChatApi", "sendReq").empty());
}

TEST_F(PayScreen, OrderButtonAsksTheTestPageOnTheApiHostAndUsesNothing) {
    sandbox::ApiServer server;
    ASSERT_TRUE(server.start());
    // Pointing the API base at the local server lets the test inspect the requests it records.
    dravo::AppConfig::shared().set(dravo::config::ApiBase, server.apiBase());
    ASSERT_TRUE(dravo::test::tap(dravo::test::findButtonByTitle(screen->view(), "微信支付")));
    // Waiting for the client to go idle makes sure the request has reached the server before it is
    // checked.
    ASSERT_TRUE(net::HttpClient::waitForIdle());
    auto requests = server.requestsTo("/test/testwxpay.aspx");
    ASSERT_EQ(requests.size(), 1u) << "outside the API base path";
    // Exactly one GET with no query string reaches the test page.
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].query, "");
    // The reply is not used: both fields stay empty and no payment request goes out.
    EXPECT_EQ(screen->prepay()->text(), "");
    EXPECT_EQ(screen->nonce()->text(), "");
    EXPECT_TRUE(callsTo("WeChatApi", "sendReq").empty());
    server.stop();
}

}  // namespace
}  // namespace paytest
