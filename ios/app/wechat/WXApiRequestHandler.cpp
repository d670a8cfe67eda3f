/*
 * Sends requests to WeChat through the shared WeChatApi. Each send method builds a media object of
 * a fixed kind, wraps it with messageWithTitle and sendMedia, and returns the library's yes or no.
 * jumpToBizPay instead fetches an order synchronously with fetch, parses the JSON, and copies its
 * members into a payment request using text. Auth answers go to the shared WXApiManager.
 */
#include "app/wechat/WXApiRequestHandler.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "common/config/AppConfig.h"
#include "app/wechat/WXApiExtensions.h"
#include "app/wechat/WXApiManager.h"
#include "foundation/Dispatch.h"
#include "foundation/Log.h"
#include "net/HttpClient.h"
#include "services/WeChatApi.h"
#include "ui/ViewController.h"

namespace dravo {

namespace {

using WXApiExtensions::messageWithTitle;

// Added to the configured demo server address by plain string concatenation.
constexpr const char* kBizPayPath = "/pub_v2/app/app_pay.php";
// This is both the HTTP timeout and, with 5 seconds added, the longest that fetch waits: 35
// seconds.
constexpr double kFetchTimeout = 30.0;

// Media always goes in non-text mode with an empty text.
bool sendMedia(const svc::WXMediaMessage& message, int scene) {
    return svc::WeChatApi::sharedInstance().sendReq(WXApiExtensions::requestWithText({}, message, false, scene));
}

// Pairs a kind name with its fields; the kind names are written per method below.
svc::WXMediaObject object(const char* kind, fnd::Dictionary fields) { return {kind, std::move(fields)}; }

// The body of a GET, fetched while the caller waits; nothing on any failure.
// On the main thread the main queue is pumped meanwhile, since the answer is
// delivered there; another thread simply waits for it.
std::optional<fnd::Data> fetch(const std::string& url, const net::Parameters& parameters) {
    // The state is shared through a shared_ptr, so a callback that arrives after fetch has given
    // up still writes into live memory.
    struct State {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        std::optional<fnd::Data> body;
    };
    auto state = std::make_shared<State>();
    auto finish = [state](std::optional<fnd::Data> body) {
        std::lock_guard<std::mutex> lock(state->m);
        state->body = std::move(body);
        state->done = true;
        state->cv.notify_all();
    };
    net::HttpClient client;
    client.setTimeoutInterval(kFetchTimeout);
    client.GET(
        url, parameters, nullptr, [finish](const net::HTTPResponse&, const fnd::Data& body) { finish(body); },
        [finish](const std::optional<net::HTTPResponse>&, const fnd::Error&) { finish(std::nullopt); });
    auto isDone = [state] {
        std::lock_guard<std::mutex> lock(state->m);
        return state->done;
    };
    if (fnd::dispatch::isMainThread()) {
        net::HttpClient::runUntil(isDone, kFetchTimeout + 5);
    } else {
        std::unique_lock<std::mutex> lock(state->m);
        // The predicate covers spurious wakeups, and also the case where finish ran before the
        // wait began.
        state->cv.wait_for(lock, std::chrono::duration<double>(kFetchTimeout + 5), [&] { return state->done; });
    }
    std::lock_guard<std::mutex> lock(state->m);
    // Running out of time, a network failure, and an empty body all lead to the same empty result.
    if (!state->done || !state->body || state->body->empty()) return std::nullopt;
    return state->body;
}

// A JSON member as text: strings as they are, numbers in their text form, nothing as "".
std::string text(const fnd::Value& value) {
    // A missing member becomes "" rather than the description of the null value.
    if (value.isNil()) return {};
    if (const auto* s = value.asString()) return *s;
    return value.description();
}

}  // namespace

// Text mode with no media message.
bool WXApiRequestHandler::sendText(const std::string& text, int scene) {
    return svc::WeChatApi::sharedInstance().sendReq(WXApiExtensions::requestWithText(text, std::nullopt, true, scene));
}

bool WXApiRequestHandler::sendImageData(const fnd::Data& imageData, const std::string& tagName,
                                        const std::string& messageExt, const std::string& action,
                                        const Image& thumbImage, int scene) {
    // Image messages carry no title or description.
    return sendMedia(messageWithTitle({}, {}, object("image", {{"imageData", imageData}}), messageExt, action,
                                      thumbImage, tagName),
                     scene);
}

bool WXApiRequestHandler::sendLinkURL(const std::string& urlString, const std::string& tagName,
                                      const std::string& title, const std::string& description,
                                      const Image& thumbImage, int scene) {
    return sendMedia(messageWithTitle(title, description, object("webpage", {{"webpageUrl", urlString}}), {}, {},
                                      thumbImage, tagName),
                     scene);
}

bool WXApiRequestHandler::sendMusicURL(const std::string& musicURL, const std::string& dataURL,
                                       const std::string& title, const std::string& description,
                                       const Image& thumbImage, int scene) {
    return sendMedia(messageWithTitle(title, description,
                                      object("music", {{"musicUrl", musicURL}, {"musicDataUrl", dataURL}}), {}, {},
                                      thumbImage, {}),
                     scene);
}

bool WXApiRequestHandler::sendVideoURL(const std::string& videoURL, const std::string& title,
                                       const std::string& description, const Image& thumbImage, int scene) {
    return sendMedia(
        messageWithTitle(title, description, object("video", {{"videoUrl", videoURL}}), {}, {}, thumbImage, {}),
        scene);
}

bool WXApiRequestHandler::sendEmotionData(const fnd::Data& emotionData, const Image& thumbImage, int scene) {
    return sendMedia(
        messageWithTitle({}, {}, object("emoticon", {{"emoticonData", emotionData}}), {}, {}, thumbImage, {}), scene);
}

// The extension argument is ignored.
bool WXApiRequestHandler::sendFileData(const fnd::Data& fileData, const std::string&, const std::string& title,
                                       const std::string& description, const Image& thumbImage, int scene) {
    return sendMedia(messageWithTitle(title, description,
                                      object("file", {{"fileData", fileData}, {"fileExtension", "pdf"}}), {}, {},
                                      thumbImage, {}),
                     scene);
}

bool WXApiRequestHandler::sendAppContentData(const fnd::Data& data, const std::string& info, const std::string& url,
                                             const std::string& title, const std::string& description,
                                             const std::string& messageExt, const std::string& action,
                                             const Image& thumbImage, int scene) {
    return sendMedia(messageWithTitle(title, description,
                                      object("appExtend", {{"extInfo", info}, {"url", url}, {"fileData", data}}),
                                      messageExt, action, thumbImage, {}),
                     scene);
}

bool WXApiRequestHandler::addCardsToCardPackage(const fnd::Array& cardItems) {
    auto request = std::make_shared<svc::AddCardToWXCardPackageReq>();
    request->cardAry = cardItems;
    return svc::WeChatApi::sharedInstance().sendReq(request);
}

bool WXApiRequestHandler::sendAuthRequestScope(const std::string& scope, const std::string& state,
                                               const std::string& openID,
                                               const std::shared_ptr<ui::ViewController>& viewController) {
    auto request = std::make_shared<svc::SendAuthReq>();
    request->scope = scope;
    request->state = state;
    request->openID = openID;
    // The shared manager is passed as the delegate, so it receives the answer.
    return svc::WeChatApi::sharedInstance().sendAuthReq(request, viewController, WXApiManager::sharedManagerPtr());
}

bool WXApiRequestHandler::jumpToBizWebviewWithAppID(const std::string& appID, const std::string& description,
                                                    const std::string& tousrname, const std::string& extMsg) {
    auto& api = svc::WeChatApi::sharedInstance();
    // The app is registered again on every call, using the given id.
    api.registerApp(appID, description);
    auto request = std::make_shared<svc::JumpToBizWebviewReq>();
    request->tousrname = tousrname;
    request->extMsg = extMsg;
    request->webType = 0;
    return api.sendReq(request);
}

std::string WXApiRequestHandler::jumpToBizPay() {
    // The server setting has to be present, because the path is appended to it directly.
    const std::string url = AppConfig::shared().get(config::WeChatPayDemoServer) + kBizPayPath;
    // The platform is always sent as "ios".
    auto data = fetch(url, {{"plat", "ios"}});
    if (!data) return "服务器返回错误";
    fnd::Value json = fnd::Value::fromJSON(*data);
    fnd::log("url:" + url + "?plat=ios");
    // Only an object is an order; anything else (an array, a bare value) is none.
    if (!json.isDictionary()) return "服务器返回错误，未获取到json对象";
    // Any non-zero retcode returns the server's message in place of an order.
    if (json["retcode"].integerValue() != 0) return text(json["retmsg"]);

    auto request = std::make_shared<svc::PayReq>();
    request->partnerId = text(json["partnerid"]);
    request->prepayId = text(json["prepayid"]);
    request->nonceStr = text(json["noncestr"]);
    // The timestamp is read as an integer and narrowed to 32 bits, so values above 2^32 wrap.
    request->timeStamp = static_cast<std::uint32_t>(json["timestamp"].integerValue());
    request->package = text(json["package"]);
    request->sign = text(json["sign"]);
    // The result of sendReq is not checked; once this point is reached the empty string is
    // returned.
    svc::WeChatApi::sharedInstance().sendReq(request);
    // The app id is read only for this log line; the request itself does not carry it.
    fnd::log("appid=" + text(json["appid"]) + "\npartid=" + request->partnerId + "\nprepayid=" + request->prepayId +
             "\nnoncestr=" + request->nonceStr + "\ntimestamp=" + std::to_string(request->timeStamp) +
             "\npackage=" + request->package + "\nsign=" + request->sign);
    return "";
}

}  // namespace dravo
