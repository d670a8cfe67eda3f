#pragma once
// The detail page of one service: the service page server's web page for the
// record and the room's service, on which the client reads about the service
// and orders it. A failed load puts up a panel with a reload button.
#include <memory>
#include <optional>
#include <string>

#include "common/base/BaseController.h"
#include "consultation-pages/services/ServiceListModel.h"
#include "ui/WebView.h"

namespace dravo {

class ServiceDetailController : public BaseController, public ui::WebViewDelegate {
public:
    UI_CLASS("ServiceDetailController", BaseController)

    // The page's address under the web base, the values percent-encoded.
    static std::string pageURL(const std::string& webBase, const std::string& tok, const std::string& sid,
                               const std::string& pid);

    void viewDidLoad() override;
    // Builds the failure panel; it is shown only when a load fails.
    void initFailBackView();
    // The panel's "刷新": takes the panel down and loads the page again.
    void freshServiceDetail();

    void webViewDidStartLoad(ui::WebView& webView) override;
    void webViewDidFinishLoad(ui::WebView& webView) override;
    void didFailLoadWithError(ui::WebView& webView, const fnd::Error& error) override;

    std::shared_ptr<ui::WebView> webView() const { return webView_; }
    // The page's request, kept for reloading; none while nothing was asked for.
    const std::optional<ui::URLRequest>& request() const { return request_; }
    std::shared_ptr<ui::View> failBackView() const { return failBackView_; }
    std::shared_ptr<ui::Button> freshButton() const { return freshButton_; }

    // Set before the page is pushed.
    std::shared_ptr<ServiceListModel> serviceListModel;
    std::string sid;

private:
    std::shared_ptr<ui::WebView> webView_;
    std::optional<ui::URLRequest> request_;
    std::shared_ptr<ui::View> failBackView_;
    std::shared_ptr<ui::Button> freshButton_;
};

}  // namespace dravo
