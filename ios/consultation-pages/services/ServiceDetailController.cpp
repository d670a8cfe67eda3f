/*
 * Shows one service's web page under the 64 pt header. The address is built from the login token,
 * the room's `sid` and the model's `pid`. The web view's delegate callbacks put up and take down a
 * loading HUD. A failed load, other than one replaced by a newer load, lays the prepared failure
 * panel over the view. The panel's refresh button removes the panel and loads the kept request
 * again. When any of the three values is empty, no request is made, the web view stays blank and
 * refresh has nothing to load.
 */
#include "consultation-pages/services/ServiceDetailController.h"

#include "common/hud/Wispbox.h"
#include "common/hud/WispboxAdd.h"
#include "common/config/AppConfig.h"
#include "common/store/LoginModel.h"
#include "common/util/ETColor.h"
#include "common/util/ETRegularUtil.h"
#include "common/util/ETUIUtil.h"
#include "foundation/URL.h"
#include "net/HttpTypes.h"
#include "ui/Screen.h"

namespace dravo {
namespace {

// What the web view reports when a newer load (or a followed link) replaced
// the one under way: nothing failed that the client should hear about.
bool isReplacedLoad(const fnd::Error& error) {
    return error.domain == net::URLErrorDomain && error.code == net::URLErrorCancelled;
}

}  // namespace

std::string ServiceDetailController::pageURL(const std::string& webBase, const std::string& tok,
                                             const std::string& sid, const std::string& pid) {
    // Encoded, so that a token with "+", "&" or "#" reaches the server as it is.
    return webBase + "web/reserveplug.aspx?" + "tok=" + fnd::URL::percentEncodeQueryValue(tok) +
           "&sid=" + fnd::URL::percentEncodeQueryValue(sid) + "&pid=" + fnd::URL::percentEncodeQueryValue(pid);
}

void ServiceDetailController::viewDidLoad() {
    BaseController::viewDidLoad();
    showCoustomNaviWithNaviTitle("服务详情");

    const ui::Size screen = ui::Screen::mainScreen().bounds().size;
    // The web view starts below the 64 pt status and header band and fills the rest of the screen.
    webView_ = std::make_shared<ui::WebView>(ui::Rect(0, 64, screen.width, screen.height - 64));
    webView_->setScalesPageToFit(true);
    // The web view holds the controller only weakly as its delegate, so it does not keep the page
    // alive.
    webView_->setDelegate(std::weak_ptr<ui::WebViewDelegate>(sharedSelf<ServiceDetailController>()));
    view()->addSubview(webView_);

    // The panel is built here but not added; only `didFailLoadWithError` puts it on screen.
    initFailBackView();

    auto login = ETUIUtil::getLoginModel();
    // The token is wrapped in a Value so that the same emptiness check covers it, `pid` and `sid`;
    // a missing token becomes an empty Value.
    const fnd::Value token = login && login->userToken ? fnd::Value(*login->userToken) : fnd::Value();
    const std::string pid = serviceListModel ? serviceListModel->pid : std::string();
    // Returning here leaves `request_` unset, so a later `freshServiceDetail` loads nothing.
    if (!login || ETRegularUtil::isEmptyString(token) || ETRegularUtil::isEmptyString(pid) ||
        ETRegularUtil::isEmptyString(sid))
        return;
    request_ = ui::URLRequest::requestWithURL(
        pageURL(AppConfig::shared().get(config::WebBase), *login->userToken, sid, pid));
    webView_->loadRequest(*request_);
}

void ServiceDetailController::initFailBackView() {
    const ui::Size screen = ui::Screen::mainScreen().bounds().size;
    const double w = screen.width;
    // The panel covers the web view's area, from y = 64 down.
    failBackView_ = ETUIUtil::drawViewWithFrame(ui::Rect(0, 64, w, screen.height), ui::Color::whiteColor());

    auto image = ETUIUtil::drawCustomImgViewInView(failBackView_, ui::Rect((w - 100) / 2, 70, 100, 100), "fail");
    // The label sits 40 pt below the image's bottom edge and spans the full width, so centring its
    // text centres it on screen.
    auto label = ETUIUtil::drawLabelInView(failBackView_, ui::Rect(0, image->frame().maxY() + 40, w, 12),
                                           ui::Font::systemFontOfSize(12), "加载失败，请刷新重试",
                                           ETColor::colorWithHex(0xA4A4A4, 1));
    label->setTextAlignment(ui::TextAlignment::Center);

    const ui::Color theme = ETColor::colorWithHex(kThemeColor, 1);
    // A 160 pt wide button, centred, 40 pt below the label; its action holds the controller
    // through `sharedSelf`.
    freshButton_ = ETUIUtil::drawButtonInView(failBackView_, ui::Rect((w - 160) / 2, label->frame().maxY() + 40, 160, 33),
                                              "刷新", theme,
                                              {sharedSelf<ServiceDetailController>(), &ServiceDetailController::freshServiceDetail});
    // A radius of 16.5 is half the 33 pt height, which gives the button fully rounded ends.
    freshButton_->layer().setCornerRadius(16.5);
    freshButton_->layer().setBorderWidth(1);
    freshButton_->layer().setBorderColor(theme);
}

void ServiceDetailController::freshServiceDetail() {
    // The panel comes down before the reload, so the start callback's HUD shows on the visible web
    // view.
    if (failBackView_) failBackView_->removeFromSuperview();
    if (webView_ && request_) webView_->loadRequest(*request_);
}

void ServiceDetailController::webViewDidStartLoad(ui::WebView&) { WispboxAdd::showMessag("加载中...", webView_); }

void ServiceDetailController::webViewDidFinishLoad(ui::WebView&) { Wispbox::hideHUDForView(webView_, true); }

void ServiceDetailController::didFailLoadWithError(ui::WebView&, const fnd::Error& error) {
    // The HUD is hidden for every failure, before deciding whether the failure is worth showing.
    Wispbox::hideHUDForView(webView_, true);
    if (isReplacedLoad(error)) return;
    view()->addSubview(failBackView_);
}

}  // namespace dravo
