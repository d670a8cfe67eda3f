/*
 * Tests the service libraries the app calls: social sharing, usage analytics, WeChat, QQ, Alipay,
 * customer service chat and a JSON-to-object mapper. Calls are checked through the shared
 * CallRecord, which keeps each library call by name with its arguments while recording is on. The
 * fixture turns recording on and installs ReturningApp as the application delegate, so URLs sent
 * back by another app are routed the way the app's own delegate routes them. Answers another app
 * would give are set ahead through setters such as setPaymentAnswer or setPayAnswer and arrive
 * only after runUntilIdle. Resetting the singletons clears the record and turns recording off
 * again.
 */
#include <gtest/gtest.h>

#include "foundation/Singletons.h"
#include "services/AlipayKit.h"
#include "services/CallRecord.h"
#include "services/CustomerServiceKit.h"
#include "services/JsonObjectMapper.h"
#include "services/QqApi.h"
#include "services/SocialShareKit.h"
#include "services/UsageAnalytics.h"
#include "services/WeChatApi.h"
#include "support/Harness.h"
#include "ui/Application.h"
#include "ui/NavigationController.h"

namespace dravo::test {
namespace {

using svc::CallRecord;

// The app id WeChat is registered with; handleOpenURL refuses a URL whose scheme is a different
// app id.
const char* kWeChatAppId = "wx0123456789abcdef";

// Routes returning URLs as the app's delegate does: "safepay" to Alipay, WeChat's
// "pay" returns to the WeChat library with this object as response delegate.
class ReturningApp : public ui::ApplicationDelegate, public svc::WXApiDelegate {
public:
    // Every source is logged before routing. A safepay host goes to Alipay with a standby callback
    // that keeps the status of results no waiting payment claimed. A URL from the WeChat app goes
    // to WeChatApi with weakSelf as the response delegate, and anything else is accepted and
    // ignored.
    std::optional<bool> openURL(ui::Application&, const fnd::URL& url, const std::string& source,
                                const fnd::Value&) override {
        sources.push_back(source);
        if (url.host() == "safepay") {
            svc::AlipayKit::defaultService().processOrderWithPaymentResult(
                url, [this](const fnd::Dictionary& r) { standby.push_back(r.at("resultStatus").stringValue()); });
            return true;
        }
        if (source == svc::WeChatAppBundleId)
            return svc::WeChatApi::sharedInstance().handleOpenURL(url, weakSelf);
        return true;
    }
    // shared_from_this keeps the response object itself, so a test can cast it back to its
    // concrete type and read its fields.
    void onResp(const svc::BaseResp& resp) override { responses.push_back({resp.className(), resp.errCode, resp.shared_from_this()}); }

    struct Received {
        std::string kind;
        int errCode;
        std::shared_ptr<const fnd::Object> object;
    };
    std::vector<std::string> sources;
    std::vector<std::string> standby;
    std::vector<Received> responses;
    std::weak_ptr<svc::WXApiDelegate> weakSelf;
};

class ServicesTest : public PlatformTest {
protected:
    void SetUp() override {
        CallRecord::shared().setRecording(true);
        app = std::make_shared<ReturningApp>();
        // The self reference is filled in here, because the object's shared pointer exists only
        // after make_shared returns.
        app->weakSelf = app;
        ui::Application::sharedApplication().setDelegate(app);
    }
    // Clearing the delegate keeps later tests from routing URLs to this test's app object.
    void TearDown() override { ui::Application::sharedApplication().setDelegate(nullptr); }

