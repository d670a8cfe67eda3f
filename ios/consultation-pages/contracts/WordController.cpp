/*
 * Drives a document previewer that shows one file, the URL in path_, and acts as its own data
 * source and delegate. On load it whitens the shared navigation bar and registers app-wide back
 * button looks. viewWillAppear and viewWillDisappear show the bar while the viewer is on screen
 * and hide it again when it leaves.
 */
#include "consultation-pages/contracts/WordController.h"

#include <any>
#include <limits>

#include "ui/Appearance.h"
#include "ui/BarItem.h"
#include "ui/Font.h"
#include "ui/Image.h"
#include "ui/NavigationController.h"

namespace dravo {

void WordController::viewDidLoad() {
    ui::DocumentPreviewController::viewDidLoad();
    auto self = sharedSelf<WordController>();
    // Both roles are filled by the controller itself, passed as weak pointers.
    setDelegate(std::weak_ptr<ui::PreviewControllerDelegate>(self));
    setDataSource(std::weak_ptr<ui::PreviewControllerDataSource>(self));

    if (auto navigation = navigationController()) {
        auto bar = navigation->navigationBar();
        bar->setTintColor(ui::Color::whiteColor());
        bar->setTitleTextAttributes(
            ui::TextAttributes{ui::Font::fontWithName("Helvetica-Bold", 18), ui::Color::whiteColor(), std::nullopt});
    }

    // From now on every back button of the app shows the arrow, with its title
    // moved out of sight. The setters take a state and bar metrics after the
    // value, so the values go in with appliers of their own.
    auto& items = ui::Appearance::of<ui::BarButtonItem>();
    auto arrow = ui::Image::imageNamed("backarrow");
    // A missing image stays null and is still registered; the cap insets keep the top 10 pt and
    // left 20 pt of the arrow from stretching.
    if (arrow) arrow = arrow->resizableImageWithCapInsets(ui::EdgeInsets{10, 20, 0, 0});
    // The key names the setter and its extra arguments; the applier checks both the item type and
    // the stored type, so a mismatch is skipped instead of thrown.
    items.setValue("backButtonBackgroundImage:0:101", std::any(arrow), [](fnd::Object& o, const std::any& v) {
        auto* item = dynamic_cast<ui::BarButtonItem*>(&o);
        auto* image = std::any_cast<std::shared_ptr<ui::Image>>(&v);
        if (item && image) item->setBackButtonBackgroundImage(*image, ui::ControlState::Normal, ui::BarMetrics::DefaultPrompt);
    });
    // The smallest long, as a double, pushes the title far past any screen edge in both
    // directions.
    const double outOfSight = static_cast<double>(std::numeric_limits<long>::min());
    items.setValue("backButtonTitlePositionAdjustment:0", std::any(ui::Point{outOfSight, outOfSight}),
                   [](fnd::Object& o, const std::any& v) {
                       auto* item = dynamic_cast<ui::BarButtonItem*>(&o);
                       auto* offset = std::any_cast<ui::Point>(&v);
                       if (item && offset) item->setBackButtonTitlePositionAdjustment(*offset, ui::BarMetrics::Default);
                   });
}

void WordController::viewWillAppear(bool animated) {
    ui::DocumentPreviewController::viewWillAppear(animated);
    if (auto navigation = navigationController()) navigation->setNavigationBarHidden(false, false);
}

void WordController::viewWillDisappear(bool animated) {
    ui::DocumentPreviewController::viewWillDisappear(animated);
    // This runs on every disappearance, including when another screen is pushed on top of the
    // viewer, not only on a pop.
    if (auto navigation = navigationController()) navigation->setNavigationBarHidden(true, false);
}

// The one path is returned whatever index is asked for, matching the count of 1; a path that was
// never set gives no item.
std::optional<fnd::URL> WordController::previewItemAtIndex(ui::DocumentPreviewController&, long index) {
    (void)index;
    return path_;
}

}  // namespace dravo
