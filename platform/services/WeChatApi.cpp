/*
 * Simulates the WeChat library around a test-controlled phone. Requests are logged and, when
 * accepted, may produce a reply URL built from the answer a test set for that request kind. The
 * URL goes back through returnToApp, so the delegate sees a response only after the main queue
 * runs and the URL reaches handleOpenURL. There, the scheme must equal the id given to
 * registerApp.
 */
#include "services/WeChatApi.h"

#include "foundation/Singletons.h"
#include "services/CallRecord.h"
#include "services/OtherApp.h"
#include "ui/ViewController.h"

namespace svc {

namespace {

// The first query item with that name wins; nullopt when it is absent.
std::optional<std::string> item(const fnd::URL& url, const std::string& name) {
    for (const auto& [k, v] : url.queryItems())
        if (k == name) return v;
    return std::nullopt;
}

int codeOf(const fnd::URL& url) {
    auto ret = item(url, "ret");
    // A URL without "ret" counts as the common error, -1.
    return ret ? static_cast<int>(fnd::Value(*ret).integerValue()) : WXErrCodeCommon;
}

// Call arguments for a request: its class name, then its field dictionary.
fnd::Array recorded(const BaseReq& request) { return {request.className(), request.fields()}; }

}  // namespace

fnd::Value WXMediaMessage::record() const {
    fnd::Dictionary d{{"title", title},       {"description", description}, {"thumbData", thumbData},
                      {"mediaTagName", mediaTagName}, {"messageExt", messageExt}, {"messageAction", messageAction}};
    // The media object appears in the record only when one is set.
    if (mediaObject) d["mediaObject"] = fnd::Dictionary{{"kind", mediaObject->kind}, {"fields", mediaObject->fields}};
    return d;
}

fnd::Dictionary PayReq::fields() const {
    return {{"openID", openID},     {"partnerId", partnerId}, {"prepayId", prepayId}, {"nonceStr", nonceStr},
            {"timeStamp", static_cast<unsigned long>(timeStamp)}, {"package", package}, {"sign", sign}};
}

fnd::Dictionary SendAuthReq::fields() const { return {{"openID", openID}, {"scope", scope}, {"state", state}}; }

fnd::Dictionary SendMessageToWXReq::fields() const {
    return {{"bText", bText}, {"text", text}, {"message", message.record()}, {"scene", scene}};
}

fnd::Dictionary GetMessageFromWXResp::fields() const {
    return {{"errCode", errCode}, {"bText", bText}, {"text", text}, {"message", message.record()}};
}

WeChatApi& WeChatApi::sharedInstance() {
    static fnd::Shared<WeChatApi> instance;
    return instance.get();
}

bool WeChatApi::registerApp(const std::string& appId, const std::string& appDescription) {
    CallRecord::shared().add("WeChatApi", "registerApp", {appId, appDescription});
    // The id is kept even when it is empty, and an empty id makes handleOpenURL reject every URL
    // and answer send nothing.
    appId_ = appId;
    return !appId.empty();
}

bool WeChatApi::isWXAppInstalled() {
    CallRecord::shared().add("WeChatApi", "isWXAppInstalled");
    return installed_;
}

bool WeChatApi::handleOpenURL(const fnd::URL& url, std::weak_ptr<WXApiDelegate> delegate) {
    CallRecord::shared().add("WeChatApi", "handleOpenURL", {url.absoluteString()});
    // Only WeChat's answers to this app carry the registered app id as scheme.
    if (appId_.empty() || url.scheme() != appId_) return false;
    std::shared_ptr<BaseResp> response;
    auto host = url.host();
    if (host == "pay") {
        auto r = std::make_shared<PayResp>();
        r->returnKey = item(url, "returnKey").value_or("");
        response = r;
    } else if (host == "oauth") {
        auto r = std::make_shared<SendAuthResp>();
        r->code = item(url, "code");
        r->state = item(url, "state");
        response = r;
    } else if (host == "sendmsg") {
        response = std::make_shared<SendMessageToWXResp>();
    } else {
        // An unknown host is still claimed as WeChat's, but no delegate is called.
        return true;
    }
    response->errCode = codeOf(url);
    // A delegate that no longer exists is skipped, and the URL still counts as handled.
    if (auto d = delegate.lock()) d->onResp(*response);
    return true;
}

bool WeChatApi::sendReq(const std::shared_ptr<BaseReq>& request) {
    // A null request is refused without being logged.
    if (!request) return false;
    CallRecord::shared().add("WeChatApi", "sendReq", recorded(*request));
    // An explicit accepts setting overrides the installed flag.
    bool accepted = accepts_.value_or(installed_);
    if (accepted) answer(*request);
    return accepted;
}

bool WeChatApi::sendAuthReq(const std::shared_ptr<SendAuthReq>& request,
                            const std::shared_ptr<ui::ViewController>& viewController,
                            std::weak_ptr<WXApiDelegate> delegate) {
    if (!request) return false;
    auto args = recorded(*request);
    args.push_back(objectName(viewController));
    CallRecord::shared().add("WeChatApi", "sendAuthReq", std::move(args));
    (void)delegate;  // the answer comes back through handleOpenURL
    bool accepted = accepts_.value_or(installed_);
    if (accepted) answer(*request);
    return accepted;
}

bool WeChatApi::sendResp(const std::shared_ptr<BaseResp>& response) {
    if (!response) return false;
    CallRecord::shared().add("WeChatApi", "sendResp", {response->className(), response->fields()});
    // Only logged and accepted or refused; no reply URL is ever produced for it.
    return accepts_.value_or(installed_);
}

void WeChatApi::setAuthAnswer(std::optional<int> errCode, std::string code, std::string state) {
    authAnswer_ = errCode;
    authCode_ = std::move(code);
    authState_ = std::move(state);
}

// Answers are not used up, so every later request of the same kind gets the same reply. A kind
// with no answer set leaves the URL empty, and nothing returns.
void WeChatApi::answer(const BaseReq& request) {
    std::string url;
    auto enc = [](const std::string& s) { return fnd::URL::percentEncodeQueryValue(s); };
    if (dynamic_cast<const PayReq*>(&request) && payAnswer_) {
        url = appId_ + "://pay/?returnKey=&ret=" + std::to_string(*payAnswer_);
    } else if (auto* auth = dynamic_cast<const SendAuthReq*>(&request); auth && authAnswer_) {
        url = appId_ + "://oauth?";
        // Only a success carries a code, so a failed sign-in reaches handleOpenURL with
        // SendAuthResp::code left as nullopt.
        if (*authAnswer_ == WXSuccess) url += "code=" + enc(authCode_) + "&";
        // An empty test state falls back to the request's own state. With answer 0, code "abc", no
        // test state and request state "s1", the reply is "<app
        // id>://oauth?code=abc&state=s1&ret=0".
        url += "state=" + enc(authState_.empty() ? auth->state : authState_) + "&ret=" + std::to_string(*authAnswer_);
    } else if (dynamic_cast<const SendMessageToWXReq*>(&request) && messageAnswer_) {
        url = appId_ + "://sendmsg?ret=" + std::to_string(*messageAnswer_);
    }
    if (url.empty() || appId_.empty()) return;
    // If the string does not parse as a URL, nothing is returned to the app.
    if (auto u = fnd::URL::URLWithString(url)) returnToApp(*u, WeChatAppBundleId);
}

}  // namespace svc
