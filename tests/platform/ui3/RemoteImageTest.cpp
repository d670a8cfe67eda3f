/*
 * Tests loading images into views through the remote image cache against the sandbox server. A new
 * URL, or an image set directly on a view, takes over from a load still under way. Images are
 * found in memory, then on disk, then over the network. Failed loads leave the placeholder and
 * report one error. Loads gathers what each completion passes, and HTTP work is awaited with
 * HttpClient::waitForIdle before anything is checked.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Paths.h"
#include "net/RemoteImageCache.h"
#include "platform/net/NetTestSupport.h"
#include "ui/ImageView.h"

namespace {

using net::ImageCacheType;
using net::RemoteImageCache;

// Returns the PNG bytes of a 2 × 2 image in one colour, as a string body for the server to send.
std::string png(const ui::Color& color) {
    return ui::ImagePNGRepresentation(*ui::Image::imageWithColor(color, {2, 2}))->toString();
}

struct Loads {
    std::vector<std::string> urls;
    std::vector<std::optional<long>> errors;
    std::vector<ImageCacheType> types;
    // Each call appends to all three lists, so they stay the same length: the URL string (empty
    // when none is passed), the error code or nullopt, and where the image came from. The lambda
    // captures this, so the Loads must outlive every load it is given.
    RemoteImageCache::Completion completion() {
        return [this](std::shared_ptr<ui::Image>, const std::optional<fnd::Error>& e, ImageCacheType t,
                      const std::optional<fnd::URL>& url) {
            urls.push_back(url ? url->absoluteString() : "");
            errors.push_back(e ? std::optional<long>(e->code) : std::nullopt);
            types.push_back(t);
        };
    }
};

class RemoteImageTest : public dravo::test::SandboxTest {
protected:
    fnd::URL url(const std::string& path) { return *fnd::URL::URLWithString(server.origin() + path); }
    std::shared_ptr<ui::Image> placeholder = ui::Image::imageWithColor(ui::Color::whiteColor(), {1, 1});
};

// The hold keeps a's reply back until it is released, so b is asked for while a is still in
// flight. Once a is let go, only b's completion runs, the view shows blue and is tied to b's URL,
// and a is not put in the memory cache.
TEST_F(RemoteImageTest, ANewerUrlCancelsTheLoadUnderWay) {
    auto hold = std::make_shared<sandbox::Hold>();
    auto slow = sandbox::Reply::text(png(ui::Color::redColor()), 200, "image/png");
    slow.hold = hold;
    server.answer("/img/a.png", slow);
    server.answer("/img/b.png", sandbox::Reply::text(png(ui::Color::blueColor()), 200, "image/png"));

    auto view = std::make_shared<ui::ImageView>();
    Loads loads;
    RemoteImageCache::setImageWithURL(view, url("/img/a.png"), placeholder, loads.completion());
    EXPECT_EQ(view->image(), placeholder);
    // Waiting for arrival makes sure the request for a reached the server before b replaces it, so
    // the test really cancels a load under way.
    ASSERT_TRUE(hold->waitUntilArrived());
    RemoteImageCache::setImageWithURL(view, url("/img/b.png"), placeholder, loads.completion());
    hold->release();
    ASSERT_TRUE(net::HttpClient::waitForIdle());

    ASSERT_TRUE(view->image());
    EXPECT_EQ(view->image()->pixelAt(0, 0), ui::Color::blueColor());
    EXPECT_EQ(loads.urls, std::vector<std::string>{url("/img/b.png").absoluteString()})
        << "the cancelled load calls nothing";
    EXPECT_EQ(RemoteImageCache::imageURL(*view)->absoluteString(), url("/img/b.png").absoluteString());
    EXPECT_FALSE(RemoteImageCache::sharedImageCache().imageFromMemoryCacheForKey(url("/img/a.png").absoluteString()));
}

// Setting an image directly on the view ends the URL load's claim on it. The held red reply
// arrives later, the green image stays, and no completion is called.
TEST_F(RemoteImageTest, AnImageSetOnTheViewWinsOverTheLoadUnderWay) {
    auto hold = std::make_shared<sandbox::Hold>();
    auto slow = sandbox::Reply::text(png(ui::Color::redColor()), 200, "image/png");
    slow.hold = hold;
    server.answer("/img/a.png", slow);
    auto view = std::make_shared<ui::ImageView>();
    Loads loads;
    RemoteImageCache::setImageWithURL(view, url("/img/a.png"), placeholder, loads.completion());
    ASSERT_TRUE(hold->waitUntilArrived());
    auto mine = ui::Image::imageWithColor(ui::Color::greenColor(), {1, 1});
    view->setImage(mine);
    hold->release();
    ASSERT_TRUE(net::HttpClient::waitForIdle());
    EXPECT_EQ(view->image(), mine);
    EXPECT_TRUE(loads.urls.empty());
    // The image still went to the cache for the next view that asks.
    EXPECT_TRUE(RemoteImageCache::sharedImageCache().imageFromMemoryCacheForKey(url("/img/a.png").absoluteString()));
}

// The first load fetches the image and stores it on disk under the caches directory. The second
// finds it in memory, and after clearMemory the third finds it on disk. The expected types come
// back in that order with no waiting after the second and third calls, and the server sees only
// one request.
TEST_F(RemoteImageTest, ImagesComeFromMemoryThenDiskThenTheNetwork) {
    server.answerAlways("/img/c.png", sandbox::Reply::text(png(ui::Color::redColor()), 200, "image/png"));
    auto& cache = RemoteImageCache::sharedImageCache();
    Loads loads;
    auto first = std::make_shared<ui::ImageView>();
    RemoteImageCache::setImageWithURL(first, url("/img/c.png"), nullptr, loads.completion());
    ASSERT_TRUE(net::HttpClient::waitForIdle());
    auto file = cache.defaultCachePathForKey(url("/img/c.png").absoluteString());
    EXPECT_EQ(fnd::paths::deletingLastPathComponent(file), fnd::paths::join(fnd::paths::caches(), "RemoteImageCache"));
    EXPECT_TRUE(fnd::files::exists(file));

    auto second = std::make_shared<ui::ImageView>();
    RemoteImageCache::setImageWithURL(second, url("/img/c.png"), nullptr, loads.completion());
    cache.clearMemory();
    auto third = std::make_shared<ui::ImageView>();
    RemoteImageCache::setImageWithURL(third, url("/img/c.png"), nullptr, loads.completion());
    EXPECT_EQ(loads.types, (std::vector<ImageCacheType>{ImageCacheType::None, ImageCacheType::Memory, ImageCacheType::Disk}));
    EXPECT_EQ(server.requestsTo("/img/c.png").size(), 1u);
    EXPECT_EQ(third->image()->pixelAt(1, 1), ui::Color::redColor());

    // A damaged cache file is dropped and fetched again.
    cache.clearMemory();
    fnd::files::write(file, std::string("garbage"));
    auto fourth = std::make_shared<ui::ImageView>();
    RemoteImageCache::setImageWithURL(fourth, url("/img/c.png"), placeholder, loads.completion());
    EXPECT_EQ(fourth->image(), placeholder);
    ASSERT_TRUE(net::HttpClient::waitForIdle());
    EXPECT_EQ(server.requestsTo("/img/c.png").size(), 2u);
    EXPECT_EQ(fourth->image()->pixelAt(0, 0), ui::Color::redColor());
}

TEST_F(RemoteImageTest, FailuresKeepThePlaceholder) {
    server.answer("/img/missing.png", sandbox::Reply::text("no", 404));
    server.answer("/img/text.png", sandbox::Reply::text("not an image", 200));
    struct Case {
        std::optional<fnd::URL> url;
        long code;
    };
    // Four failures, each expected to leave the placeholder and call the completion once with its
    // code: a 404 status, a 200 reply whose body is not an image, no URL at all, and an origin
    // that refuses connections.
    for (auto c : {Case{url("/img/missing.png"), net::ResponseErrorUnacceptableStatus}, Case{url("/img/text.png"), -1016},
                   Case{std::nullopt, net::URLErrorBadURL},
                   Case{*fnd::URL::URLWithString(sandbox::ApiServer::refusedOrigin() + "/x.png"),
                        net::URLErrorCannotConnectToHost}}) {
        auto view = std::make_shared<ui::ImageView>();
        Loads loads;
        RemoteImageCache::setImageWithURL(view, c.url, placeholder, loads.completion());
        ASSERT_TRUE(net::HttpClient::waitForIdle());
        EXPECT_EQ(view->image(), placeholder);
        ASSERT_EQ(loads.errors.size(), 1u);
        EXPECT_EQ(loads.errors[0], c.code) << (c.url ? c.url->absoluteString() : "no URL");
    }
}

}  // namespace
