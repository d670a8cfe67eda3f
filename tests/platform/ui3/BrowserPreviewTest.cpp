/*
 * Exercises the document previewer and the photo browser inside a navigation controller shown in a
 * window. The previewer asks its data source only once it appears and keeps its index within its
 * items. The browser pages over photos given either as images or as URLs fetched from the sandbox
 * server. The fixture builds a 375 × 667 window and a navigation controller at construction, and
 * SetUp makes them visible after the SandboxTest setup, so each test can push or present onto nav.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/Paths.h"
#include "net/RemoteImageCache.h"
#include "platform/net/NetTestSupport.h"
#include "ui/DocumentPreviewController.h"
#include "ui/NavigationController.h"
#include "ui/PhotoBrowser.h"
#include "ui/Window.h"

namespace {

// A previewer that is its own data source, as the contract viewer is.
class Viewer : public ui::DocumentPreviewController, public ui::PreviewControllerDataSource {
public:
    std::optional<fnd::URL> path;
    int asked = 0;
    // Answers a single item, the URL held in path, and counts each time previewItemAtIndex is
    // asked.
    long numberOfPreviewItemsInPreviewController(ui::DocumentPreviewController&) override { return 1; }
    std::optional<fnd::URL> previewItemAtIndex(ui::DocumentPreviewController&, long) override {
        ++asked;
        return path;
    }
};

// Serves its list to the browser, gives nullptr past the end, and records each index the browser
// reports as displayed, in order.
struct Photos : ui::PhotoBrowserDelegate {
    std::vector<std::shared_ptr<ui::PhotoBrowserPhoto>> photos;
    std::vector<unsigned long> displayed;
    unsigned long numberOfPhotosInPhotoBrowser(ui::PhotoBrowser&) override { return photos.size(); }
    std::shared_ptr<ui::PhotoBrowserPhoto> photoAtIndex(ui::PhotoBrowser&, unsigned long i) override {
        return i < photos.size() ? photos[i] : nullptr;
    }
    void didDisplayPhotoAtIndex(ui::PhotoBrowser&, unsigned long i) override { displayed.push_back(i); }
};

class BrowserPreviewTest : public dravo::test::SandboxTest {
protected:
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>(ui::Rect(0, 0, 375, 667));
    std::shared_ptr<ui::NavigationController> nav =
        std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
    void SetUp() override {
        SandboxTest::SetUp();
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
    }
};

TEST_F(BrowserPreviewTest, PreviewerShowsTheDataSourcesItemWhenItAppears) {
    auto doc = fnd::paths::join(fnd::paths::documents(), "合同.docx");
    fnd::files::write(doc, std::string("PK\x03\x04 document"));
    struct Case {
        std::string path;
        bool showing;
    };
    // The first case names the file written above and is expected to show it. The second names a
    // file never written: the previewer still reports the item and its title, but shows no
    // document.
    for (auto c : {Case{doc, true}, Case{fnd::paths::join(fnd::paths::documents(), "gone.docx"), false}}) {
        auto viewer = std::make_shared<Viewer>();
        viewer->setDataSource(viewer);
        viewer->path = fnd::URL::fileURLWithPath(c.path);
        EXPECT_EQ(viewer->asked, 0) << "nothing is asked before it shows";
        nav->pushViewController(viewer, true);
        runUntilIdle();
        EXPECT_EQ(viewer->numberOfItems(), 1);
        EXPECT_EQ(viewer->currentPreviewItem(), viewer->path);
        EXPECT_EQ(viewer->isShowingDocument(), c.showing) << c.path;
        // The title is the last path component of the item, so it is set even for the missing
        // file.
        EXPECT_EQ(viewer->title(), fnd::paths::lastPathComponent(c.path));
        // Index 5 is past the single item, and the index reads back as 0.
        viewer->setCurrentPreviewItemIndex(5);
        EXPECT_EQ(viewer->currentPreviewItemIndex(), 0) << "kept within the one item";
        nav->popViewControllerAnimated(false);
    }
}

TEST_F(BrowserPreviewTest, BrowserShowsPhotosFromImagesAndUrls) {
    net::connectUiLoaders();
    auto blue = ui::Image::imageWithColor(ui::Color::blueColor(), {2, 2});
    // The server answers with the PNG of a 2 × 2 blue image, so the load of the second photo's URL
    // can be checked by pixel.
    server.answer("/files/p.png", sandbox::Reply::text(ui::ImagePNGRepresentation(*blue)->toString(), 200, "image/png"));
    auto red = ui::Image::imageWithColor(ui::Color::redColor(), {3, 3});
    auto photos = std::make_shared<Photos>();
    photos->photos = {ui::PhotoBrowserPhoto::photoWithImage(red),
                      ui::PhotoBrowserPhoto::photoWithURL(*fnd::URL::URLWithString(server.origin() + "/files/p.png"))};

    auto browser = std::make_shared<ui::PhotoBrowser>(photos);
    // These are the defaults, checked before anything is changed.
    EXPECT_TRUE(browser->displayActionButton);
    EXPECT_FALSE(browser->displayNavArrows);
    EXPECT_TRUE(browser->zoomPhotosToFill);
    browser->displayNavArrows = true;
    browser->startOnGrid = false;
    browser->setCurrentPhotoIndex(0);
    auto photoNav = std::make_shared<ui::NavigationController>(browser);
    nav->topViewController()->presentViewController(photoNav, true);
    runUntilIdle();

    EXPECT_EQ(browser->numberOfPhotos(), 2u);
    EXPECT_EQ(browser->pageImageView()->image(), red);
    // The title counts from 1, so index 0 of 2 photos reads "1 / 2".
    EXPECT_EQ(browser->title(), "1 / 2");
    EXPECT_FALSE(browser->isShowingGrid());

    browser->showNextPhotoAnimated(true);
    // At the last photo the second call leaves the index at 1, without wrapping or going past the
    // end.
    browser->showNextPhotoAnimated(true);  // already at the last
    EXPECT_EQ(browser->currentIndex(), 1u);
    ASSERT_TRUE(net::HttpClient::waitForIdle());
    ASSERT_TRUE(browser->pageImageView()->image());
    EXPECT_EQ(browser->pageImageView()->image()->pixelAt(0, 0), ui::Color::blueColor());
    // Each index is reported once, so the call that made no move reported nothing.
    EXPECT_EQ(photos->displayed, (std::vector<unsigned long>{0, 1}));

    // Fewer photos on the next showing: the index stays within them.
    photos->photos.pop_back();
    browser->reloadData();
    // With one photo left, reloadData brings the index back to 0, and the title is empty rather
    // than "1 / 1".
    EXPECT_EQ(browser->currentIndex(), 0u);
    EXPECT_EQ(browser->title(), "");
    EXPECT_EQ(browser->pageImageView()->image(), red);
}

}  // namespace
