#pragma once
// The document previewer (QLPreviewController). It asks its data source for
// the number of items and for the item at the current index each time it
// reloads, which it does as it appears. What it shows is recorded: the item's
// file URL, whether the file can be read, and the file's name as the title.
#include <memory>
#include <optional>
#include <string>

#include "foundation/URL.h"
#include "ui/ViewController.h"

namespace ui {

class DocumentPreviewController;

class PreviewControllerDataSource {
public:
    virtual ~PreviewControllerDataSource() = default;
    virtual long numberOfPreviewItemsInPreviewController(DocumentPreviewController&) = 0;
    virtual std::optional<fnd::URL> previewItemAtIndex(DocumentPreviewController&, long index) = 0;
};

class PreviewControllerDelegate {
public:
    virtual ~PreviewControllerDelegate() = default;
    // Around the dismissal of a previewer that was presented.
    virtual void previewControllerWillDismiss(DocumentPreviewController&) {}
    virtual void previewControllerDidDismiss(DocumentPreviewController&) {}
};

class DocumentPreviewController : public ViewController {
public:
    UI_CLASS("QLPreviewController", ViewController)

    void setDataSource(std::weak_ptr<PreviewControllerDataSource> d) { dataSource_ = std::move(d); }
    void setDelegate(std::weak_ptr<PreviewControllerDelegate> d) { delegate_ = std::move(d); }

    void reloadData();
    long currentPreviewItemIndex() const { return index_; }
    // Kept within the items at the next reload.
    void setCurrentPreviewItemIndex(long index);
    // What the last reload found.
    long numberOfItems() const { return count_; }
    const std::optional<fnd::URL>& currentPreviewItem() const { return item_; }
    // True when the current item is a file that can be read.
    bool isShowingDocument() const { return showing_; }

    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    std::weak_ptr<PreviewControllerDataSource> dataSource_;
    std::weak_ptr<PreviewControllerDelegate> delegate_;
    long index_ = 0;
    long count_ = 0;
    std::optional<fnd::URL> item_;
    bool showing_ = false;
    bool dismissing_ = false;
};

}  // namespace ui
