#pragma once
// The tab bar controller (UITabBarController): one shown child among several,
// with the tab bar at the bottom of its view.
#include <memory>
#include <vector>

#include "ui/NavigationBar.h"
#include "ui/ViewController.h"

namespace ui {

class TabBarController : public ViewController {
public:
    UI_CLASS("UITabBarController", ViewController)

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return controllers_; }
    // Selects the first controller when the old selection is gone.
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated = false);
    long selectedIndex() const { return selected_; }
    // Out-of-range indexes are ignored.
    void setSelectedIndex(long index);
    std::shared_ptr<ViewController> selectedViewController() const;
    void setSelectedViewController(const std::shared_ptr<ViewController>& vc);

    std::shared_ptr<TabBar> tabBar();

    void loadView() override;

protected:
    std::vector<std::shared_ptr<ViewController>> childrenForAppearance() const override;

private:
    void show(const std::shared_ptr<ViewController>& oldSel, const std::shared_ptr<ViewController>& newSel);
    void updateTabBar();

    std::vector<std::shared_ptr<ViewController>> controllers_;
    long selected_ = 0;
    std::shared_ptr<TabBar> tabBar_;
};

}  // namespace ui
