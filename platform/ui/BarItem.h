/*
 * Declares the bar items and the navigation item that groups them. BarItem holds the shared title,
 * image, tag, enabled flag and per-state title attributes. BarButtonItem adds a style, an action
 * or custom view, and per-metrics back-button looks, and TabBarItem adds a selected image and a
 * badge. NavigationItem keeps left and right item lists, and its single-item accessors work on the
 * first entry of each list. Per-state and per-metrics values live in maps, so a key that was never
 * set reads as empty or as the zero point.
 */
#pragma once
// Items shown by navigation and tab bars (UIBarItem, UIBarButtonItem,
// UITabBarItem). Bars apply the items' appearance defaults when they first
// show them.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "ui/AttributedString.h"
#include "ui/Control.h"
#include "ui/Image.h"
#include "ui/Responder.h"

namespace ui {

class View;

enum class BarMetrics { Default = 0, Compact = 1, DefaultPrompt = 101, CompactPrompt = 102 };

class BarItem : public Responder {
public:
    UI_CLASS("UIBarItem", Responder)

    const std::string& title() const { return title_; }
    void setTitle(const std::string& t) { title_ = t; }
    std::shared_ptr<Image> image() const { return image_; }
    void setImage(std::shared_ptr<Image> i) { image_ = std::move(i); }
    long tag() const { return tag_; }
    void setTag(long t) { tag_ = t; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; }
    // Text attributes per control state (ControlState values).
    std::optional<TextAttributes> titleTextAttributesForState(ControlState state) const;
    void setTitleTextAttributes(const TextAttributes& attributes, ControlState state);

    // Applies the appearance defaults once, and later calls do nothing, so a bar can call it each
    // time it shows the item.
    void applyAppearanceIfNeeded();

private:
    std::string title_;
    std::shared_ptr<Image> image_;
    long tag_ = 0;
    bool enabled_ = true;
    // Holds one entry per exact ControlState. A missing key reads as nullopt.
    std::map<ControlState, TextAttributes> titleTextAttributes_;
    bool appearanceApplied_ = false;
};

enum class BarButtonItemStyle { Plain = 0, Bordered = 1, Done = 2 };

class BarButtonItem : public BarItem {
public:
    UI_CLASS("UIBarButtonItem", BarItem)
    using Action = std::function<void(BarButtonItem&)>;

    // A default item has no title, image, action or custom view, so press() does nothing on it.
    BarButtonItem() = default;
    BarButtonItem(const std::string& title, BarButtonItemStyle style, Action action);
    BarButtonItem(std::shared_ptr<Image> image, BarButtonItemStyle style, Action action);
    // An item made this way keeps the Plain style and has no action until setAction is called.
    explicit BarButtonItem(std::shared_ptr<View> customView);

    BarButtonItemStyle style() const { return style_; }
    void setStyle(BarButtonItemStyle s) { style_ = s; }
    std::shared_ptr<View> customView() const { return customView_; }
    void setCustomView(std::shared_ptr<View> v) { customView_ = std::move(v); }
    void setAction(Action a) { action_ = std::move(a); }
    // True only when an action callable is set. A custom view does not count.
    bool hasAction() const { return static_cast<bool>(action_); }
    double width() const { return width_; }
    void setWidth(double w) { width_ = w; }
    std::optional<Color> tintColor() const { return tintColor_; }
    void setTintColor(std::optional<Color> c) { tintColor_ = c; }

    // Back-button look (set through the appearance in the app).
    std::shared_ptr<Image> backButtonBackgroundImage(ControlState state, BarMetrics metrics) const;
    void setBackButtonBackgroundImage(std::shared_ptr<Image> image, ControlState state, BarMetrics metrics);
    // Metrics with no offset set read as the zero point.
    Point backButtonTitlePositionAdjustment(BarMetrics metrics) const;
    void setBackButtonTitlePositionAdjustment(Point offset, BarMetrics metrics);

    // A tap on the item, as the user would: runs the action when enabled. For
    // an item with a custom view that is a control, the control is tapped.
    void press();

private:
    BarButtonItemStyle style_ = BarButtonItemStyle::Plain;
    std::shared_ptr<View> customView_;
    Action action_;
    double width_ = 0;
    std::optional<Color> tintColor_;
    // Keyed by state and metrics together, so an image set for Default metrics is not used for
    // Compact.
    std::map<std::pair<ControlState, BarMetrics>, std::shared_ptr<Image>> backButtonBackgroundImages_;
    std::map<BarMetrics, Point> backButtonTitleAdjustments_;
};

class TabBarItem : public BarItem {
public:
    UI_CLASS("UITabBarItem", BarItem)

    TabBarItem() = default;
    // Title and image go through the BarItem setters; only the selected image is stored here.
    TabBarItem(const std::string& title, std::shared_ptr<Image> image, std::shared_ptr<Image> selectedImage);

    std::shared_ptr<Image> selectedImage() const { return selectedImage_; }
    void setSelectedImage(std::shared_ptr<Image> i) { selectedImage_ = std::move(i); }
    std::optional<std::string> badgeValue() const { return badgeValue_; }
    void setBadgeValue(std::optional<std::string> v) { badgeValue_ = std::move(v); }
    Point titlePositionAdjustment() const { return titlePositionAdjustment_; }
    void setTitlePositionAdjustment(Point p) { titlePositionAdjustment_ = p; }

private:
    std::shared_ptr<Image> selectedImage_;
    std::optional<std::string> badgeValue_;
    Point titlePositionAdjustment_;
};

// UINavigationItem
class NavigationItem : public fnd::Object {
public:
    std::string className() const override { return "UINavigationItem"; }

    const std::string& title() const { return title_; }
    void setTitle(const std::string& t) { title_ = t; }
    std::shared_ptr<View> titleView() const { return titleView_; }
    void setTitleView(std::shared_ptr<View> v) { titleView_ = std::move(v); }

    // Reads the first entry of the list, so after setLeftBarButtonItems or setRightBarButtonItems
    // these report that list's first item, or null for an empty list.
    std::shared_ptr<BarButtonItem> leftBarButtonItem() const { return left_.empty() ? nullptr : left_.front(); }
    std::shared_ptr<BarButtonItem> rightBarButtonItem() const { return right_.empty() ? nullptr : right_.front(); }
    void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated = false);
    void setRightBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated = false);
    const std::vector<std::shared_ptr<BarButtonItem>>& leftBarButtonItems() const { return left_; }
    const std::vector<std::shared_ptr<BarButtonItem>>& rightBarButtonItems() const { return right_; }
    // Replaces the whole list, which can be empty, and so also changes what leftBarButtonItem
    // returns.
    void setLeftBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items) { left_ = std::move(items); }
    void setRightBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items) { right_ = std::move(items); }
    std::shared_ptr<BarButtonItem> backBarButtonItem() const { return back_; }
    void setBackBarButtonItem(std::shared_ptr<BarButtonItem> item) { back_ = std::move(item); }
    bool hidesBackButton() const { return hidesBackButton_; }
    // The animated flag is ignored, and the change takes effect at once.
    void setHidesBackButton(bool h, bool animated = false) { hidesBackButton_ = h; (void)animated; }

private:
    std::string title_;
    std::shared_ptr<View> titleView_;
    std::vector<std::shared_ptr<BarButtonItem>> left_, right_;
    std::shared_ptr<BarButtonItem> back_;
    bool hidesBackButton_ = false;
};

}  // namespace ui
