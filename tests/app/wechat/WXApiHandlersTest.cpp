// The WeChat request and response helpers as WeChat receives them, and the
// payment that the WeChat Pay demo server prepares.
#include <functional>

#include "../bridge-payments/PayTestSupport.h"
#include "app/wechat/WXApiExtensions.h"
#include "app/wechat/WXApiManager.h"
#include "app/wechat/WXApiRequestHandler.h"
#include "app/wechat/WXApiResponseHandler.h"
#include "sandbox/ApiServer.h"
#include "ui/Image.h"

namespace paytest {
namespace {

using dravo::WXApiRequestHandler;
using dravo::WXApiResponseHandler;

// Builds the expected message dictionary: the common fields plus a mediaObject that holds the kind
// name and its own fields. An empty thumb stands for a send made without a thumbnail.
fnd::Dictionary media(const std::string& title, const std::string& description, fnd::Data thumb,
                      const std::string& tag, const std::string& ext, const std::string& action, const char* kind,
                      fnd::Dictionary fields) {
    return {{"title", title}, {"description", description}, {"thumbData", std::move(thumb)},
            {"mediaTagName", tag}, {"messageExt", ext}, {"messageAction", action},
            {"mediaObject", fnd::Dictionary{{"kind", kind}, {"fields", std::move(fields)}}}};
}

// The message expected when only text is sent: every common field is empty and there is no
// mediaObject key.
fnd::Dictionary emptyMessage() {
    return {{"title", ""},        {"description", ""}, {"thumbData", fnd::Data()}, {"mediaTagName", ""},
            {"messageExt", ""},  {"messageAction", ""}};
}

class WXApiHandlers : public PayTest {
protected:
    // The thumbnail is a 2 by 2 red image, and its PNG bytes are what the handlers are expected to
    // put into thumbData.
    void SetUp() override {
        PayTest::SetUp();
        thumb = ui::Image::imageWithColor(ui::Color::redColor(), ui::Size(2, 2));
        auto png = ui::ImagePNGRepresentation(*thumb);
        // Stops the test if PNG encoding fails, since every thumbnail expectation depends on these
        // bytes.
        ASSERT_TRUE(png);
        thumbData = *png;
    }
    // Only calls addressed to the WeChatApi service, so calls to any other service do not change
    // the counts.
    static std::vector<svc::Call> weChat() { return svc::CallRecord::shared().callsTo("WeChatApi"); }

