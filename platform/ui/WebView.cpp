/*
 * Drives a headless web view's load through main-queue turns: start() asks the delegate and
 * records the request, began() reports did-start and hands the request to the page loader shared
 * by every web view, and end() reports the outcome. Each load takes a new generation number, and
 * began() and end() ignore any call whose number is no longer current, so the answers of a
 * replaced or stopped load come to nothing.
 */
#include "ui/WebView.h"

#include "foundation/Dispatch.h"
#include "foundation/Singletons.h"
#include "foundation/URL.h"

namespace ui {

namespace {
constexpr const char* kURLErrorDomain = "NSURLErrorDomain";
constexpr long kCancelled = -999;
constexpr long kBadURL = -1000;

struct PageLoaderHolder {
    WebView::PageLoader loader;
};
fnd::Shared<PageLoaderHolder>& pageLoaderHolder() {
    static fnd::Shared<PageLoaderHolder> shared;
    return shared;
}
}  // namespace

void WebView::setPageLoader(PageLoader loader) { pageLoaderHolder().get().loader = std::move(loader); }

WebView::WebView() = default;
WebView::WebView(const Rect& frame) : View(frame) {}

// A fetch still under way is cancelled, so its loader stops instead of answering a view that is
// gone.
WebView::~WebView() {
    if (cancelFetch_) cancelFetch_();
}

void WebView::loadRequest(const URLRequest& request) { start(request, WebViewNavigationType::Other); }

void WebView::reload() {
    if (request_) start(*request_, WebViewNavigationType::Reload);
}

void WebView::stopLoading() { cancelUnderWay(false); }

void WebView::cancelUnderWay(bool tell) {
    if (!loading_) return;
    loading_ = false;
    // Bumping the generation turns any posted began() or loader answer for this load into a no-op.
    ++generation_;
    if (auto cancel = std::exchange(cancelFetch_, nullptr)) cancel();
    // The cancelled error goes out only if did-start was delivered: a load replaced before its
    // began() ran ends silently.
    if (!tell || !started_) return;
    std::weak_ptr<WebView> weak = sharedSelf<WebView>();
    fnd::dispatch::mainQueue().async([weak] {
        auto self = weak.lock();
        if (!self) return;
        if (auto d = self->delegate_.lock())
            d->didFailLoadWithError(*self, fnd::Error(kURLErrorDomain, kCancelled, "cancelled"));
    });
}

void WebView::start(const URLRequest& request, WebViewNavigationType type) {
    if (auto d = delegate_.lock()) {
        auto answer = d->shouldStartLoadWithRequest(*this, request, type);
        // Only an explicit false vetoes; then nothing is recorded and the load under way goes on.
        if (answer && !*answer) return;
    }
    cancelUnderWay(true);
    request_ = request;
    loaded_.push_back(request);
    loading_ = true;
    started_ = false;
    unsigned long generation = ++generation_;
    std::weak_ptr<WebView> weak = sharedSelf<WebView>();
    fnd::dispatch::mainQueue().async([weak, generation] {
        if (auto self = weak.lock()) self->began(generation);
    });
}

void WebView::began(unsigned long generation) {
    if (generation != generation_ || !loading_) return;
    started_ = true;
    if (auto d = delegate_.lock()) d->webViewDidStartLoad(*this);
    if (generation != generation_ || !loading_) return;  // the delegate moved on
    if (!fnd::URL::URLWithString(request_->URL)) {
        end(generation, std::nullopt, fnd::Error(kURLErrorDomain, kBadURL, "unsupported URL"));
        return;
    }
    auto& loader = pageLoaderHolder().get().loader;
    if (!loader) return;  // the harness ends it
    std::weak_ptr<WebView> weak = sharedSelf<WebView>();
    // The returned canceller is kept so cancelUnderWay() and the destructor can stop this fetch.
    cancelFetch_ = loader(*request_, [weak, generation](std::optional<std::string> page, std::optional<fnd::Error> error) {
        // Whatever thread the loader answers on, the delegate hears it on the main queue.
        fnd::dispatch::mainQueue().async([weak, generation, page = std::move(page), error = std::move(error)] {
            if (auto self = weak.lock()) self->end(generation, page, error);
        });
    });
}

void WebView::end(unsigned long generation, std::optional<std::string> content, std::optional<fnd::Error> error) {
    if (generation != generation_ || !loading_) return;
    loading_ = false;
    cancelFetch_ = nullptr;
    // A failure leaves the last finished page in place; a success without text shows an empty
    // page.
    if (!error) content_ = content.value_or("");
    // Keeps the view alive while the delegate runs, even if the delegate lets go of it.
    auto keep = sharedSelf<WebView>();
    if (auto d = delegate_.lock()) {
        if (error)
            d->didFailLoadWithError(*this, *error);
        else
            d->webViewDidFinishLoad(*this);
    }
}

bool WebView::finishLoad(std::string content) {
    // Until began() has run, started_ is false, so a harness call straight after loadRequest()
    // returns false and the load stays under way.
    if (!loading_ || !started_) return false;
    end(generation_, std::move(content), std::nullopt);
    return true;
}

bool WebView::failLoad(const fnd::Error& error) {
    if (!loading_ || !started_) return false;
    end(generation_, std::nullopt, error);
    return true;
}

}  // namespace ui
