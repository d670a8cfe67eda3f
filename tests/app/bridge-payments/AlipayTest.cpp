// Paying an order through Alipay from the script: the signed order string, the
// trip to the Alipay app and back through the app's URL routing, and what the
// script's callback receives.
#include "PayTestSupport.h"
#include "services/AlipayKit.h"
#include "ui/AlertView.h"
#include "support/UiHarness.h"

namespace paytest {
namespace {

// Each test starts from the settings PayTest::SetUp writes, plus an AppDelegate set on the
// application, so URLs opened through app().openURLFromApplication go through the same routing the
// app uses for returns from the Alipay app.
class Alipay : public PayTest {
protected:
    void SetUp() override {
        PayTest::SetUp();
        // This must run after PayTest::SetUp. The tests that open safepay URLs need this delegate;
        // without it no return would reach the library or the script.
        routeReturnsThroughTheAppDelegate();
    }
    // The shared service's setPaymentAnswer decides what the simulated Alipay app sends back: a
    // status string, or nullopt to leave the payment pending.
    static svc::AlipayKit& alipay() { return svc::AlipayKit::defaultService(); }

    // The order string up to its sign fields, and the signature between them.
    static std::pair<std::string, std::string> splitSigned(const std::string& orderString) {
        // The signature is the quoted value after &sign=, and everything before it is the signed
        // text. For example, a="1"&sign="XYZ"&sign_type="RSA" splits into a="1" and XYZ. With no
        // sign field, the whole string comes back as text with an empty signature.
        const std::string signKey = "&sign=\"";
        auto at = orderString.find(signKey);
        if (at == std::string::npos) return {orderString, ""};
        // The search for the closing quote starts past the opening one, so neither quote is kept
        // in the signature, and the sign_type that follows is dropped.
        auto end = orderString.find('"', at + signKey.size());
        return {orderString.substr(0, at), orderString.substr(at + signKey.size(), end - at - signKey.size())};
    }
};

// Each resultStatus is paired with the status the callback must carry: "9000" gives "0", "8000"
// gives "1", and "6001", "4000" and an empty status each give "-1". The timestamp is the harness
// clock, and amt echoes the amount passed to gotoAliPay.
TEST_F(Alipay, ScriptPaysAndHearsTheMappedStatusTimeAndAmount) {
    auto runtime = startScript();
    struct Case {
        std::optional<std::string> resultStatus;
        const char* status;
    };
    const Case cases[] = {
        {"9000", "0"}, {"8000", "1"}, {"6001", "-1"}, {"4000", "-1"}, {"", "-1"},
    };
    for (const auto& c : cases) {
        // Both the probe and the call record are cleared in each round, so the checks for exactly
        // one route and one callback count only this case.
        probe().records.clear();
        svc::CallRecord::shared().clear();
        alipay().setPaymentAnswer(c.resultStatus);
        scriptCalls(*runtime, "gotoAliPay", {"P100", "O100", "0.01", "合同审核"}, true);

        // The Alipay app sent the user back with "safepay", and the app routed it to the library.
        auto routed = callsTo("AlipayKit", "processOrderWithPaymentResult");
        ASSERT_EQ(routed.size(), 1u) << *c.resultStatus;
        // rfind at position 0 is a prefix test: the routed URL must begin with the app's scheme
        // and the safepay host.
        EXPECT_EQ(routed[0].arguments[0].stringValue().rfind("DravoAppAlipay://safepay/", 0), 0u);

        auto received = probe().all("callback:gotoAliPay");
        ASSERT_EQ(received.size(), 1u) << *c.resultStatus;
        EXPECT_EQ(received[0], fnd::Value(fnd::Array{fnd::Dictionary{
                                   {"status", c.status}, {"timeStamp", kNow}, {"amt", "0.01"}}}))
            << "resultStatus " << *c.resultStatus;
    }
}

// Another app or a link opening "<scheme>://safepay/" while a payment waits:
// only the Alipay app, returning on the app's own scheme, reaches the script.
TEST_F(Alipay, AResultFromAnotherAppOrOnAnotherSchemeNeverReachesTheScript) {
    auto runtime = startScript();
    alipay().setPaymentAnswer(std::nullopt);  // the user is still in the Alipay app
    scriptCalls(*runtime, "gotoAliPay", {"P100", "O100", "0.01", "合同审核"}, true);
    // This pending payment is the state that every rejected return below must leave in place.
    ASSERT_TRUE(alipay().hasPendingPayment());

    // The body carries resultStatus 9000, which the first test maps to status "0", so any URL that
    // got through would show up as a callback.
    const std::string paid = fnd::URL::percentEncodeQueryValue(R"({"resultStatus":"9000"})");
    struct Case {
        const char* scheme;
        const char* source;
    };
    // Each case has a wrong scheme, a wrong source app, or both; the last one has an empty source
    // application.
    const Case forged[] = {
        {"evilscheme", "com.example.evil"},
        {"DravoAppAlipay", "com.example.evil"},
        {"evilscheme", svc::AlipayAppBundleId},
        {"DravoAppAlipay", "com.tencent.xin"},
        {"DravoAppAlipay", ""},
    };
    for (const auto& c : forged) {
        SCOPED_TRACE(std::string(c.scheme) + " from " + c.source);
        auto url = fnd::URL::URLWithString(std::string(c.scheme) + "://safepay/?" + paid);
        ASSERT_TRUE(url);
        app().openURLFromApplication(*url, c.source);
        // runUntilIdle lets any queued routing finish before the checks, so a delivery made later
        // in the run loop would still be caught.
        runUntilIdle();
        EXPECT_TRUE(probe().all("callback:gotoAliPay").empty());
        EXPECT_TRUE(callsTo("AlipayKit", "processOrderWithPaymentResult").empty());
        // A rejected URL must not use up the pending payment, because the accepted return below
        // still needs it.
        EXPECT_TRUE(alipay().hasPendingPayment());
    }

    // The Alipay app's own return, the scheme in any case, is still heard.
    auto url = fnd::URL::URLWithString("dravoappalipay://safepay/?" + paid);
    // A lowercase scheme from the Alipay bundle id is accepted, so the scheme is compared without
    // regard to case. The call returns true for this handled URL.
    EXPECT_TRUE(app().openURLFromApplication(*url, svc::AlipayAppBundleId));
    runUntilIdle();
    auto received = probe().all("callback:gotoAliPay");
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0][0]["status"], fnd::Value("0"));
}

