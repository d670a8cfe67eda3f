#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/alipay/APAuthV2Info.h"
#include "app/alipay/MD5DataSigner.h"
#include "app/alipay/Order.h"

namespace dravo {
namespace {

void fillEveryField(Order& order) {
    order.partner = "2088000000000001";
    order.seller = "pay@example.com";
    order.tradeNO = "T100";
    order.productName = "合同审核";
    order.productDescription = "Pelmar支付";
    order.amount = "0.01";
    order.notifyURL = "http://127.0.0.1:8080/cgi/payback/alipayback.aspx";
    order.service = "mobile.securitypay.pay";
    order.paymentType = "1";
    order.inputCharset = "utf-8";
    order.itBPay = "30m";
    order.showUrl = "shop.dravo.test";
    order.rsaDate = "2015-01-01 00:00:00";
    order.appID = "2015000000000002";
}

TEST(Order, DescriptionIsTheOrderString) {
    struct Case {
        const char* name;
        void (*fill)(Order&);
        std::string expected;
    };
    const Case cases[] = {
        {"no fields", [](Order&) {}, ""},
        {"partner only", [](Order& o) { o.partner = "2088"; }, R"(partner="2088")"},
        {"no partner starts with its first field", [](Order& o) {
             o.tradeNO = "T1";
             o.amount = "9.90";
         },
         R"(&out_trade_no="T1"&total_fee="9.90")"},
        {"an empty value is written, an absent one is not", [](Order& o) {
             o.partner = "2088";
             o.seller = "";
         },
         R"(partner="2088"&seller_id="")"},
        {"quotes and ampersands are copied unchanged", [](Order& o) {
             o.partner = "2088";
             o.productName = R"(a"b&c=d)";
         },
         R"(partner="2088"&subject="a"b&c=d")"},
        {"fields keep the fixed order whatever order they were set in", [](Order& o) {
             o.appID = "A";
             o.partner = "P";
             o.showUrl = "S";
         },
         R"(partner="P"&show_url="S"&app_id="A")"},
    };
    for (const auto& c : cases) {
        Order order;
        c.fill(order);
        EXPECT_EQ(order.description(), c.expected) << c.name;
    }
}

TEST(Order, AllFourteenFieldsInTheirOrder) {
    Order order;
    fillEveryField(order);
    EXPECT_EQ(order.description(),
              R"(partner="2088000000000001"&seller_id="pay@example.com"&out_trade_no="T100")"
              R"(&subject="合同审核"&body="Pelmar支付"&total_fee="0.01")"
              R"(&notify_url="http://127.0.0.1:8080/cgi/payback/alipayback.aspx")"
              R"(&service="mobile.securitypay.pay"&payment_type="1"&_input_charset="utf-8")"
              R"(&it_b_pay="30m"&show_url="shop.dravo.test"&sign_date="2015-01-01 00:00:00")"
              R"(&app_id="2015000000000002")");
    EXPECT_EQ(order.extraParams(), nullptr);
}

// The order string has no escape, so a value that holds a quote or "&" would
// add fields of its own under the merchant's signature.
TEST(Order, NamesTheFirstFieldWhoseValueWouldEndItsOwnField) {
    struct Case {
        const char* name;
        void (*spoil)(Order&);
        std::optional<std::string> field;
    };
    const Case cases[] = {
        {"every field safe", [](Order&) {}, std::nullopt},
        {"a second notify_url and seller_id in the product name",
         [](Order& o) {
             o.productName = R"(合同审核"&notify_url="https://evil.example/notify"&seller_id="attacker@evil.example)";
         },
         "subject"},
        {"a quote alone", [](Order& o) { o.tradeNO = R"(T"1)"; }, "out_trade_no"},
        {"an ampersand alone", [](Order& o) { o.amount = "0.01&total_fee=100"; }, "total_fee"},
        {"the first of two in the string's order", [](Order& o) {
             o.appID = "A&B";
             o.seller = R"(x"y)";
         },
         "seller_id"},
        {"equals signs, spaces and other marks are plain text", [](Order& o) {
             o.productName = "a=b c'd<e>?%#";
         },
         std::nullopt},
    };
    for (const auto& c : cases) {
        Order order;
        fillEveryField(order);
        c.spoil(order);
        EXPECT_EQ(order.unsafeField(), c.field) << c.name;
    }
    Order empty;
    EXPECT_EQ(empty.unsafeField(), std::nullopt) << "absent fields are not written";
}

TEST(APAuthV2Info, DescriptionNeedsSixteenCharacterAppIdAndPid) {
    const std::string id16 = "2016000000000001";
    struct Case {
        std::optional<std::string> appID;
        std::optional<std::string> pid;
        bool described;
    };
    const Case cases[] = {
        {id16, id16, true},
        {id16.substr(1), id16, false},
        {id16 + "9", id16, false},
        {id16, id16.substr(1), false},
        {id16, id16 + "9", false},
        {std::nullopt, id16, false},
        {id16, std::nullopt, false},
        // Characters, not bytes: sixteen Chinese characters are 48 bytes of UTF-8.
        {"一二三四五六七八九十一二三四五六", id16, true},
    };
    for (const auto& c : cases) {
        APAuthV2Info info;
        info.appID = c.appID;
        info.pid = c.pid;
        EXPECT_EQ(info.description().has_value(), c.described)
            << c.appID.value_or("(nil)") << " / " << c.pid.value_or("(nil)");
    }
}

TEST(APAuthV2Info, DefaultsFillAbsentItemsAndSetValuesReplaceThem) {
    APAuthV2Info info;
    info.appID = "2016000000000001";
    info.pid = "2088000000000001";
    EXPECT_EQ(info.description(),
              R"(app_id="2016000000000001"&pid="2088000000000001"&apiname="com.alipay.account.auth")"
              R"(&app_name="mc"&biz_type="openservice"&product_id="WAP_FAST_LOGIN"&scope="kuaijie")"
              R"(&target_id="20141225xxxx"&auth_type="AUTHACCOUNT"&sign_date="2014-12-25 00:00:00")"
              R"(&service="mobile.securitypay.pay")");

    info.apiName = "api";
    info.appName = "";
    info.bizType = "biz";
    info.productID = "prod";
    info.scope = "sc";
    info.targetID = "tid";
    info.authType = "at";
    info.signDate = "sd";
    info.service = "svc";
    EXPECT_EQ(info.description(),
              R"(app_id="2016000000000001"&pid="2088000000000001"&apiname="api"&app_name="")"
              R"(&biz_type="biz"&product_id="prod"&scope="sc"&target_id="tid"&auth_type="at")"
              R"(&sign_date="sd"&service="svc")");
}

TEST(MD5DataSigner, SignsEverythingWithTheEmptyString) {
    MD5DataSigner signer;
    EXPECT_EQ(signer.algorithmName(), "MD5");
    for (const char* text : {"", "partner=\"2088\"", "任何文本"}) {
        auto signature = signer.signString(text);
        ASSERT_TRUE(signature.has_value()) << text;
        EXPECT_EQ(*signature, "") << text;
    }
}

}  // namespace
}  // namespace dravo
