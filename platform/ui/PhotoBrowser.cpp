/*
 * Asks a weakly held delegate for the photo count and photos, keeps the current index within that
 * count, and shows the current photo in one image view that fills the view. One URL image loader,
 * kept in a shared holder, serves every browser and fills the page when a photo has only a URL.
 * reloadData asks for the count again, and display asks for the photo and resets the title; both
 * show anything only once the view is loaded.
 */
#include "ui/PhotoBrowser.h"

#include <algorithm>

#include "foundation/Singletons.h"
#include "ui/BarItem.h"
#include "ui/NavigationController.h"

namespace ui {

namespace {
// Wraps the loader so a single shared holder carries it for every browser.
struct LoaderHolder {
    PhotoBrowser::URLImageLoader loader;
};
fnd::Shared<LoaderHolder>& holder() {
    static fnd::Shared<LoaderHolder> shared;
    return shared;
}
}  // namespace

std::shared_ptr<PhotoBrowserPhoto> PhotoBrowserPhoto::photoWithImage(std::shared_ptr<Image> image) {
    // A null image gives no photo at all.
    if (!image) return nullptr;
    auto photo = std::make_shared<PhotoBrowserPhoto>();
    photo->image_ = std::move(image);
    return photo;
}

std::shared_ptr<PhotoBrowserPhoto> PhotoBrowserPhoto::photoWithURL(const fnd::URL& url) {
    // Such a photo has no image, so display hands its URL to the loader.
    auto photo = std::make_shared<PhotoBrowserPhoto>();
    photo->url_ = url;
    return photo;
}

void PhotoBrowser::setURLImageLoader(URLImageLoader loader) { holder().get().loader = std::move(loader); }

PhotoBrowser::PhotoBrowser(std::weak_ptr<PhotoBrowserDelegate> delegate) : delegate_(std::move(delegate)) {}

void PhotoBrowser::viewDidLoad() {
    ViewController::viewDidLoad();
    view()->setBackgroundColor(Color::blackColor());
    page_ = std::make_shared<ImageView>(view()->bounds());
    page_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    view()->addSubview(page_);
    // The grid flag is only the product of the two settings; nothing here draws a grid.
    showingGrid_ = enableGrid && startOnGrid;
    display();
}

void PhotoBrowser::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    // A browser shown full screen over the app covers every way back, so it
    // brings its own.
    auto nav = navigationController();
    // True when presented directly, or when this browser is the root of a presented navigation
    // controller.
    const bool presented = presentingViewController() ||
                           (nav && nav->presentingViewController() && nav->viewControllers().front().get() == this);
    // An existing right button is kept, so repeated appearances add the button only once.
    if (presented && !navigationItem()->rightBarButtonItem()) {
        // Captured weakly, so the button, held by this browser's navigation item, does not keep
        // the browser alive.
        auto weak = weakSelf<PhotoBrowser>();
        navigationItem()->setRightBarButtonItem(
            std::make_shared<BarButtonItem>("完成", BarButtonItemStyle::Done, [weak](BarButtonItem&) {
                if (auto self = weak.lock()) self->dismissViewControllerAnimated(true);
            }));
    }
    // Reloads on every appearance, so a count the delegate changed in the meantime is picked up.
    reloadData();
}

void PhotoBrowser::reloadData() {
    auto d = delegate_.lock();
    // No delegate means zero photos. The index is clamped to the last photo: a count of 3 turns
    // index 5 into 2.
    count_ = d ? d->numberOfPhotosInPhotoBrowser(*this) : 0;
    index_ = count_ ? std::min(index_, count_ - 1) : 0;
    if (isViewLoaded()) display();
}

void PhotoBrowser::setCurrentPhotoIndex(unsigned long index) {
    // With zero photos the index is kept as given; the next reloadData clamps it.
    index_ = count_ ? std::min(index, count_ - 1) : index;
    if (isViewLoaded()) display();
}

void PhotoBrowser::showNextPhotoAnimated(bool) {
    // No wrap-around at either end.
    if (index_ + 1 < count_) setCurrentPhotoIndex(index_ + 1);
}

void PhotoBrowser::showPreviousPhotoAnimated(bool) {
    if (index_ > 0) setCurrentPhotoIndex(index_ - 1);
}

void PhotoBrowser::display() {
    auto d = delegate_.lock();
    // A delegate answer of nullptr leaves the page empty.
    photo_ = d && index_ < count_ ? d->photoAtIndex(*this, index_) : nullptr;
    page_->setContentMode(zoomPhotosToFill ? ContentMode::ScaleAspectFill : ContentMode::ScaleAspectFit);
    page_->setImage(photo_ ? photo_->image() : nullptr);
    // The loader runs only for a photo with no image but a URL, and only if a loader is set. The
    // page was cleared just before, so the previous photo does not stay visible while it loads.
    if (photo_ && !photo_->image() && photo_->photoURL())
        if (auto& loader = holder().get().loader) loader(page_, *photo_->photoURL());
    // Index 0 of 3 gives "1 / 3"; a single photo or none gives an empty title.
    setTitle(count_ > 1 ? std::to_string(index_ + 1) + " / " + std::to_string(count_) : std::string());
    // The delegate is told only when a photo was actually shown.
    if (d && photo_) d->didDisplayPhotoAtIndex(*this, index_);
}

}  // namespace ui