    std::shared_ptr<ReturningApp> app;
};

TEST_F(ServicesTest, RecordsALaunchSequenceInOrderAcrossTheLibraries) {
    auto& share = svc::SocialShareKit::sharedInstance();
    auto& analytics = svc::UsageAnalytics::sharedInstance();
    share.setAppKey("0123456789abcdef01234567");
    analytics.setLogEnabled(true);
    analytics.setAppVersion("2.1.0");
    // No channel is passed; it is recorded as an empty Value, as the arguments check below shows.
    analytics.startWithAppkey("0123456789abcdef01234567", 0, std::nullopt);
    share.setWXAppId(kWeChatAppId, "secret", "http://share.example/social");
    share.setQQWithAppId("1104123456", "qqkey", "http://share.example/social");
    EXPECT_TRUE(svc::WeChatApi::sharedInstance().registerApp(kWeChatAppId, "demo2.0"));
    EXPECT_TRUE(svc::QqApi::sharedInstance().isQQInstalled());

    const std::vector<std::string> expected = {
        "SocialShareKit.setAppKey",      "UsageAnalytics.setLogEnabled", "UsageAnalytics.setAppVersion",
        "UsageAnalytics.startWithAppkey", "SocialShareKit.setWXAppId",   "SocialShareKit.setQQWithAppId",
        "WeChatApi.registerApp",         "QqApi.isQQInstalled"};
    // The names follow call order across four libraries because they all write to the one
    // CallRecord.
    EXPECT_EQ(CallRecord::shared().names(), expected);
    auto calls = CallRecord::shared().calls();
    ASSERT_EQ(calls.size(), expected.size());
    EXPECT_EQ(calls[3].arguments, (fnd::Array{"0123456789abcdef01234567", 0, fnd::Value()}));  // no channel
    EXPECT_EQ(calls[6].arguments, (fnd::Array{kWeChatAppId, "demo2.0"}));
    EXPECT_TRUE(analytics.isStarted());
    EXPECT_EQ(analytics.appVersion(), "2.1.0");

    fnd::Singletons::resetAll();  // the harness's reset gives each test a fresh record
    EXPECT_TRUE(CallRecord::shared().calls().empty());
}

TEST_F(ServicesTest, AlipayAnswersThroughTheApplicationWithASafepayURL) {
    struct Case {
        std::optional<std::string> answer;
        std::vector<std::string> delivered;
    };
    // Each case sets the answer the payment app will send; nullopt means no answer, so the payment
    // stays pending and only payOrder is recorded.
    const Case cases[] = {{"9000", {"9000"}}, {"8000", {"8000"}}, {"6001", {"6001"}}, {std::nullopt, {}}};
    for (const auto& c : cases) {
        CallRecord::shared().clear();
        auto& alipay = svc::AlipayKit::defaultService();
        alipay.setPaymentAnswer(c.answer);
        std::vector<std::string> delivered;
        // The answer comes back as a URL opened through the application, which ReturningApp routes
        // to Alipay, and only then is this callback run.
        alipay.payOrder("partner=\"2088\"&sign=\"x\"", "DravoAppAlipay",
                        [&](const fnd::Dictionary& r) { delivered.push_back(r.at("resultStatus").stringValue()); });
        EXPECT_TRUE(delivered.empty());  // the other app answers later
        runUntilIdle();
        EXPECT_EQ(delivered, c.delivered);
        // The result goes to payOrder's callback, not the standby one, because a payment was
        // waiting.
        EXPECT_TRUE(app->standby.empty());
        if (!c.answer) {
            EXPECT_TRUE(alipay.hasPendingPayment());
            EXPECT_EQ(CallRecord::shared().names(), std::vector<std::string>{"AlipayKit.payOrder"});
            continue;
        }
        // The second recorded call carries the returned URL: its scheme is the one passed to
        // payOrder and its host is safepay, which is how ReturningApp recognises it.
        auto calls = CallRecord::shared().calls();
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].arguments, (fnd::Array{"partner=\"2088\"&sign=\"x\"", "DravoAppAlipay"}));
        auto url = fnd::URL::URLWithString(calls[1].arguments[0].stringValue());
        ASSERT_TRUE(url);
        EXPECT_EQ(url->scheme(), "DravoAppAlipay");
        EXPECT_EQ(url->host(), "safepay");
        EXPECT_EQ(app->sources.back(), svc::AlipayAppBundleId);
    }
}

