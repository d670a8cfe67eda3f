// WeChat Pay from the script: the signed request, the trip to WeChat and back
// through the app's URL routing, and the events the script hears.
#include "PayTestSupport.h"

namespace paytest {
namespace {

class WeChatPay : public PayTest {
protected:
    // Joins the fields as key=value pairs in alphabetical key order, with the package fixed to
    // Sign=WXPay and the API key appended last as key=. The prepay id and nonce go in unchanged,
    // so an empty one leaves nothing between its "=" and the next "&".
    static std::string signStringFor(const std::string& prepay, const std::string& nonce, const std::string& time) {
        return std::string("appid=") + kWeChatAppId + "&noncestr=" + nonce + "&package=Sign=WXPay&partnerid=" +
               kMerchantId + "&prepayid=" + prepay + "&timestamp=" + time + "&key=" + kPayApiKey;
    }
};

TEST_F(WeChatPay, RequestCarriesTheFieldsAndTheMd5OfTheSignString) {
    auto runtime = startScript();
    // Each case holds three views of the same two values: what the script passes, what the request
    // fields should carry, and what should go into the sign string. They differ only for null and
    // blank input.
    struct Case {
        fnd::Value prepay, nonce;  // as the script passes them
        std::string sentPrepay, sentNonce;
        std::string signedPrepay, signedNonce;
        // The virtual clock moves on before each case, and time is the whole-second timestamp
        // expected afterwards. For example, 0.5 s on from 1700000000 still gives "1700000000", and
        // 60.5 s more makes 61 s in all, so "1700000061". The later cases add 0 and keep it.
        double later;  // seconds on from the case before
        std::string time;
    };
    const Case cases[] = {
        {"wx201410272009395522657a690389285100", "5K8264ILTKCH16CQ2502SI8ZNMTM67VS",
         "wx201410272009395522657a690389285100", "5K8264ILTKCH16CQ2502SI8ZNMTM67VS",
         "wx201410272009395522657a690389285100", "5K8264ILTKCH16CQ2502SI8ZNMTM67VS", 0, "1700000000"},
        // An empty prepay id: none in the request, nothing between "prepayid=" and "&timestamp=".
        {"", "N1", "", "N1", "", "N1", 0.5, "1700000000"},
        // Missing values stand as empty texts.
        {fnd::Value::null(), "N1", "", "N1", "", "N1", 60.5, "1700000061"},
        {"P1", fnd::Value::null(), "P1", "", "P1", "", 0, "1700000061"},
        // Only spaces: not set on the request, but signed as given.
        {"P1", "  ", "P1", "", "P1", "  ", 0, "1700000061"},
    };
    for (const auto& c : cases) {
        // Cleared per case so that the single sendReq counted below belongs to this case alone.
        svc::CallRecord::shared().clear();
        advance(c.later);
        // Going through the runtime means the null and blank values pass through the script's own
        // conversion before the bridge sees them.
        scriptCalls(*runtime, "gotoWeiXinPay", {c.prepay, c.nonce});
        auto sent = callsTo("WeChatApi", "sendReq");
        ASSERT_EQ(sent.size(), 1u) << c.signedPrepay;
        EXPECT_EQ(sent[0].arguments[0], fnd::Value("PayReq"));
        const std::string signString = signStringFor(c.signedPrepay, c.signedNonce, c.time);
        // The request carries the timestamp as a number, parsed from the same text that went into
        // the sign string.
        EXPECT_EQ(sent[0].arguments[1], fnd::Value(fnd::Dictionary{{"openID", kWeChatAppId},
                                                                  {"partnerId", kMerchantId},
                                                                  {"prepayId", c.sentPrepay},
                                                                  {"nonceStr", c.sentNonce},
                                                                  {"timeStamp", std::stoul(c.time)},
                                                                  {"package", "Sign=WXPay"},
                                                                  {"sign", opensslMd5(signString)}}))
            << signString;
    }
    // Checked once after all cases: no captured log line holds the API key.
    EXPECT_FALSE(logHolds(kPayApiKey));
}

// The sign string is pinned as literal text, so the request's sign field is checked against a
// fixed digest rather than against the helpers.
TEST_F(WeChatPay, SignStringOfAFixedRequest) {
    // The digest computed once with md5sum, so that the rule is pinned apart from the helpers.
    EXPECT_EQ(signStringFor("P", "N", "1700000000"),
              "appid=wx0123456789abcdef&noncestr=N&package=Sign=WXPay&partnerid=1230000109&prepayid=P"
              "&timestamp=1700000000&key=K9P2X7Q4M1N8B5V3C6Z0L2J4H7G9F1D3");
    // Called on the bridge directly, with no script runtime in between.
    bridge().gotoWeiXinPay("P", "N");
    auto sent = callsTo("WeChatApi", "sendReq");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].arguments[1]["sign"], fnd::Value("300f866bbe183f567c67edbbc570d89a"));
}

TEST_F(WeChatPay, WithoutItsSettingsNoRequestIsSent) {
    // Each iteration empties one of the three settings.
    for (const char* setting :
         {dravo::config::WeChatAppId, dravo::config::WeChatPayMerchantId, dravo::config::WeChatPayApiKey}) {
        // Running SetUp again restores all settings first, so each iteration lacks only the one it
        // empties.
        PayTest::SetUp();
        dravo::AppConfig::shared().set(setting, "");
        svc::CallRecord::shared().clear();
        bridge().gotoWeiXinPay("P1", "N1");
        EXPECT_TRUE(callsTo("WeChatApi", "sendReq").empty()) << setting;
        // The log names the missing setting.
        EXPECT_TRUE(logHolds(setting)) << setting;
    }
}

TEST_F(WeChatPay, ResultComesBackThroughTheAppAsAnEventUnlessCancelled) {
    // The answer from WeChat has to come back as a URL the app delegate routes, so the event can
    // only reach the script through that routing.
    routeReturnsThroughTheAppDelegate();
    auto runtime = startScript();
    struct Case {
        int errCode;
        std::optional<std::string> status;  // nothing: no event
    };
    // errCode 0 becomes status "0" and -2 produces no event. Every other code tried here (-1, -3,
    // 1) becomes "-1".
    const Case cases[] = {{0, "0"}, {-1, "-1"}, {-2, std::nullopt}, {-3, "-1"}, {1, "-1"}};
    for (const auto& c : cases) {
        probe().records.clear();
        // Sets the errCode that WeChatApi answers the next payment with.
        svc::WeChatApi::sharedInstance().setPayAnswer(c.errCode);
        scriptCalls(*runtime, "gotoWeiXinPay", {"P1", "N1"});
        auto events = probe().all("event:WXPayResult");
        if (!c.status) {
            EXPECT_TRUE(events.empty()) << c.errCode;
            continue;
        }
        ASSERT_EQ(events.size(), 1u) << c.errCode;
        // The event carries only the status text and the current time kNow.
        EXPECT_EQ(events[0], fnd::Value(fnd::Dictionary{{"status", *c.status}, {"timeStamp", kNow}})) << c.errCode;
        // No event:text is expected alongside the payment result.
        EXPECT_TRUE(probe().all("event:text").empty()) << "the newer entry answers the bridge directly";
    }
}

}  // namespace
}  // namespace paytest
