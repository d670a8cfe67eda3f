#pragma once
// Shows one downloaded contract document in the document previewer. The
// consultation room hides the navigation bar, so the viewer shows it while it
// is on screen and hides it again when it goes. Its bar look and the back
// button look it sets stay with the shared navigation controller and the app.
#include <optional>

#include "foundation/URL.h"
#include "ui/DocumentPreviewController.h"

namespace dravo {

class WordController : public ui::DocumentPreviewController,
                       public ui::PreviewControllerDataSource,
                       public ui::PreviewControllerDelegate {
public:
    UI_CLASS("WordController", ui::DocumentPreviewController)

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    long numberOfPreviewItemsInPreviewController(ui::DocumentPreviewController&) override { return 1; }
    std::optional<fnd::URL> previewItemAtIndex(ui::DocumentPreviewController&, long index) override;

    const std::optional<fnd::URL>& path() const { return path_; }
    void setPath(std::optional<fnd::URL> path) { path_ = std::move(path); }

private:
    std::optional<fnd::URL> path_;
};

}  // namespace dravo
