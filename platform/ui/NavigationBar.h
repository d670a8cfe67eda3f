/*
 * Both bars hold their look as plain stored state: each setter stores its value and each getter
 * returns it. The only derived results are the navigation bar's top item and its per-metrics
 * background lookup. The navigation bar owns its items and treats the last one as the top. The tab
 * bar owns its items but holds the selected item only weakly. Appearance defaults reach bar button
 * items through setItems and, for the tab bar, also through didMoveToWindow.
 */
#pragma once
// The navigation bar (UINavigationBar) and the tab bar (UITabBar): views that
// show bar items. Their look is stored for tests to read; nothing is drawn.
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "ui/BarItem.h"
#include "ui/View.h"

namespace ui {

enum class BarStyle { Default = 0, Black = 1 };

class NavigationBar : public View {
public:
    UI_CLASS("UINavigationBar", View)
    using View::View;

    // An empty optional means no tint was set; passing nullopt clears an earlier one.
    std::optional<Color> barTintColor() const { return barTintColor_; }
    void setBarTintColor(std::optional<Color> c) { barTintColor_ = c; }
    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool t) { translucent_ = t; }
    BarStyle barStyle() const { return barStyle_; }
    void setBarStyle(BarStyle s) { barStyle_ = s; }
    std::optional<TextAttributes> titleTextAttributes() const { return titleTextAttributes_; }
    void setTitleTextAttributes(std::optional<TextAttributes> a) { titleTextAttributes_ = std::move(a); }
    // Gives nullptr for any metrics value that has no image stored.
    std::shared_ptr<Image> backgroundImageForBarMetrics(BarMetrics m) const;
    // Setting nullptr stores an entry that holds nullptr instead of erasing it; the lookup gives
    // nullptr either way.
    void setBackgroundImage(std::shared_ptr<Image> image, BarMetrics m) { backgroundImages_[m] = std::move(image); }
    std::shared_ptr<Image> shadowImage() const { return shadowImage_; }
    void setShadowImage(std::shared_ptr<Image> i) { shadowImage_ = std::move(i); }

    const std::vector<std::shared_ptr<NavigationItem>>& items() const { return items_; }
    // The last item is the top one; an empty list gives nullptr.
    std::shared_ptr<NavigationItem> topItem() const { return items_.empty() ? nullptr : items_.back(); }
    // Shows the items; the bar buttons of the top item (and the back item below
    // it) get their appearance defaults when shown.
    void setItems(std::vector<std::shared_ptr<NavigationItem>> items);

private:
    std::optional<Color> barTintColor_;
    // Bars start translucent until told otherwise.
    bool translucent_ = true;
    BarStyle barStyle_ = BarStyle::Default;
    std::optional<TextAttributes> titleTextAttributes_;
    // At most one background image per metrics value; setting the same metrics again replaces it.
    std::map<BarMetrics, std::shared_ptr<Image>> backgroundImages_;
    std::shared_ptr<Image> shadowImage_;
    std::vector<std::shared_ptr<NavigationItem>> items_;
};

class TabBar : public View {
public:
    UI_CLASS("UITabBar", View)
    using View::View;

    std::optional<Color> barTintColor() const { return barTintColor_; }
    void setBarTintColor(std::optional<Color> c) { barTintColor_ = c; }
    std::shared_ptr<Image> backgroundImage() const { return backgroundImage_; }
    void setBackgroundImage(std::shared_ptr<Image> i) { backgroundImage_ = std::move(i); }
    std::shared_ptr<Image> selectionIndicatorImage() const { return selectionIndicatorImage_; }
    void setSelectionIndicatorImage(std::shared_ptr<Image> i) { selectionIndicatorImage_ = std::move(i); }

    const std::vector<std::shared_ptr<TabBarItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<TabBarItem>> items);
    // Weak, so this becomes nullptr once every owner, items_ included, has dropped the item.
    std::shared_ptr<TabBarItem> selectedItem() const { return selectedItem_.lock(); }
    // Does not check that the item is in items().
    void setSelectedItem(const std::shared_ptr<TabBarItem>& item) { selectedItem_ = item; }

    // The point at which a tab bar placed into a window applies appearance to items it already
    // holds.
    void didMoveToWindow() override;

private:
    std::optional<Color> barTintColor_;
    std::shared_ptr<Image> backgroundImage_;
    std::shared_ptr<Image> selectionIndicatorImage_;
    std::vector<std::shared_ptr<TabBarItem>> items_;
    std::weak_ptr<TabBarItem> selectedItem_;
};

}  // namespace ui