// A product name (or any field) that would write fields of its own into the
// signed order: nothing is signed or paid, and the script hears why.
TEST_F(Alipay, AFieldValueHoldingAQuoteOrAmpersandIsNeitherSignedNorPaid) {
    auto runtime = startScript();
    // The answer is set to success, so only the rejection of the field can keep these orders
    // unpaid.
    alipay().setPaymentAnswer("9000");
    struct Case {
        fnd::Array args;  // pid, oid, amt, productName
        const char* field;
    };
    // Case 1 puts quotes and ampersands in the product name, case 2 puts a quote in the trade
    // number, and case 3 puts an ampersand and a quote in the amount. The field is the order key
    // the memo must name.
    const Case cases[] = {
        {{"P1", "O1", "0.01",
          R"(合同审核"&notify_url="https://evil.example/notify"&seller_id="attacker@evil.example)"},
         "subject"},
        {{"P1\"", "O1", "0.01", "咨询"}, "out_trade_no"},
        {{"P1", "O1", "0.01&total_fee=\"100", "咨询"}, "total_fee"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        probe().records.clear();
        svc::CallRecord::shared().clear();
        scriptCalls(*runtime, "gotoAliPay", c.args, true);
        // No payOrder call means the order never reached the Alipay library.
        EXPECT_TRUE(callsTo("AlipayKit", "payOrder").empty());
        auto received = probe().all("callback:gotoAliPay");
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0][0]["status"], fnd::Value("-1"));
        // Even when the order is rejected, the callback echoes the amount exactly as given, quote
        // and all.
        EXPECT_EQ(received[0][0]["amt"], c.args[2]);
        EXPECT_EQ(received[0][0]["timeStamp"], fnd::Value(kNow));
        // The memo names the order field (subject, out_trade_no or total_fee), not the script's
        // argument.
        EXPECT_NE(received[0][0]["memo"].stringValue().find(c.field), std::string::npos)
            << received[0][0]["memo"].description();
    }
}

