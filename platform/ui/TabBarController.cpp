/*
 * Keeps an ordered list of child controllers, the index of the selected one, and a bar along the
 * bottom of the root view. Every change to the list or the index goes through show(), which swaps
 * the shown child's view in under the bar, then through updateTabBar(), which rebuilds the bar's
 * items and selected item. Before the view loads, both of these do nothing, and loadView() later
 * adds the current child and the bar. With an empty list, selected_ stays 0 and there is no
 * selected controller.
 */
#include "ui/TabBarController.h"

#include <algorithm>

#include "ui/BarItem.h"
#include "ui/Screen.h"

namespace ui {

std::shared_ptr<ViewController> TabBarController::selectedViewController() const {
    // With an empty list, selected_ is still 0, so this range check is what yields null.
    if (selected_ < 0 || selected_ >= static_cast<long>(controllers_.size())) return nullptr;
    return controllers_[static_cast<std::size_t>(selected_)];
}

std::vector<std::shared_ptr<ViewController>> TabBarController::childrenForAppearance() const {
    auto sel = selectedViewController();
    // Appearance calls are forwarded only to the shown child, and only once this view exists.
    if (sel && isViewLoaded()) return {sel};
    return {};
}

std::shared_ptr<TabBar> TabBarController::tabBar() {
    // Calling view() loads the view on first use, and that creates tabBar_; without this call the
    // bar would be null until then.
    view();
    return tabBar_;
}

void TabBarController::loadView() {
    auto v = std::make_shared<View>(Screen::mainScreen().bounds());
    v->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    setView(v);
    const Size s = v->bounds().size;
    // The bar is 49 points tall and sits at the bottom: bounds of 320x480 give a frame of (0, 431,
    // 320, 49). It is added after the child's view so that it stays on top.
    tabBar_ = std::make_shared<TabBar>(Rect(0, s.height - 49, s.width, 49));
    tabBar_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleTopMargin);
    if (auto sel = selectedViewController()) {
        auto sv = sel->view();
        sv->setFrame(v->bounds());
        sv->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
        v->addSubview(sv);
    }
    v->addSubview(tabBar_);
    updateTabBar();
}

void TabBarController::updateTabBar() {
    if (!tabBar_) return;
    std::vector<std::shared_ptr<TabBarItem>> items;
    for (auto& vc : controllers_) items.push_back(vc->tabBarItem());
    tabBar_->setItems(std::move(items));
    if (auto sel = selectedViewController()) tabBar_->setSelectedItem(sel->tabBarItem());
}

void TabBarController::show(const std::shared_ptr<ViewController>& oldSel, const std::shared_ptr<ViewController>& newSel) {
    // If the controller is the same, there is nothing to swap. If the view is not loaded yet,
    // loadView() adds the selection later.
    if (oldSel == newSel || !isViewLoaded()) return;
    auto v = view();
    const bool onScreen = isOnScreen();
    // Loads the new child's view before the appearance calls begin.
    if (newSel) newSel->view();
    if (onScreen && oldSel) oldSel->beginAppearanceTransition(false, false);
    if (onScreen && newSel) newSel->beginAppearanceTransition(true, false);
    // The old view is removed only while it is still our subview, so a view that was moved
    // elsewhere is left where it is.
    if (oldSel && oldSel->isViewLoaded() && oldSel->view()->superview() == v) oldSel->view()->removeFromSuperview();
    if (newSel) {
        auto sv = newSel->view();
        sv->setFrame(v->bounds());
        sv->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
        v->insertSubviewBelow(sv, tabBar_);
    }
    if (onScreen && oldSel) oldSel->endAppearanceTransition();
    if (onScreen && newSel) newSel->endAppearanceTransition();
}

void TabBarController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool) {
    // Children are matched against this pointer as their parent; with no shared owner, nothing
    // changes.
    auto self = sharedSelf<TabBarController>();
    if (!self) return;
    auto oldSel = selectedViewController();
    // Null entries are dropped. Old children missing from the new list are then detached before
    // the list is replaced.
    controllers.erase(std::remove(controllers.begin(), controllers.end(), nullptr), controllers.end());
    for (auto& old : controllers_)
        if (std::find(controllers.begin(), controllers.end(), old) == controllers.end()) old->removeFromParentViewController();
    controllers_ = std::move(controllers);
    for (auto& vc : controllers_)
        if (vc->parentViewController() != self) addChildViewController(vc);
    auto it = std::find(controllers_.begin(), controllers_.end(), oldSel);
    // The old selection keeps its place in the new order, or selection falls back to 0: an old
    // selection now at index 3 gives 3, and a removed one gives 0.
    selected_ = it == controllers_.end() ? 0 : static_cast<long>(it - controllers_.begin());
    show(oldSel, selectedViewController());
    updateTabBar();
}

void TabBarController::setSelectedIndex(long index) {
    if (index < 0 || index >= static_cast<long>(controllers_.size())) return;
    auto oldSel = selectedViewController();
    selected_ = index;
    show(oldSel, selectedViewController());
    updateTabBar();
}

void TabBarController::setSelectedViewController(const std::shared_ptr<ViewController>& vc) {
    auto it = std::find(controllers_.begin(), controllers_.end(), vc);
    // A controller that is not in the list leaves the selection unchanged.
    if (it != controllers_.end()) setSelectedIndex(static_cast<long>(it - controllers_.begin()));
}

}  // namespace ui
