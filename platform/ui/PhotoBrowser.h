#pragma once
// The photo browser: a full-screen pager over photos that its delegate hands
// out one by one. Photos come from an image, or from a URL whose image the
// network layer loads into the page (net::connectUiLoaders installs the
// loader; without one, a URL photo shows an empty page).
//
// Headless, the browser shows one page: the current photo's image in an image
// view that fills the view, and "n / count" as the title when there is more
// than one photo. Its display settings are kept for the look that a drawing
// backend gives them. Presented (alone or as the root of a presented
// navigation controller), it offers a "完成" button that dismisses it.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/URL.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/ViewController.h"

namespace ui {

class PhotoBrowserPhoto : public fnd::Object {
public:
    std::string className() const override { return "PhotoBrowserPhoto"; }
    static std::shared_ptr<PhotoBrowserPhoto> photoWithImage(std::shared_ptr<Image> image);
    static std::shared_ptr<PhotoBrowserPhoto> photoWithURL(const fnd::URL& url);

    std::shared_ptr<Image> image() const { return image_; }
    const std::optional<fnd::URL>& photoURL() const { return url_; }

private:
    std::shared_ptr<Image> image_;
    std::optional<fnd::URL> url_;
};

class PhotoBrowser;

class PhotoBrowserDelegate {
public:
    virtual ~PhotoBrowserDelegate() = default;
    virtual unsigned long numberOfPhotosInPhotoBrowser(PhotoBrowser&) = 0;
    // Nothing for an index it has no photo for.
    virtual std::shared_ptr<PhotoBrowserPhoto> photoAtIndex(PhotoBrowser&, unsigned long index) = 0;
    virtual void didDisplayPhotoAtIndex(PhotoBrowser&, unsigned long index) { (void)index; }
};

class PhotoBrowser : public ViewController {
public:
    UI_CLASS("PhotoBrowser", ViewController)

    // Loads a URL photo's image into a page.
    using URLImageLoader = std::function<void(const std::shared_ptr<ImageView>& page, const fnd::URL& url)>;
    static void setURLImageLoader(URLImageLoader loader);

    explicit PhotoBrowser(std::weak_ptr<PhotoBrowserDelegate> delegate);

    // --- Settings.
    bool displayActionButton = true;
    bool displayNavArrows = false;
    bool displaySelectionButtons = false;
    bool alwaysShowControls = false;
    bool wantsFullScreenLayout = true;
    bool zoomPhotosToFill = true;
    bool enableGrid = true;
    bool startOnGrid = false;

    // Asks the delegate for the count again and shows the current photo.
    void reloadData();
    unsigned long numberOfPhotos() const { return count_; }
    unsigned long currentIndex() const { return index_; }
    // Kept below the count.
    void setCurrentPhotoIndex(unsigned long index);
    void showNextPhotoAnimated(bool animated);
    void showPreviousPhotoAnimated(bool animated);
    bool isShowingGrid() const { return showingGrid_; }
    std::shared_ptr<PhotoBrowserPhoto> currentPhoto() const { return photo_; }
    // The page that shows the current photo.
    std::shared_ptr<ImageView> pageImageView() const { return page_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void display();

    std::weak_ptr<PhotoBrowserDelegate> delegate_;
    unsigned long count_ = 0;
    unsigned long index_ = 0;
    bool showingGrid_ = false;
    std::shared_ptr<PhotoBrowserPhoto> photo_;
    std::shared_ptr<ImageView> page_;
};

}  // namespace ui