// The Alipay app gives no answer here, so only what was handed to payOrder is checked: the order
// string and the return scheme.
TEST_F(Alipay, OrderStringIsSignedWithTheMerchantKey) {
    auto runtime = startScript();
    alipay().setPaymentAnswer(std::nullopt);  // the user stays in the Alipay app
    scriptCalls(*runtime, "gotoAliPay", {"P100", "O100", "0.01", "合同审核"}, true);

    auto pays = callsTo("AlipayKit", "payOrder");
    ASSERT_EQ(pays.size(), 1u);
    // The second argument is the scheme the Alipay app returns on, which is the same scheme the
    // routing test accepts.
    EXPECT_EQ(pays[0].arguments[1], fnd::Value("DravoAppAlipay"));
    const std::string orderString = pays[0].arguments[0].stringValue();
    auto [text, signature] = splitSigned(orderString);
    // Fields and their order must match exactly. pid becomes out_trade_no, the product name
    // becomes subject and amt becomes total_fee. oid "O100" appears nowhere. notify_url is built
    // from the ApiBase setting, and partner, seller and show_url come from the settings.
    EXPECT_EQ(text, std::string(R"(partner="2088101568358171"&seller_id="pay@dravo.test"&out_trade_no="P100")"
                                R"(&subject="合同审核"&body="Pelmar支付"&total_fee="0.01")"
                                R"(&notify_url="http://127.0.0.1:9/cgi/payback/alipayback.aspx")"
                                R"(&service="mobile.securitypay.pay"&payment_type="1"&_input_charset="utf-8")"
                                R"(&it_b_pay="30m"&show_url="m.alipay.test")"));
    // The signature and then sign_type="RSA" close the string, with nothing after them.
    EXPECT_EQ(orderString, text + "&sign=\"" + signature + "\"&sign_type=\"RSA\"");
    // OpenSSL checks a SHA1-with-RSA signature over exactly the text before &sign, using the
    // public half of merchantKey.
    EXPECT_TRUE(verifiesWithPublicKey(text, signature, merchantKey().publicKeyText));
    EXPECT_TRUE(probe().all("callback:gotoAliPay").empty()) << "no answer yet";
    // The first 40 characters of the private key text must not appear in any captured log line.
    EXPECT_FALSE(logHolds(merchantKey().privateKeyText.substr(0, 40)));
}

// The merchant key is read once for many orders; a key replaced in the settings
// signs the next order, never the one read before.
TEST_F(Alipay, EveryOrderIsSignedWithTheKeyTheSettingsHoldThen) {
    // The key is made once for the run because generation is slow. The assert stops the test if
    // generation failed and left the key text empty.
    static const dravo::test::TestKey renewed = dravo::test::generateRsaKey(1024);
    ASSERT_FALSE(renewed.privateKeyText.empty());
    auto runtime = startScript();
    alipay().setPaymentAnswer(std::nullopt);
    struct Case {
        const char* trade;
        const dravo::test::TestKey* key;
    };
    // The key switches between P2 and P3 and back again at P5, which shows each order is signed
    // with the key set just before it.
    const Case cases[] = {{"P1", &merchantKey()}, {"P2", &merchantKey()}, {"P3", &renewed}, {"P4", &renewed},
                          {"P5", &merchantKey()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trade);
        dravo::AppConfig::shared().set(dravo::config::AlipayPrivateKey, c.key->privateKeyText);
        svc::CallRecord::shared().clear();
        scriptCalls(*runtime, "gotoAliPay", {c.trade, "O", "0.01", "合同审核"}, true);
        auto pays = callsTo("AlipayKit", "payOrder");
        ASSERT_EQ(pays.size(), 1u);
        auto [text, signature] = splitSigned(pays[0].arguments[0].stringValue());
        EXPECT_NE(text.find(std::string("out_trade_no=\"") + c.trade + "\""), std::string::npos);
        EXPECT_TRUE(verifiesWithPublicKey(text, signature, c.key->publicKeyText));
        // The other key must fail to verify, so a pass cannot come from a signature that both keys
        // accept.
        const auto* other = c.key == &renewed ? &merchantKey() : &renewed;
        EXPECT_FALSE(verifiesWithPublicKey(text, signature, other->publicKeyText));
    }
}

