/*
 * Gives bar button items their appearance defaults when a bar shows them. The navigation bar does
 * this whenever its items are set; the tab bar does it when items are set while it is in a window,
 * or when it moves into one.
 */
#include "ui/NavigationBar.h"

namespace ui {

std::shared_ptr<Image> NavigationBar::backgroundImageForBarMetrics(BarMetrics m) const {
    auto it = backgroundImages_.find(m);
    return it == backgroundImages_.end() ? nullptr : it->second;
}

void NavigationBar::setItems(std::vector<std::shared_ptr<NavigationItem>> items) {
    items_ = std::move(items);
    const std::size_t n = items_.size();
    // Only the top item and the one below it are visited. For example, n = 5 visits indices 3 and
    // 4, and n = 1 visits index 0 only.
    for (std::size_t i = n >= 2 ? n - 2 : 0; i < n; ++i) {
        const auto& item = items_[i];
        // Null entries may sit in the item list; they are skipped.
        if (!item) continue;
        for (auto& b : item->leftBarButtonItems()) b->applyAppearanceIfNeeded();
        for (auto& b : item->rightBarButtonItems()) b->applyAppearanceIfNeeded();
        if (auto back = item->backBarButtonItem()) back->applyAppearanceIfNeeded();
    }
}

void TabBar::setItems(std::vector<std::shared_ptr<TabBarItem>> items) {
    items_ = std::move(items);
    if (window())
        for (auto& i : items_) i->applyAppearanceIfNeeded();
}

void TabBar::didMoveToWindow() {
    if (window())
        for (auto& i : items_) i->applyAppearanceIfNeeded();
}

}  // namespace ui