TEST_F(ServicesTest, AlipayResultWithoutAWaitingPaymentGoesToTheStandbyCallback) {
    auto& alipay = svc::AlipayKit::defaultService();
    // The result is JSON, percent-encoded as the URL's query, the form a returned payment result
    // takes.
    const std::string result = fnd::URL::percentEncodeQueryValue("{\"resultStatus\":\"9000\",\"memo\":\"\"}");
    EXPECT_TRUE(ui::Application::sharedApplication().openURLFromApplication(
        *fnd::URL::URLWithString("DravoAppAlipay://safepay/?" + result), svc::AlipayAppBundleId));
    EXPECT_EQ(app->standby, std::vector<std::string>{"9000"});

    // Not a result: nothing is called back.
    bool called = false;
    // An unparsable query, no query at all, and a host other than safepay are each refused without
    // calling back.
    for (const char* text : {"DravoAppAlipay://safepay/?garbage", "DravoAppAlipay://safepay/", "DravoAppAlipay://other/?%7B%7D"})
        EXPECT_FALSE(alipay.processOrderWithPaymentResult(*fnd::URL::URLWithString(text),
                                                          [&](const fnd::Dictionary&) { called = true; }))
            << text;
    EXPECT_FALSE(called);
}

TEST_F(ServicesTest, WeChatAnswersReachTheResponseDelegate) {
    auto& wechat = svc::WeChatApi::sharedInstance();
    wechat.registerApp(kWeChatAppId, "demo2.0");
    for (int code : {0, -1, -2}) {
        app->responses.clear();
        // setPayAnswer fixes the errCode of the next pay answer; each code must arrive unchanged
        // in exactly one PayResp.
        wechat.setPayAnswer(code);
        auto pay = std::make_shared<svc::PayReq>();
        pay->openID = kWeChatAppId;
        pay->prepayId = "P";
        pay->nonceStr = "N";
        pay->timeStamp = 1700000000u;
        pay->package = "Sign=WXPay";
        EXPECT_TRUE(wechat.sendReq(pay));
        runUntilIdle();
        ASSERT_EQ(app->responses.size(), 1u) << code;
        EXPECT_EQ(app->responses[0].kind, "PayResp");
        EXPECT_EQ(app->responses[0].errCode, code);
    }
    auto last = CallRecord::shared().callsTo("WeChatApi");
    auto sent = std::find_if(last.begin(), last.end(), [](const svc::Call& c) { return c.method == "sendReq"; });
    ASSERT_NE(sent, last.end());
    EXPECT_EQ(sent->arguments[1]["prepayId"].stringValue(), "P");
    // The timestamp is recorded as a number whose description is its plain digits.
    EXPECT_EQ(sent->arguments[1]["timeStamp"].description(), "1700000000");

    struct AuthCase {
        int code;
        std::optional<std::string> expectedCode;
    };
    // Code 0 brings back the code C1, while -4 brings back no code; the state given to the request
    // returns in both cases.
    for (auto c : {AuthCase{0, "C1"}, AuthCase{-4, std::nullopt}}) {
        app->responses.clear();
        wechat.setAuthAnswer(c.code, "C1", "st");
        auto auth = std::make_shared<svc::SendAuthReq>();
        auth->scope = "snsapi_userinfo";
        auth->state = "st";
        EXPECT_TRUE(wechat.sendAuthReq(auth, nullptr, app));
        runUntilIdle();
        ASSERT_EQ(app->responses.size(), 1u);
        // The stored object is cast back to SendAuthResp to read its code and state.
        auto* resp = dynamic_cast<const svc::SendAuthResp*>(app->responses[0].object.get());
        ASSERT_NE(resp, nullptr);
        EXPECT_EQ(resp->errCode, c.code);
        EXPECT_EQ(resp->code, c.expectedCode);
        EXPECT_EQ(resp->state, std::optional<std::string>("st"));
    }

    // A URL for another app id is not WeChat's answer to us.
    app->responses.clear();
    EXPECT_FALSE(wechat.handleOpenURL(*fnd::URL::URLWithString("wxffffffffffffffff://pay/?ret=0"), app));
    EXPECT_TRUE(app->responses.empty());

    // Not installed: requests are refused and nothing comes back.
    wechat.setInstalled(false);
    EXPECT_FALSE(wechat.isWXAppInstalled());
    EXPECT_FALSE(wechat.sendReq(std::make_shared<svc::PayReq>()));
    runUntilIdle();
    EXPECT_TRUE(app->responses.empty());
}