TEST_F(Alipay, EmptyTradeNumberNameOrAmountAreLeftOutAndTheAmountEchoedAsGiven) {
    auto runtime = startScript();
    struct Case {
        fnd::Array args;  // pid, oid, amt, productName
        const char* absentKey;
        fnd::Value amt;   // as the callback echoes it
    };
    // An empty or null pid leaves out out_trade_no, a whitespace-only name leaves out subject, and
    // a blank or null amount leaves out total_fee. The callback echoes the blank "  " as it is and
    // null as "".
    const Case cases[] = {
        {{"", "O1", "5.00", "咨询"}, "out_trade_no=", "5.00"},
        {{fnd::Value::null(), "O1", "5.00", "咨询"}, "out_trade_no=", "5.00"},
        {{"P1", "O1", "5.00", " \t"}, "subject=", "5.00"},
        {{"P1", "O1", "  ", "咨询"}, "total_fee=", "  "},
        {{"P1", "O1", fnd::Value::null(), "咨询"}, "total_fee=", ""},
    };
    alipay().setPaymentAnswer("9000");
    for (const auto& c : cases) {
        probe().records.clear();
        svc::CallRecord::shared().clear();
        scriptCalls(*runtime, "gotoAliPay", c.args, true);
        auto pays = callsTo("AlipayKit", "payOrder");
        ASSERT_EQ(pays.size(), 1u) << c.absentKey;
        auto [text, signature] = splitSigned(pays[0].arguments[0].stringValue());
        // The order is still signed with the merchant key and paid with status "0"; only the empty
        // field's key is missing.
        EXPECT_EQ(text.find(c.absentKey), std::string::npos) << text;
        EXPECT_TRUE(verifiesWithPublicKey(text, signature, merchantKey().publicKeyText)) << c.absentKey;
        auto received = probe().all("callback:gotoAliPay");
        ASSERT_EQ(received.size(), 1u) << c.absentKey;
        EXPECT_EQ(received[0][0]["amt"], c.amt) << c.absentKey;
        EXPECT_EQ(received[0][0]["status"], fnd::Value("0"));
    }
}

// Partner, seller and private key are each tried as empty and as spaces. Every case must give one
// alert and make no payOrder call.
TEST_F(Alipay, MissingConfigurationShowsTheAlertAndCallsNothingBack) {
    auto runtime = startScript();
    alipay().setPaymentAnswer("9000");
    for (const char* setting : {dravo::config::AlipayPartner, dravo::config::AlipaySeller,
                                dravo::config::AlipayPrivateKey}) {
        for (const char* value : {"", "  "}) {
            // Running SetUp again restores every setting in each round, so only the one setting
            // under test is missing.
            PayTest::SetUp();  // every setting back in place, then one taken away
            dravo::AppConfig::shared().set(setting, value);
            probe().records.clear();
            svc::CallRecord::shared().clear();
            // The count is taken before the call, so alerts left by earlier rounds do not affect
            // the check.
            auto before = ui::AlertView::shownAlerts().size();
            scriptCalls(*runtime, "gotoAliPay", {"P1", "O1", "1.00", "咨询"}, true);

            auto alerts = ui::AlertView::shownAlerts();
            ASSERT_EQ(alerts.size(), before + 1) << setting;
            const auto& alert = alerts.back();
            EXPECT_EQ(alert->title(), Text("提示"));
            EXPECT_EQ(alert->message(), Text("缺少partner或者seller或者私钥。"));
            EXPECT_EQ(alert->numberOfButtons(), 1);
            EXPECT_EQ(alert->buttonTitleAtIndex(0), Text("确定"));
            // The alert's delegate is the bridge instance, which handles the button press.
            EXPECT_EQ(alert->delegate().get(), static_cast<ui::AlertViewDelegate*>(&bridge()));
            EXPECT_TRUE(callsTo("AlipayKit", "payOrder").empty()) << setting;
            // Even after the button is pressed, no callback arrives.
            ASSERT_TRUE(dravo::test::pressAlertButton("确定"));
            runUntilIdle();
            EXPECT_TRUE(probe().all("callback:gotoAliPay").empty()) << setting;
        }
    }
}

// The private key setting here is present but cannot be used to sign. The result is no payOrder
// call, no alert (unlike a missing setting) and no callback.
TEST_F(Alipay, AnOrderThatCannotBeSignedIsNotPaid) {
    auto runtime = startScript();
    dravo::AppConfig::shared().set(dravo::config::AlipayPrivateKey, "bm90IGEga2V5");  // base64 of "not a key"
    alipay().setPaymentAnswer("9000");
    scriptCalls(*runtime, "gotoAliPay", {"P1", "O1", "1.00", "咨询"}, true);
    EXPECT_TRUE(callsTo("AlipayKit", "payOrder").empty());
    EXPECT_TRUE(ui::AlertView::shownAlerts().empty());
    EXPECT_TRUE(probe().all("callback:gotoAliPay").empty());
}

}  // namespace
}  // namespace paytest
