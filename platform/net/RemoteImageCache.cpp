/*
 * Binds image views to remote images through a shared cache with a memory level and a disk level.
 * setImageWithURL puts up the placeholder, attaches a PendingLoad to the view, and checks memory
 * and then disk. Only on a miss does it start a GET on the cache's HTTP client. The download's
 * callbacks store the bytes and touch the view only if that same PendingLoad is still attached and
 * the placeholder is still shown. The memory level is a map plus an insertion-order deque under
 * one mutex, trimmed to kMemoryLimit; the disk level holds one file per URL, named by a hash of
 * the URL text.
 */
#include "net/RemoteImageCache.h"

#include <algorithm>
#include <cstdio>

#include "foundation/Paths.h"
#include "foundation/Singletons.h"
#include "ui/PhotoBrowser.h"
#include "ui/WebView.h"

namespace net {

namespace {

// Key under which a view's PendingLoad is attached. Each call to setImageWithURL overwrites it,
// and that is what makes earlier loads stale.
constexpr const char* kLoadKey = "net.RemoteImageCache.load";
constexpr long kCannotDecodeContentData = -1016;

// What a view is waiting for.
struct PendingLoad {
    fnd::URL url;
    std::shared_ptr<DataTask> task;
    // Compared by address in stillOurs: if the view now shows any other image, the caller has
    // replaced it and the download must leave the view alone.
    const ui::Image* shownWhileLoading = nullptr;  // the placeholder put up for it
};

// Returns null when nothing is attached, when the slot is empty, or when it holds another type,
// because any_cast on a pointer yields null instead of throwing.
std::shared_ptr<PendingLoad> pendingOf(ui::ImageView& view) {
    auto* slot = view.associatedIfPresent(kLoadKey);
    if (!slot || !slot->has_value()) return nullptr;
    auto* load = std::any_cast<std::shared_ptr<PendingLoad>>(slot);
    return load ? *load : nullptr;
}

// A stable name per key: 64-bit FNV-1a in hex, the same on every run.
std::string fileNameForKey(const std::string& key) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : key) {
        h ^= c;
        h *= 1099511628211ull;
    }
    // 17 bytes hold the 16 zero-padded hex digits plus the terminator that snprintf always writes,
    // so every file name has the same length.
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

std::string cacheFolder() { return fnd::paths::join(fnd::paths::caches(), "RemoteImageCache"); }

}  // namespace

RemoteImageCache& RemoteImageCache::sharedImageCache() {
    static fnd::Shared<RemoteImageCache> instance;
    return instance.get();
}

std::string RemoteImageCache::defaultCachePathForKey(const std::string& key) const {
    return fnd::paths::join(cacheFolder(), fileNameForKey(key));
}

std::shared_ptr<ui::Image> RemoteImageCache::imageFromMemoryCacheForKey(const std::string& key) {
    std::lock_guard<std::mutex> g(lock_);
    auto it = memory_.find(key);
    return it == memory_.end() ? nullptr : it->second;
}

std::shared_ptr<ui::Image> RemoteImageCache::imageFromDiskCacheForKey(const std::string& key) {
    // Memory is checked first, so a hit never touches the disk.
    if (auto image = imageFromMemoryCacheForKey(key)) return image;
    auto path = defaultCachePathForKey(key);
    auto data = fnd::files::read(path);
    if (!data) return nullptr;
    auto image = ui::Image::imageWithData(*data);
    // A file that exists but does not decode is deleted, so the next call does not retry it and a
    // download can replace it.
    if (!image) {
        fnd::files::remove(path);
        return nullptr;
    }
    std::lock_guard<std::mutex> g(lock_);
    // emplace leaves an entry that another thread added in the meantime alone, and only a new key
    // enters order_, so each key appears once in the deque.
    if (memory_.emplace(key, image).second) order_.push_back(key);
    // The oldest insertion is evicted first. Reads do not refresh an entry's position, so the
    // order is first-in first-out rather than least recently used. With 200 entries, adding a
    // 201st drops order_.front().
    while (memory_.size() > kMemoryLimit) {
        memory_.erase(order_.front());
        order_.pop_front();
    }
    return image;
}

void RemoteImageCache::storeImage(const std::shared_ptr<ui::Image>& image, const fnd::Data& data,
                                  const std::string& key) {
    if (!image) return;
    {
        std::lock_guard<std::mutex> g(lock_);
        // insert_or_assign replaces an existing image without moving its key in order_; only a new
        // key is appended.
        if (memory_.insert_or_assign(key, image).second) order_.push_back(key);
        while (memory_.size() > kMemoryLimit) {
            memory_.erase(order_.front());
            order_.pop_front();
        }
    }
    // Memory is updated even when there are no bytes or the disk write fails. The file is written
    // owner-only (0600), and only once the folder exists.
    if (!data.empty() && fnd::files::createDirectory(cacheFolder()))
        fnd::files::write(defaultCachePathForKey(key), data, 0600);
}

void RemoteImageCache::clearMemory() {
    std::lock_guard<std::mutex> g(lock_);
    memory_.clear();
    order_.clear();
}

// Removes the whole folder; storeImage creates it again on its next write.
void RemoteImageCache::clearDisk() { fnd::files::remove(cacheFolder()); }

std::size_t RemoteImageCache::memoryCount() {
    std::lock_guard<std::mutex> g(lock_);
    return memory_.size();
}

std::optional<fnd::URL> RemoteImageCache::imageURL(ui::ImageView& view) {
    auto load = pendingOf(view);
    return load ? std::optional<fnd::URL>(load->url) : std::nullopt;
}

