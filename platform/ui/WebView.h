#pragma once
// The web view (UIWebView), headless: it records the requests it is asked to
// load and tells its delegate when a load starts, finishes or fails. The page
// is fetched by a page loader that the network layer installs
// (net::connectUiLoaders); without one, a load stays under way until the test
// ends it with finishLoad() or failLoad(), as a page that is slow to come.
//
// - Loads start on the main queue after loadRequest returns (did-start first).
// - A new load, a reload or stopLoading ends the load under way: the first two
//   fail it with NSURLErrorCancelled (-999), as the phone does; stopLoading
//   ends it without a word.
// - A request whose URL is not a URL fails with NSURLErrorBadURL (-1000).
// - An HTTP error status still finishes the load: the server's page is shown.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Error.h"
#include "ui/View.h"

namespace ui {

struct URLRequest {
    std::string URL;
    std::string method = "GET";
    std::vector<std::pair<std::string, std::string>> headers;

    static URLRequest requestWithURL(std::string url) {
        URLRequest r;
        r.URL = std::move(url);
        return r;
    }
};

enum class WebViewNavigationType { LinkClicked = 0, FormSubmitted = 1, BackForward = 2, Reload = 3,
                                   FormResubmitted = 4, Other = 5 };

class WebView;

class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    // Nothing means "does not answer": the load goes ahead.
    virtual std::optional<bool> shouldStartLoadWithRequest(WebView&, const URLRequest&, WebViewNavigationType) {
        return std::nullopt;
    }
    virtual void webViewDidStartLoad(WebView&) {}
    virtual void webViewDidFinishLoad(WebView&) {}
    virtual void didFailLoadWithError(WebView&, const fnd::Error&) {}
};

class WebView : public View {
public:
    UI_CLASS("UIWebView", View)

    // Fetches a page and calls `done` once with the page's text or an error;
    // returns a function that cancels the fetch (after which `done` must not run).
    using PageDone = std::function<void(std::optional<std::string> page, std::optional<fnd::Error> error)>;
    using PageLoader = std::function<std::function<void()>(const URLRequest&, PageDone done)>;
    static void setPageLoader(PageLoader loader);

    WebView();
    explicit WebView(const Rect& frame);
    ~WebView() override;

    void setDelegate(std::weak_ptr<WebViewDelegate> d) { delegate_ = std::move(d); }
    bool scalesPageToFit() const { return scalesPageToFit_; }
    void setScalesPageToFit(bool s) { scalesPageToFit_ = s; }

    void loadRequest(const URLRequest& request);
    void reload();
    void stopLoading();
    bool isLoading() const { return loading_; }
    // The request of the page shown or loading.
    const std::optional<URLRequest>& request() const { return request_; }
    // Every request that went ahead, in order (reloads included).
    const std::vector<URLRequest>& loadedRequests() const { return loaded_; }
    // The text of the page last finished.
    const std::string& pageContent() const { return content_; }

    // --- The harness ends a load under way once it has started (false otherwise).
    bool finishLoad(std::string content = {});
    bool failLoad(const fnd::Error& error);

private:
    void start(const URLRequest& request, WebViewNavigationType type);
    void began(unsigned long generation);
    void end(unsigned long generation, std::optional<std::string> content, std::optional<fnd::Error> error);
    void cancelUnderWay(bool tell);

    std::weak_ptr<WebViewDelegate> delegate_;
    bool scalesPageToFit_ = false;
    std::optional<URLRequest> request_;
    std::vector<URLRequest> loaded_;
    std::string content_;
    bool loading_ = false;
    bool started_ = false;  // did-start delivered for the load under way
    unsigned long generation_ = 0;
    std::function<void()> cancelFetch_;
};

}  // namespace ui