    std::shared_ptr<ui::Image> thumb;
    fnd::Data thumbData;
};

TEST_F(WXApiHandlers, RequestsCarryTheirContentToTheScene) {
    const fnd::Data bytes = fnd::Data::fromString("bytes");
    struct Case {
        const char* name;
        std::function<bool()> send;
        fnd::Dictionary fields;
    };
    // Each case pairs one send with the SendMessageToWXReq fields it must produce. Text goes out
    // with bText true and an empty message; every media kind goes out with bText false and empty
    // text. Scene constants come out as numbers (session 0, timeline 1, favourite 2), and plain
    // numbers passed directly are kept as given. A null thumbnail yields empty thumbData.
    const Case cases[] = {
        {"text", [] { return WXApiRequestHandler::sendText("你好", svc::WXSceneTimeline); },
         {{"bText", true}, {"text", "你好"}, {"message", emptyMessage()}, {"scene", 1}}},
        {"image",
         [&] { return WXApiRequestHandler::sendImageData(bytes, "tag", "ext", "act", thumb, svc::WXSceneSession); },
         {{"bText", false}, {"text", ""},
          {"message", media("", "", thumbData, "tag", "ext", "act", "image", {{"imageData", bytes}})}, {"scene", 0}}},
        {"link",
         [&] { return WXApiRequestHandler::sendLinkURL("http://a.test", "tag", "T", "D", thumb, svc::WXSceneFavorite); },
         {{"bText", false}, {"text", ""},
          {"message", media("T", "D", thumbData, "tag", "", "", "webpage", {{"webpageUrl", "http://a.test"}})},
          {"scene", 2}}},
        {"music",
         [&] { return WXApiRequestHandler::sendMusicURL("http://m.test", "http://d.test", "T", "D", nullptr, 0); },
         {{"bText", false}, {"text", ""},
          {"message", media("T", "D", {}, "", "", "", "music",
                            {{"musicUrl", "http://m.test"}, {"musicDataUrl", "http://d.test"}})},
          {"scene", 0}}},
        {"video", [&] { return WXApiRequestHandler::sendVideoURL("http://v.test", "T", "D", nullptr, 1); },
         {{"bText", false}, {"text", ""},
          {"message", media("T", "D", {}, "", "", "", "video", {{"videoUrl", "http://v.test"}})}, {"scene", 1}}},
        {"emotion", [&] { return WXApiRequestHandler::sendEmotionData(bytes, thumb, 0); },
         {{"bText", false}, {"text", ""},
          {"message", media("", "", thumbData, "", "", "", "emoticon", {{"emoticonData", bytes}})}, {"scene", 0}}},
        // Whatever extension is given, the file goes as "pdf".
        {"file", [&] { return WXApiRequestHandler::sendFileData(bytes, "doc", "T", "D", nullptr, 0); },
         {{"bText", false}, {"text", ""},
          {"message", media("T", "D", {}, "", "", "", "file", {{"fileData", bytes}, {"fileExtension", "pdf"}})},
          {"scene", 0}}},
        {"app content",
         [&] {
             return WXApiRequestHandler::sendAppContentData(bytes, "info", "http://e.test", "T", "D", "ext", "act",
                                                            nullptr, 0);
         },
         {{"bText", false}, {"text", ""},
          {"message", media("T", "D", {}, "", "ext", "act", "appExtend",
                            {{"extInfo", "info"}, {"url", "http://e.test"}, {"fileData", bytes}})},
          {"scene", 0}}},
    };
    // The record is cleared for each case, so each send must produce exactly one sendReq.
    for (const auto& c : cases) {
        svc::CallRecord::shared().clear();
        EXPECT_TRUE(c.send()) << c.name;
        auto calls = weChat();
        ASSERT_EQ(calls.size(), 1u) << c.name;
        EXPECT_EQ(calls[0].method, "sendReq");
        EXPECT_EQ(calls[0].arguments, (fnd::Array{"SendMessageToWXReq", c.fields})) << c.name;
    }

    // WeChat refusing a request is reported as not sent.
    svc::WeChatApi::sharedInstance().setAcceptsRequests(false);
    // Once WeChat stops accepting, both a request and a response report failure.
    EXPECT_FALSE(WXApiRequestHandler::sendText("x", 0));
    EXPECT_FALSE(WXApiResponseHandler::respText("x"));
}

TEST_F(WXApiHandlers, ResponsesAnswerWeChatWithTheSameContent) {
    const fnd::Data bytes = fnd::Data::fromString("bytes");
    struct Case {
        const char* name;
        std::function<bool()> respond;
        bool bText;
        std::string text;
        fnd::Dictionary message;
    };
    // Each response carries the same content as the matching request, but without a scene or media
    // tag name. Only the image response is given a thumbnail here, so only it carries thumbData.
    const Case cases[] = {
        {"text", [] { return WXApiResponseHandler::respText("你好"); }, true, "你好", emptyMessage()},
        {"image", [&] { return WXApiResponseHandler::respImageData(bytes, "ext", "act", thumb); }, false, "",
         media("", "", thumbData, "", "ext", "act", "image", {{"imageData", bytes}})},
        {"link", [&] { return WXApiResponseHandler::respLinkURL("http://a.test", "T", "D", nullptr); }, false, "",
         media("T", "D", {}, "", "", "", "webpage", {{"webpageUrl", "http://a.test"}})},
        {"music", [&] { return WXApiResponseHandler::respMusicURL("http://m.test", "http://d.test", "T", "D", nullptr); },
         false, "", media("T", "D", {}, "", "", "", "music", {{"musicUrl", "http://m.test"}, {"musicDataUrl", "http://d.test"}})},
        {"video", [&] { return WXApiResponseHandler::respVideoURL("http://v.test", "T", "D", nullptr); }, false, "",
         media("T", "D", {}, "", "", "", "video", {{"videoUrl", "http://v.test"}})},
        {"emotion", [&] { return WXApiResponseHandler::respEmotionData(bytes, nullptr); }, false, "",
         media("", "", {}, "", "", "", "emoticon", {{"emoticonData", bytes}})},
        // Unlike the request, the answer keeps the extension it is given.
        {"file", [&] { return WXApiResponseHandler::respFileData(bytes, "doc", "T", "D", nullptr); }, false, "",
         media("T", "D", {}, "", "", "", "file", {{"fileData", bytes}, {"fileExtension", "doc"}})},
        {"app content",
         [&] {
             return WXApiResponseHandler::respAppContentData(bytes, "info", "http://e.test", "T", "D", "ext", "act",
                                                             nullptr);
         },
         false, "",
         media("T", "D", {}, "", "ext", "act", "appExtend",
               {{"extInfo", "info"}, {"url", "http://e.test"}, {"fileData", bytes}})},
    };
    // Each response must send one sendResp that wraps GetMessageFromWXResp with errCode 0, the
    // text flag, the text and the message.
    for (const auto& c : cases) {
        svc::CallRecord::shared().clear();
        EXPECT_TRUE(c.respond()) << c.name;
        auto calls = weChat();
        ASSERT_EQ(calls.size(), 1u) << c.name;
        EXPECT_EQ(calls[0].method, "sendResp");
        EXPECT_EQ(calls[0].arguments,
                  (fnd::Array{"GetMessageFromWXResp", fnd::Dictionary{{"errCode", 0},
                                                                      {"bText", c.bText},
                                                                      {"text", c.text},
                                                                      {"message", c.message}}}))
            << c.name;
    }
}

// Three helper calls produce four WeChat calls, because the biz jump first registers the given app
// id with its description.
TEST_F(WXApiHandlers, CardsSignInAndOfficialAccountRequests) {
    auto controller = std::make_shared<ui::ViewController>();
    svc::CallRecord::shared().clear();
    EXPECT_TRUE(WXApiRequestHandler::addCardsToCardPackage({"card-1"}));
    // The controller is passed along and shows up in the recorded call as the class name
    // "UIViewController".
    EXPECT_TRUE(WXApiRequestHandler::sendAuthRequestScope("snsapi_userinfo", "st", "open-1", controller));
    EXPECT_TRUE(WXApiRequestHandler::jumpToBizWebviewWithAppID("wxfedcba9876543210", "desc", "gh_1", "ext"));
    auto calls = weChat();
    ASSERT_EQ(calls.size(), 4u);
    // The card list goes over unchanged as cardAry.
    EXPECT_EQ(calls[0].arguments, (fnd::Array{"AddCardToWXCardPackageReq", fnd::Dictionary{{"cardAry", fnd::Array{"card-1"}}}}));
    EXPECT_EQ(calls[1].name(), "WeChatApi.sendAuthReq");
    EXPECT_EQ(calls[1].arguments,
              (fnd::Array{"SendAuthReq", fnd::Dictionary{{"openID", "open-1"}, {"scope", "snsapi_userinfo"}, {"state", "st"}},
                          "UIViewController"}));
    // The app id is registered before the jump.
    EXPECT_EQ(calls[2].name(), "WeChatApi.registerApp");
    EXPECT_EQ(calls[2].arguments, (fnd::Array{"wxfedcba9876543210", "desc"}));
    // The jump carries the account id as tousrname, the extra message, and webType 0.
    EXPECT_EQ(calls[3].arguments,
              (fnd::Array{"JumpToBizWebviewReq", fnd::Dictionary{{"tousrname", "gh_1"}, {"extMsg", "ext"}, {"webType", 0}}}));
}

// jumpToBizPay fetches an order from the demo server at this route with query plat=ios. It returns
// an empty string after sending the payment, and otherwise returns the error text without sending
// anything. The cases check which replies count as an order.
TEST_F(WXApiHandlers, BizPayFromTheDemoServer) {
    sandbox::ApiServer server;
    ASSERT_TRUE(server.start());
    const std::string route = "/pub_v2/app/app_pay.php";
    // The order as the server returns it; its sign is passed through unchanged, not recomputed.
    fnd::Dictionary order{{"appid", "wx0123456789abcdef"}, {"partnerid", "1230000109"}, {"prepayid", "wx2017"},
                          {"noncestr", "n0nce"},           {"timestamp", 1700000123},     {"package", "Sign=WXPay"},
                          {"sign", "C380BEC2BFD727A4B6845133519F3AD6"}};
    struct Case {
        const char* name;
        std::optional<sandbox::Reply> reply;  // nothing: nobody answers
        std::string result;
        bool sent;
    };
    // Only a JSON object is an order. A JSON array or a non-JSON body gives the "no JSON object"
    // text. An object with a retcode, whether the number -1 or the string "2", is a refusal, and
    // its retmsg is returned. An empty body, a 500 status and an unreachable server all give the
    // generic server error.
    const Case cases[] = {
        {"an order", sandbox::Reply::json(order), "", true},
        {"a JSON array is no order", sandbox::Reply::json(fnd::Array{order}), "服务器返回错误，未获取到json对象", false},
        {"not JSON", sandbox::Reply::text("<html>"), "服务器返回错误，未获取到json对象", false},
        {"a refusal", sandbox::Reply::json(fnd::Dictionary{{"retcode", -1}, {"retmsg", "签名错误"}}), "签名错误", false},
        {"a refusal as text", sandbox::Reply::json(fnd::Dictionary{{"retcode", "2"}, {"retmsg", "busy"}}), "busy", false},
        {"an empty body", sandbox::Reply::text(""), "服务器返回错误", false},
        {"a server error", sandbox::Reply::text("oops", 500), "服务器返回错误", false},
        {"no server", std::nullopt, "服务器返回错误", false},
    };
    for (const auto& c : cases) {
        svc::CallRecord::shared().clear();
        server.clearRequests();
        // Cases with no reply point the config at an origin that refuses connections, so the fetch
        // fails before any answer comes back.
        dravo::AppConfig::shared().set(dravo::config::WeChatPayDemoServer,
                                       c.reply ? server.origin() : sandbox::ApiServer::refusedOrigin());
        // Sets this case's reply on the route before the fetch.
        if (c.reply) server.answer(route, *c.reply);
        EXPECT_EQ(WXApiRequestHandler::jumpToBizPay(), c.result) << c.name;
        if (c.reply) {
            auto requests = server.requestsTo(route);
            ASSERT_EQ(requests.size(), 1u) << c.name;
            EXPECT_EQ(requests[0].query, "plat=ios");
        }
        auto sent = weChat();
        // A failed case must send nothing to WeChat.
        if (!c.sent) {
            EXPECT_TRUE(sent.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(sent.size(), 1u);
        // The PayReq copies partner, prepay id, nonce, timestamp, package and sign from the order,
        // while openID stays empty rather than taking the order's appid.
        EXPECT_EQ(sent[0].arguments,
                  (fnd::Array{"PayReq", fnd::Dictionary{{"openID", ""}, {"partnerId", "1230000109"},
                                                        {"prepayId", "wx2017"}, {"nonceStr", "n0nce"},
                                                        {"timeStamp", 1700000123UL}, {"package", "Sign=WXPay"},
                                                        {"sign", "C380BEC2BFD727A4B6845133519F3AD6"}}}));
        // The order is logged one field per line, with partnerid written as partid.
        EXPECT_TRUE(logHolds("appid=wx0123456789abcdef\npartid=1230000109\nprepayid=wx2017\nnoncestr=n0nce\n"
                             "timestamp=1700000123\npackage=Sign=WXPay\nsign=C380BEC2BFD727A4B6845133519F3AD6"));
    }
    server.stop();
}

}  // namespace
}  // namespace paytest