TEST_F(ServicesTest, SocialSignInAndShareSheetAnswerAsTheTestChose) {
    auto& share = svc::SocialShareKit::sharedInstance();
    // Answers are set per platform: wxsession gets code 200 with a filled account, qq a cancel,
    // and sina nothing, so its callback never runs.
    share.setLoginAnswer("wxsession", 200, {"", "li", "u1", "union-1", "", "at-1", "http://i/1.png"});
    share.setLoginAnswer("qq", svc::SocialResponseCancel);
    std::vector<long> wxCodes, qqCodes, noAnswer;
    share.login("wxsession", nullptr, [&](const svc::SocialResponse& r) { wxCodes.push_back(r.responseCode); });
    share.login("qq", nullptr, [&](const svc::SocialResponse& r) { qqCodes.push_back(r.responseCode); });
    share.login("sina", nullptr, [&](const svc::SocialResponse& r) { noAnswer.push_back(r.responseCode); });
    EXPECT_TRUE(wxCodes.empty());
    runUntilIdle();
    EXPECT_EQ(wxCodes, std::vector<long>{200});
    EXPECT_EQ(qqCodes, std::vector<long>{svc::SocialResponseCancel});
    EXPECT_TRUE(noAnswer.empty());
    // Only a platform answered with an account is kept; the cancelled qq login leaves no entry.
    auto accounts = share.accounts();
    ASSERT_EQ(accounts.count("wxsession"), 1u);
    EXPECT_EQ(accounts["wxsession"].unionId, "union-1");
    EXPECT_EQ(accounts["wxsession"].iconURL, "http://i/1.png");
    EXPECT_EQ(accounts.count("qq"), 0u);

    struct SheetDelegate : svc::SocialUIDelegate {
        void didFinishShare(const svc::SocialResponse& r) override { responses.push_back(r); }
        std::vector<svc::SocialResponse> responses;
    };
    auto delegate = std::make_shared<SheetDelegate>();
    // Share data set before the sheet is shown must still be there after the share, as the last
    // check reads.
    share.data().setTitle("qq", "T");
    share.presentSnsIconSheetView(nullptr, "key", "T", nullptr, {"wxsession", "wxtimeline", "qq"}, delegate);
    ASSERT_TRUE(share.presentedSheet());
    EXPECT_EQ(share.presentedSheet()->platforms, (std::vector<std::string>{"wxsession", "wxtimeline", "qq"}));
    // Choosing a platform dismisses the sheet, so a second choice is refused and a single response
    // is delivered.
    EXPECT_TRUE(share.choosePlatformInShareSheet("wxtimeline"));
    EXPECT_FALSE(share.choosePlatformInShareSheet("qq"));  // the sheet is gone
    runUntilIdle();
    ASSERT_EQ(delegate->responses.size(), 1u);
    EXPECT_EQ(delegate->responses[0].responseCode, 200);
    EXPECT_EQ(delegate->responses[0].data.begin()->first, "wxtimeline");
    EXPECT_EQ(share.data().platformData("qq").title, "T");
}

TEST_F(ServicesTest, CustomerServiceShowsItsOwnChatScreen) {
    // startPage pushes its chat screen onto the navigation controller holding home, so the chat
    // becomes the top view controller.
    auto home = std::make_shared<ui::ViewController>();
    auto nav = std::make_shared<ui::NavigationController>();
    nav->pushViewController(home, false);
    svc::CustomerServiceSettings settings;
    settings.info = {"0123456789abcdef0123456789abcdef", "", "未登录用户"};
    settings.rightChatColor = ui::Color::fromHex(0xA0E75A);
    settings.skillSetId = "123456";
    settings.isShowSkillSet = false;
    std::vector<svc::CustomerServicePageType> pages;
    auto chat = svc::CustomerServiceKit::sharedInstance().startPage(
        home, settings,
        [&](const std::shared_ptr<svc::CustomerServiceChatController>& c, svc::CustomerServicePageType type) {
            pages.push_back(type);
            // The page callback runs once, with ChatLoaded, after the chat view loads; here it
            // clears the back button's title.
            if (type == svc::CustomerServicePageType::ChatLoaded) c->backButton()->setTitle(std::string(), ui::ControlState::Normal);
        },
        nullptr);
    ASSERT_TRUE(chat);
    EXPECT_EQ(nav->topViewController(), chat);
    // Loading the view and draining the queue is what fires the ChatLoaded callback.
    chat->view();
    runUntilIdle();
    EXPECT_EQ(pages, std::vector<svc::CustomerServicePageType>{svc::CustomerServicePageType::ChatLoaded});
    EXPECT_EQ(chat->backButton()->titleForState(ui::ControlState::Normal).value_or("?"), "");
    EXPECT_EQ(chat->settings().info.nickName, "未登录用户");
    // startPage records one call whose second argument holds the settings as a dictionary; the
    // empty user id stays an empty string.
    auto calls = CallRecord::shared().callsTo("CustomerServiceKit");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].arguments[1]["skillSetId"].stringValue(), "123456");
    EXPECT_EQ(calls[0].arguments[1]["userId"].stringValue(), "");
}