void RemoteImageCache::cancelCurrentImageLoad(const std::shared_ptr<ui::ImageView>& view) {
    if (!view) return;
    // exchange clears the task pointer before cancelling, so a second cancel finds nothing to
    // cancel.
    if (auto load = pendingOf(*view))
        if (auto task = std::exchange(load->task, nullptr)) task->cancel();
}

void RemoteImageCache::setImageWithURL(const std::shared_ptr<ui::ImageView>& view, const std::optional<fnd::URL>& url,
                                       std::shared_ptr<ui::Image> placeholder, Completion completion) {
    if (!view) return;
    // Cancels first, then overwrites the slot with an empty pointer. The old PendingLoad loses its
    // owner, so the old callbacks fail stillOurs when they run.
    cancelCurrentImageLoad(view);
    view->associated(kLoadKey) = std::shared_ptr<PendingLoad>();
    view->setImage(placeholder);
    // A missing URL, or one with empty text, ends here. The placeholder stays up and the
    // completion is called synchronously with URLErrorBadURL.
    if (!url || url->absoluteString().empty()) {
        if (completion) completion(nullptr, fnd::Error(URLErrorDomain, URLErrorBadURL), ImageCacheType::None, url);
        return;
    }
    // The view's slot owns the PendingLoad and the callbacks hold only weak references, so
    // replacing the slot is enough to orphan them.
    auto load = std::make_shared<PendingLoad>(PendingLoad{*url, nullptr, placeholder.get()});
    view->associated(kLoadKey) = load;

    auto& cache = sharedImageCache();
    const std::string key = url->absoluteString();
    // found starts as Memory and becomes Disk once the memory lookup misses;
    // imageFromDiskCacheForKey looks in memory again before it reads the file.
    ImageCacheType found = ImageCacheType::Memory;
    auto image = cache.imageFromMemoryCacheForKey(key);
    if (!image) {
        image = cache.imageFromDiskCacheForKey(key);
        found = ImageCacheType::Disk;
    }
    // Cache hits complete synchronously, before this function returns.
    if (image) {
        view->setImage(image);
        if (completion) completion(image, std::nullopt, found, url);
        return;
    }

    std::weak_ptr<ui::ImageView> weakView = view;
    std::weak_ptr<PendingLoad> weakLoad = load;
    // The view is still ours when it waits for this load and nobody gave it another image.
    auto stillOurs = [weakView, weakLoad]() -> std::shared_ptr<ui::ImageView> {
        auto v = weakView.lock();
        auto l = weakLoad.lock();
        // Four conditions: the view is alive, the load is alive, the view still carries this very
        // load, and its image is still the placeholder pointer.
        if (!v || !l || pendingOf(*v) != l || v->image().get() != l->shownWhileLoading) return nullptr;
        return v;
    };
    // The URL text is both the cache key and what is requested.
    load->task = cache.client().GET(
        key, {}, {},
        [stillOurs, completion, key, url, weakLoad](const HTTPResponse&, const fnd::Data& body) {
            // Clears the finished task, so a later cancelCurrentImageLoad does not cancel a
            // transfer that has already completed.
            if (auto l = weakLoad.lock()) l->task = nullptr;
            auto downloaded = ui::Image::imageWithData(body);
            if (!downloaded) {
                if (stillOurs() && completion)
                    completion(nullptr, fnd::Error(URLErrorDomain, kCannotDecodeContentData), ImageCacheType::None, url);
                return;
            }
            // Stored before the ownership check, so the image is cached even when the view has
            // moved on.
            sharedImageCache().storeImage(downloaded, body, key);
            auto v = stillOurs();
            if (!v) return;
            v->setImage(downloaded);
            // Images that came from the network report ImageCacheType::None.
            if (completion) completion(downloaded, std::nullopt, ImageCacheType::None, url);
        },
        [stillOurs, completion, url, weakLoad](const std::optional<HTTPResponse>&, const fnd::Error& error) {
            if (auto l = weakLoad.lock()) l->task = nullptr;
            // Cancellation is silent: cancelCurrentImageLoad and a new URL both end the old load
            // without calling its completion.
            if (error.domain == URLErrorDomain && error.code == URLErrorCancelled) return;
            if (stillOurs() && completion) completion(nullptr, error, ImageCacheType::None, url);
        });
}

void connectUiLoaders() {
    ui::WebView::setPageLoader([](const ui::URLRequest& request, ui::WebView::PageDone done) -> std::function<void()> {
        // One client, created on the first page load and shared by every web view.
        static HttpClient client;
        Request r;
        r.URL = request.URL;
        r.method = request.method;
        r.headers = request.headers;
        auto task = client.dataTask(
            r, {}, {}, [done](const HTTPResponse&, const fnd::Data& body) { done(body.toString(), std::nullopt); },
            [done](const std::optional<HTTPResponse>& response, const fnd::Error& error) {
                // When an answer arrived, its body is shown as the page with no error if userInfo
                // carries one under ResponseDataKey; without a body an empty page is shown. Only a
                // failure with no answer at all reports the error.
                if (response) {
                    // The server's own error page is still a page.
                    auto it = error.userInfo.find(ResponseDataKey);
                    const fnd::Data* body = it == error.userInfo.end() ? nullptr : it->second.asData();
                    done(body ? body->toString() : std::string(), std::nullopt);
                } else {
                    done(std::nullopt, error);
                }
            });
        // The web view holds this until its load ends; the task must live as long.
        return [task] { task->cancel(); };
    });
    // Photo browser pages load with no placeholder and no completion.
    ui::PhotoBrowser::setURLImageLoader([](const std::shared_ptr<ui::ImageView>& page, const fnd::URL& url) {
        RemoteImageCache::setImageWithURL(page, url);
    });
}

}  // namespace net
