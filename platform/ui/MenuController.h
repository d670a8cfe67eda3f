#pragma once
// The edit menu (UIMenuController) and the general pasteboard (UIPasteboard).
//
// The menu is one shared instance: its items, the rectangle it points at (in
// a view's coordinates) and whether it is shown. A user's tap on an item
// (performItem) hides the menu and runs the item's handler, which stands in
// for the action the item sends along the responder chain.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/Geometry.h"

namespace ui {

class View;
class Image;

struct MenuItem {
    std::string title;
    std::string action;  // the design's selector name, for the record
    std::function<void()> handler;
};

class MenuController {
public:
    static MenuController& sharedMenuController();

    const std::vector<MenuItem>& menuItems() const { return items_; }
    void setMenuItems(std::vector<MenuItem> items) { items_ = std::move(items); }
    void setTargetRect(const Rect& rect, const std::shared_ptr<View>& inView);
    Rect targetRect() const { return targetRect_; }
    std::shared_ptr<View> targetView() const { return targetView_.lock(); }
    bool isMenuVisible() const { return visible_; }
    // Showing needs a target view; the menu then counts how often it was shown.
    void setMenuVisible(bool visible, bool animated = false);
    long timesShown() const { return timesShown_; }
    void update() {}

    // The user taps the item with that title. False when the menu is not shown
    // or has no such item.
    bool performItem(const std::string& title);

private:
    std::vector<MenuItem> items_;
    Rect targetRect_;
    std::weak_ptr<View> targetView_;
    bool visible_ = false;
    long timesShown_ = 0;
};

class Pasteboard {
public:
    static Pasteboard& generalPasteboard();

    std::optional<std::string> string() const { return strings_.empty() ? std::nullopt : std::optional(strings_.front()); }
    void setString(const std::string& s) { strings_ = {s}; image_.reset(); ++changeCount_; }
    const std::vector<std::string>& strings() const { return strings_; }
    std::shared_ptr<Image> image() const { return image_; }
    void setImage(std::shared_ptr<Image> image) { image_ = std::move(image); strings_.clear(); ++changeCount_; }
    long changeCount() const { return changeCount_; }

private:
    std::vector<std::string> strings_;
    std::shared_ptr<Image> image_;
    long changeCount_ = 0;
};

}  // namespace ui