// cid and cname are mapped as text and ctype as a raw value; untouched has no mapping and must
// keep its default.
struct Contract {
    std::string cid;
    std::string cname;
    fnd::Value ctype;
    std::string untouched = "kept";
};

TEST(JsonObjectMapper, FillsObjectsFromMatchingKeys) {
    PlatformEnvironment env;
    svc::JsonObjectMapper<Contract> mapper;
    mapper.string("cid", &Contract::cid).string("cname", &Contract::cname).value("ctype", &Contract::ctype);
    // Of the three elements, the string is skipped, so two objects result. The first object's
    // number 12 is read as the text 12 and its extra key is ignored. The second object's null
    // cname leaves the empty default, and its missing ctype stays absent.
    auto json = fnd::Value::fromJSON(R"([{"cid": 12, "cname": "租赁", "ctype": 3, "extra": 1}, "x", {"cname": null}])");
    auto objects = mapper.objectArrayWithKeyValuesArray(json);
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0]->cid, "12");  // a number read into a text property
    EXPECT_EQ(objects[0]->cname, "租赁");
    EXPECT_EQ(objects[0]->ctype.description(), "3");
    EXPECT_EQ(objects[0]->untouched, "kept");
    EXPECT_EQ(objects[1]->cname, "");
    EXPECT_TRUE(objects[1]->ctype.isAbsent());
    // Input that is not an object yields null, and a missing array yields no objects.
    EXPECT_EQ(mapper.objectWithKeyValues(fnd::Value("not an object")), nullptr);
    EXPECT_TRUE(mapper.objectArrayWithKeyValuesArray(fnd::Value()).empty());
}

// The running app never reads the record: a list answer mapped at every
// pull-down must not stay in it for the app's life.
TEST(CallRecord, KeepsNothingUntilATestTurnsRecordingOn) {
    PlatformEnvironment env;
    svc::JsonObjectMapper<Contract> mapper;
    mapper.string("cid", &Contract::cid);
    fnd::Array list;
    // A thousand-entry answer is mapped five times, as repeated pull-downs would map it, and must
    // leave nothing in the record while recording is off.
    for (int i = 0; i < 1000; ++i) list.push_back(fnd::Dictionary{{"cid", fnd::Value(i)}});
    const fnd::Value answer(list);
    for (int pull = 0; pull < 5; ++pull) EXPECT_EQ(mapper.objectArrayWithKeyValuesArray(answer).size(), 1000u);
    EXPECT_TRUE(svc::QqApi::sharedInstance().isQQInstalled());
    EXPECT_TRUE(CallRecord::shared().calls().empty());

    CallRecord::shared().setRecording(true);
    mapper.objectArrayWithKeyValuesArray(answer);
    svc::QqApi::sharedInstance().isQQInstalled();
    EXPECT_EQ(CallRecord::shared().names(),
              (std::vector<std::string>{"JsonObjectMapper.objectArrayWithKeyValuesArray", "QqApi.isQQInstalled"}));
    // The recorded argument is the whole answer, which is why recording has to stay off in the
    // running app.
    EXPECT_EQ(CallRecord::shared().calls().front().arguments, fnd::Array{answer});

    fnd::Singletons::resetAll();  // the next test starts with recording off
    // After the reset the record is empty and recording is off again, so this call is not kept.
    svc::QqApi::sharedInstance().isQQInstalled();
    EXPECT_TRUE(CallRecord::shared().calls().empty());
}

}  // namespace
}  // namespace dravo::test
