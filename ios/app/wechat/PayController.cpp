/*
 * Backs the WeChat Pay test screen. viewDidLoad lays out two buttons and two text fields and keeps
 * the fields. surePay reads those fields and passes their text on. payWXRequestWithPrepay_id reads
 * the app id, merchant id and API key from AppConfig and signs a request with them. sendWXPay only
 * fires a GET at a fixed test page.
 */
#include "app/wechat/PayController.h"

#include "common/config/AppConfig.h"
#include "common/util/ETString.h"
#include "common/util/ETUIUtil.h"
#include "app/wechat/WXApiExtensions.h"
#include "common/networking/XYNetworking.h"
#include "foundation/Log.h"
#include "foundation/URL.h"
#include "services/WeChatApi.h"
#include "ui/Screen.h"

namespace dravo {

namespace {

constexpr const char* kTestPayPage = "/test/testwxpay.aspx";  // on the API server's host, outside the API base

// Creates a text field with a placeholder, adds it to the view, and returns it so the caller can
// keep it.
std::shared_ptr<ui::TextField> field(const std::shared_ptr<ui::View>& view, const ui::Rect& frame,
                                     const std::string& placeholder) {
    auto f = std::make_shared<ui::TextField>(frame);
    f->setPlaceholder(placeholder);
    view->addSubview(f);
    return f;
}

}  // namespace

void PayController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::whiteColor());
    const double width = ui::Screen::mainScreen().bounds().size.width;
    ETUIUtil::drawButtonInView(view(), ui::Rect(100, 50, width - 200, 50), "微信支付", ui::Color::blueColor(),
                               {sharedSelf<PayController>(), &PayController::sendWXPay});
    // On a 375-wide screen the fields span x 50 to 325; the second button spans x 100 to 375.
    prepay_ = field(view(), ui::Rect(50, 100, width - 100, 50), "输入订单号");
    nonce_ = field(view(), ui::Rect(50, 150, width - 100, 50), "输入随机号");
    ETUIUtil::drawButtonInView(view(), ui::Rect(100, 200, width - 100, 50), "微信确认支付支付", ui::Color::blueColor(),
                               {sharedSelf<PayController>(), &PayController::surePay});
}

void PayController::sendWXPay() {
    // The page path starts with "/", so resolving it against the base drops the base's path. For
    // example, a base of host/api/v1/ gives host/test/testwxpay.aspx.
    auto base = fnd::URL::URLWithString(AppConfig::shared().get(config::ApiBase));
    auto url = base ? fnd::URL::URLWithString(kTestPayPage, *base) : std::nullopt;
    // An unparsable base or a failed resolution sends nothing.
    if (!url) return;
    XYNetworking::GET(url->absoluteString(), {}, [](const fnd::Value&) {}, [](const fnd::Error&) {});
}

void PayController::surePay() {
    // A field that was never created counts as empty text.
    payWXRequestWithPrepay_id(prepay_ ? prepay_->text() : std::string(), nonce_ ? nonce_->text() : std::string());
}

void PayController::payWXRequestWithPrepay_id(const std::string& prepay_id, const std::string& nonce_str) {
    const auto& settings = AppConfig::shared();
    const std::string appId = settings.get(config::WeChatAppId);
    const std::string partnerId = settings.get(config::WeChatPayMerchantId);
    const std::string apiKey = settings.get(config::WeChatPayApiKey);
    // A request signed without the merchant's key would be refused; send none.
    if (appId.empty() || partnerId.empty() || apiKey.empty()) {
        fnd::log("PayController: the WeChat Pay settings are missing; no request is sent");
        return;
    }
    auto request = std::make_shared<svc::PayReq>();
    request->openID = appId;
    request->partnerId = partnerId;
    request->prepayId = prepay_id;
    request->nonceStr = nonce_str;
    // The timestamp is stored once and then read back from the request, so the signed value and
    // the sent value are the same. Calling genTimeStamp a second time could land on the next
    // second and break the signature.
    request->timeStamp = genTimeStamp();
    request->package = WXPay::kPackage;
    request->sign =
        ETString::md5(WXPay::signString(appId, nonce_str, partnerId, prepay_id, request->timeStamp, apiKey));
    svc::WeChatApi::sharedInstance().sendReq(request);
}

std::uint32_t PayController::genTimeStamp() { return WXPay::timeStamp(); }

}  // namespace dravo
