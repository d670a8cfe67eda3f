#pragma once
// Remote images: an image view shows the image at a URL, with a placeholder
// until it comes. Images are kept in memory and on disk (Library/Caches/
// RemoteImageCache, one file per URL with the bytes as downloaded) and fetched
// over the HTTP client when neither has them.
//
// A view waits for one image at a time. Giving it another URL cancels the
// transfer of the earlier one; giving it another image (setImage on the view)
// makes the earlier load leave the view alone when it arrives. A load that
// was cancelled calls no completion.
//
// connectUiLoaders() lets the toolkit's web views fetch their pages over the
// HTTP client and the photo browser load URL photos through this cache.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "foundation/Data.h"
#include "foundation/Error.h"
#include "foundation/URL.h"
#include "net/HttpClient.h"
#include "ui/Image.h"
#include "ui/ImageView.h"

namespace net {

enum class ImageCacheType { None = 0, Disk = 1, Memory = 2 };

class RemoteImageCache {
public:
    using Completion = std::function<void(std::shared_ptr<ui::Image> image, const std::optional<fnd::Error>& error,
                                          ImageCacheType cacheType, const std::optional<fnd::URL>& url)>;

    static RemoteImageCache& sharedImageCache();

    // --- The view's side. Without a URL the view shows the placeholder and the
    // completion hears URLErrorBadURL.
    static void setImageWithURL(const std::shared_ptr<ui::ImageView>& view, const std::optional<fnd::URL>& url,
                                std::shared_ptr<ui::Image> placeholder = nullptr, Completion completion = {});
    static void cancelCurrentImageLoad(const std::shared_ptr<ui::ImageView>& view);
    // The URL the view was last given.
    static std::optional<fnd::URL> imageURL(ui::ImageView& view);

    // --- The cache, keyed by the URL's text.
    std::shared_ptr<ui::Image> imageFromMemoryCacheForKey(const std::string& key);
    // Reads the disk (and keeps what it finds in memory); a file that does not
    // decode is removed.
    std::shared_ptr<ui::Image> imageFromDiskCacheForKey(const std::string& key);
    void storeImage(const std::shared_ptr<ui::Image>& image, const fnd::Data& data, const std::string& key);
    std::string defaultCachePathForKey(const std::string& key) const;
    void clearMemory();
    void clearDisk();
    std::size_t memoryCount();
    // The most images kept in memory; the oldest go first.
    static constexpr std::size_t kMemoryLimit = 200;

    HttpClient& client() { return client_; }

private:
    std::mutex lock_;
    std::map<std::string, std::shared_ptr<ui::Image>> memory_;
    std::deque<std::string> order_;
    HttpClient client_;
};

void connectUiLoaders();

}  // namespace net
