/*
 * Asks the data source for the item count and the current item on each reload, and records whether
 * that item is an existing regular file. It also tells its delegate before and after a presented
 * previewer is dismissed.
 */
#include "ui/DocumentPreviewController.h"

#include <algorithm>
#include <utility>

#include "foundation/Paths.h"

namespace ui {

void DocumentPreviewController::setCurrentPreviewItemIndex(long index) {
    index_ = index;
    if (isViewLoaded()) reloadData();
}

void DocumentPreviewController::reloadData() {
    auto source = dataSource_.lock();
    count_ = source ? std::max(0L, source->numberOfPreviewItemsInPreviewController(*this)) : 0;
    // Clamps the index into the item range. With 3 items, 5 becomes 2 and -1 becomes 0; with no
    // items the index resets to 0.
    index_ = count_ > 0 ? std::clamp(index_, 0L, count_ - 1) : 0;
    item_ = count_ > 0 && source ? source->previewItemAtIndex(*this, index_) : std::nullopt;
    bool isDirectory = false;
    showing_ = item_ && item_->isFileURL() && fnd::files::exists(item_->path(), &isDirectory) && !isDirectory;
    setTitle(item_ ? fnd::paths::lastPathComponent(item_->path()) : std::string());
}

void DocumentPreviewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    reloadData();
}

void DocumentPreviewController::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    // This flag pairs DidDismiss in viewDidDisappear with the WillDismiss sent here; std::exchange
    // there clears it so DidDismiss fires once.
    dismissing_ = presentingViewController() != nullptr;
    if (dismissing_)
        if (auto d = delegate_.lock()) d->previewControllerWillDismiss(*this);
}

void DocumentPreviewController::viewDidDisappear(bool animated) {
    ViewController::viewDidDisappear(animated);
    if (std::exchange(dismissing_, false))
        if (auto d = delegate_.lock()) d->previewControllerDidDismiss(*this);
}

}  // namespace ui
