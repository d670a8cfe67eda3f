// The bridge module's sharing, social sign-in and payment exports, its
// handling of WeChat's responses, and the events it raises to the script.
#include <cmath>
#include <string>
#include <utility>

#include "common/config/AppConfig.h"
#include "common/util/ETRegularUtil.h"
#include "common/util/ETString.h"
#include "app/bridge/InteractiveManager.h"
#include "app/alipay/Order.h"
#include "app/alipay/RSADataSigner.h"
#include "app/wechat/WXApiExtensions.h"
#include "foundation/Dispatch.h"
#include "foundation/Log.h"
#include "script/ScriptRuntime.h"
#include "services/AlipayKit.h"
#include "services/SocialShareKit.h"
#include "services/WeChatApi.h"
#include "ui/Application.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

namespace dravo {

namespace {

// onResp raises the first three events and wxPayStatusCallJs raises the fourth; the script must
// listen under exactly these names.
constexpr const char* kMessageResponseEvent = "didRecvMessageResponse";
constexpr const char* kAuthResponseEvent = "didRecvAuthResponse";
constexpr const char* kPayResultEvent = "WXPayResult";
constexpr const char* kTextEvent = "text";

// A disengaged optional is checked as an empty Value, so both an absent argument and any text that
// isEmptyString rejects count as empty.
bool isEmpty(const std::optional<std::string>& text) {
    return ETRegularUtil::isEmptyString(text ? fnd::Value(*text) : fnd::Value());
}
bool isEmpty(const std::string& text) { return ETRegularUtil::isEmptyString(fnd::Value(text)); }

// The script's values are texts; an empty one goes as "".
std::string orEmpty(const std::string& text) { return isEmpty(text) ? std::string() : text; }

// Floors the clock reading to a whole number and writes it as decimal text, e.g. 12.9 becomes
// "12".
std::string secondsNow() { return std::to_string(static_cast<long long>(std::floor(fnd::Clock::now()))); }

// Returns null when there is no key window, and callers then pass a null presenter on to the
// service kits.
std::shared_ptr<ui::ViewController> keyWindowRoot() {
    auto window = ui::Application::sharedApplication().keyWindow();
    return window ? window->rootViewController() : nullptr;
}

// Nothing reaches the script while no runtime is attached.
void raise(const InteractiveManager& module, const std::string& name, fnd::Dictionary body) {
    // The body is moved into the dispatcher, so the caller's dictionary is spent either way.
    if (auto bridge = module.bridge()) bridge->eventDispatcher().sendAppEventWithName(name, std::move(body));
}

// The status is read through description(), so a non-text value is compared in its printed form;
// "9000" maps to "0", "8000" to "1", and every other value, including a missing key, maps to "-1".
std::string alipayStatus(const fnd::Dictionary& result) {
    auto it = result.find("resultStatus");
    const std::string status = it == result.end() ? std::string() : it->second.description();
    if (status == "9000") return "0";
    if (status == "8000") return "1";
    return "-1";
}

// Missing settings are named in the log; their values never are.
bool haveSettings(const char* what, std::initializer_list<const char*> settings) {
    // Every setting is checked instead of stopping at the first gap, so two missing settings give
    // two log lines and a result of false.
    bool all = true;
    for (const char* s : settings)
        if (isEmpty(AppConfig::shared().get(s))) {
            fnd::log(std::string("InteractiveManager: the setting ") + s + " is missing; no " + what);
            all = false;
        }
    return all;
}

// The callback runs only on success; a failed or cancelled sign-in never calls it. If no account
// is stored under the platform, a default account is used, so the script gets three empty texts.
void socialLogin(const std::string& platform, script::Callback callback) {
    svc::SocialShareKit::sharedInstance().login(
        platform, keyWindowRoot(), [platform, callback = std::move(callback)](const svc::SocialResponse& response) {
            if (response.responseCode != svc::SocialResponseSuccess) return;
            svc::SocialAccount account;
            auto accounts = svc::SocialShareKit::sharedInstance().accounts();
            if (auto it = accounts.find(platform); it != accounts.end()) account = it->second;
            // For WeChat the script's userId is the unionId; every other platform gives the
            // openId.
            const bool weChat = platform == svc::ShareToWechatSession;
            // The access token stays out of the log.
            if (weChat)
                fnd::log("username is " + account.userName + ", unionId is " + account.unionId + " url is " +
                         account.iconURL);
            callback({fnd::Dictionary{{"userName", orEmpty(account.userName)},
                                      {"userId", orEmpty(weChat ? account.unionId : account.openId)},
                                      {"iconURL", orEmpty(account.iconURL)}}});
        });
}

}  // namespace

// ---- sharing and sign-in

void InteractiveManager::shareTarget(std::optional<std::string> title, std::optional<std::string>,
                                     std::optional<std::string> imgUrl, std::optional<std::string> contentUrl) {
    // The second argument is ignored. All pieces go into the kit's shared data, which stays set
    // from one share to the next.
    auto& share = svc::SocialShareKit::sharedInstance();
    auto& data = share.data();
    // Empty pieces keep what the previous share set.
    if (!isEmpty(imgUrl)) data.setUrlResource(svc::ShareURLResourceType::Image, *imgUrl);
    // This order is only the order of the setter loops; the sheet offers its own list in another
    // order.
    const char* const targets[] = {svc::ShareToQQ, svc::ShareToWechatSession, svc::ShareToWechatTimeline};
    if (!isEmpty(title))
        for (const char* p : targets) data.setTitle(p, *title);
    if (!isEmpty(contentUrl))
        for (const char* p : targets) data.setURL(p, *contentUrl);
    // The manager is passed as a weak delegate, so the sheet does not keep it alive, and
    // didFinishShare receives the result.
    share.presentSnsIconSheetView(keyWindowRoot(), AppConfig::shared().get(config::ShareAppKey),
                                  isEmpty(title) ? std::string() : *title, nullptr,
                                  {svc::ShareToWechatSession, svc::ShareToWechatTimeline, svc::ShareToQQ},
                                  weakSelf<InteractiveManager>());
}

void InteractiveManager::didFinishShare(const svc::SocialResponse& response) {
    if (response.responseCode != svc::SocialResponseSuccess) return;
    // Only the first key of the response data is logged, which is the smallest key in the map's
    // order, or "(null)" when the data is empty.
    fnd::log("share to sns name is " + (response.data.empty() ? std::string("(null)") : response.data.begin()->first));
}

void InteractiveManager::gotoWeiXinLogin(script::Callback callback) {
    socialLogin(svc::ShareToWechatSession, std::move(callback));
}

void InteractiveManager::gotoQQLogin(script::Callback callback) { socialLogin(svc::ShareToQQ, std::move(callback)); }

// ---- payments

void InteractiveManager::gotoAliPay(std::optional<std::string> pid, std::optional<std::string>,
                                    std::optional<std::string> amt, std::optional<std::string> productName,
                                    script::Callback callback) {
    // The second argument is ignored. The callback is called only on the unsafe-field path and
    // after payOrder answers; the alert and signing-failure paths return without calling it.
    const auto& settings = AppConfig::shared();
    const std::string partner = settings.get(config::AlipayPartner);
    const std::string seller = settings.get(config::AlipaySeller);
    const std::string privateKey = settings.get(config::AlipayPrivateKey);
    if (isEmpty(partner) || isEmpty(seller) || isEmpty(privateKey)) {
        auto alert = std::make_shared<ui::AlertView>(std::string("提示"), std::string("缺少partner或者seller或者私钥。"),
                                                     weakSelf<InteractiveManager>(), std::string("确定"));
        alert->show();
        return;
    }

    auto order = std::make_shared<Order>();
    order->partner = partner;
    order->seller = seller;
    // Empty arguments leave the Order's own defaults in place rather than writing "".
    if (!isEmpty(pid)) order->tradeNO = *pid;
    if (!isEmpty(productName)) order->productName = *productName;
    order->productDescription = "Pelmar支付";
    if (!isEmpty(amt)) order->amount = *amt;
    order->notifyURL = settings.get(config::ApiBase) + "/payback/alipayback.aspx";
    order->service = "mobile.securitypay.pay";
    order->paymentType = "1";
    order->inputCharset = "utf-8";
    order->itBPay = "30m";
    order->showUrl = settings.get(config::AlipayShowUrl);

    // unsafeField returns the name of the first offending field. The script then gets status "-1"
    // at once, with a memo that names that field.
    if (auto field = order->unsafeField()) {
        // Signed, such a value would carry fields of its own (a second notify_url
        // or seller_id) under the merchant's signature.
        fnd::log("InteractiveManager: the order field " + *field + " holds '\"' or '&'; the order is not signed");
        callback({fnd::Dictionary{{"status", "-1"},
                                  {"timeStamp", secondsNow()},
                                  {"amt", amt.value_or("")},
                                  {"memo", "订单字段" + *field + "含有\"或&，订单未签名"}}});
        return;
    }
    // The text that is signed and the text that is sent must be the same string, so it is built
    // once here and reused for both.
    const std::string orderInfo = order->description();
    // The signer is cached across payments and rebuilt only when the configured key changes. A
    // null signer gives no signature, which ends on the path below.
    if (!alipaySigner_ || alipaySigner_->privateKey() != privateKey)
        alipaySigner_ = rsaDataSignerWithPrivateKey(privateKey);
    auto signature = alipaySigner_ ? alipaySigner_->signString(orderInfo) : std::nullopt;
    if (!signature) {
        fnd::log("InteractiveManager: the order could not be signed; no payment");
        return;
    }
    // The signature is appended after the signed text, so orderInfo itself must not change once it
    // has been signed.
    const std::string orderString = orderInfo + "&sign=\"" + *signature + "\"&sign_type=\"RSA\"";
    svc::AlipayKit::defaultService().payOrder(
        orderString, InteractiveManager::kAlipayScheme,
        [callback = std::move(callback), amt = amt.value_or("")](const fnd::Dictionary& resultDic) {
            callback({fnd::Dictionary{{"status", alipayStatus(resultDic)}, {"timeStamp", secondsNow()}, {"amt", amt}}});
        });
}

// Nothing reaches the script from this call; the payment result comes back later through
// handleOpenURL and onResp.
void InteractiveManager::gotoWeiXinPay(std::optional<std::string> prepay_id, std::optional<std::string> nonce_str) {
    // A request signed without the merchant's key would be refused; send none.
    if (!haveSettings("WeChat Pay request is sent",
                      {config::WeChatAppId, config::WeChatPayMerchantId, config::WeChatPayApiKey}))
        return;
    const auto& settings = AppConfig::shared();
    const std::string appId = settings.get(config::WeChatAppId);
    const std::string partnerId = settings.get(config::WeChatPayMerchantId);

    auto request = std::make_shared<svc::PayReq>();
    request->openID = appId;
    request->partnerId = partnerId;
    // Empty arguments leave these request fields unset, while the signature below is built from
    // the raw arguments, with an absent one taken as "".
    if (!isEmpty(prepay_id)) request->prepayId = *prepay_id;
    if (!isEmpty(nonce_str)) request->nonceStr = *nonce_str;
    // The timestamp is read once and used for both the field and the signature; reading it twice
    // could give two different values.
    request->timeStamp = WXPay::timeStamp();
    request->package = WXPay::kPackage;
    // The API key goes only into the signed text and the MD5 digest, never into a request field.
    request->sign = ETString::md5(WXPay::signString(appId, nonce_str.value_or(""), partnerId, prepay_id.value_or(""),
                                                    request->timeStamp, settings.get(config::WeChatPayApiKey)));
    svc::WeChatApi::sharedInstance().sendReq(request);
}

// ---- WeChat's answers and the events

bool InteractiveManager::handleOpenURL(const fnd::URL& url) {
    // This manager is passed as the WeChat delegate, so the answers to this URL come back to
    // onResp below.
    return svc::WeChatApi::sharedInstance().handleOpenURL(url, weakSelf<InteractiveManager>());
}

// Dispatches on the dynamic type of the response; any other response type raises nothing.
void InteractiveManager::onResp(const svc::BaseResp& resp) {
    if (dynamic_cast<const svc::SendMessageToWXResp*>(&resp)) {
        raise(*this, kMessageResponseEvent, {{"errCode", std::to_string(resp.errCode)}});
    } else if (const auto* auth = dynamic_cast<const svc::SendAuthResp*>(&resp)) {
        // The body ends at the first missing value, in the order code, state, errCode.
        fnd::Dictionary body;
        if (auth->code) {
            body["code"] = *auth->code;
            if (auth->state) {
                body["state"] = *auth->state;
                body["errCode"] = std::to_string(resp.errCode);
            }
        }
        raise(*this, kAuthResponseEvent, std::move(body));
    } else if (dynamic_cast<const svc::PayResp*>(&resp)) {
        const std::string status = WXPay::statusText(resp.errCode);
        // statusText turns the error code into the status text; a status of "1" raises no event.
        if (status != "1") raise(*this, kPayResultEvent, {{"status", status}, {"timeStamp", secondsNow()}});
    }
}

// The argument is ignored; each call raises the same fixed body.
void InteractiveManager::wxPayStatusCallJs(const std::string&) {
    raise(*this, kTextEvent, {{"name", "messageFormNative"}});
}

}  // namespace dravo
