/*
 * Implements bar item lookups as plain maps keyed by state and metrics, the one-time appearance
 * hook, and the tap path of a bar button item.
 */
#include "ui/BarItem.h"

#include "ui/Appearance.h"
#include "ui/Control.h"
#include "ui/View.h"

namespace ui {

// Only an exact state match is returned. No fallback to the normal state is made here.
std::optional<TextAttributes> BarItem::titleTextAttributesForState(ControlState state) const {
    auto it = titleTextAttributes_.find(state);
    if (it == titleTextAttributes_.end()) return std::nullopt;
    return it->second;
}

void BarItem::setTitleTextAttributes(const TextAttributes& attributes, ControlState state) {
    titleTextAttributes_[state] = attributes;
}

// The flag is set before applying, so the appearance is applied at most once per item, even if
// applyTo calls back here.
void BarItem::applyAppearanceIfNeeded() {
    if (appearanceApplied_) return;
    appearanceApplied_ = true;
    Appearance::applyTo(*this);
}

BarButtonItem::BarButtonItem(const std::string& title, BarButtonItemStyle style, Action action)
    : style_(style), action_(std::move(action)) {
    setTitle(title);
}

BarButtonItem::BarButtonItem(std::shared_ptr<Image> image, BarButtonItemStyle style, Action action)
    : style_(style), action_(std::move(action)) {
    setImage(std::move(image));
}

BarButtonItem::BarButtonItem(std::shared_ptr<View> customView) : customView_(std::move(customView)) {}

std::shared_ptr<Image> BarButtonItem::backButtonBackgroundImage(ControlState state, BarMetrics metrics) const {
    auto it = backButtonBackgroundImages_.find({state, metrics});
    return it == backButtonBackgroundImages_.end() ? nullptr : it->second;
}

void BarButtonItem::setBackButtonBackgroundImage(std::shared_ptr<Image> image, ControlState state, BarMetrics metrics) {
    backButtonBackgroundImages_[{state, metrics}] = std::move(image);
}

Point BarButtonItem::backButtonTitlePositionAdjustment(BarMetrics metrics) const {
    auto it = backButtonTitleAdjustments_.find(metrics);
    return it == backButtonTitleAdjustments_.end() ? Point{} : it->second;
}

void BarButtonItem::setBackButtonTitlePositionAdjustment(Point offset, BarMetrics metrics) {
    backButtonTitleAdjustments_[metrics] = offset;
}

void BarButtonItem::press() {
    if (!isEnabled()) return;
    // A custom view that is a control takes the tap instead of the action, and the action is then
    // not run.
    if (auto control = std::dynamic_pointer_cast<Control>(customView_)) {
        control->tap();
        return;
    }
    if (action_) {
        // Holds a strong reference while the action runs, so an action that drops the item's last
        // other owner does not destroy it mid-call.
        auto keep = sharedSelf<BarButtonItem>();
        action_(*this);
    }
}

TabBarItem::TabBarItem(const std::string& title, std::shared_ptr<Image> image, std::shared_ptr<Image> selectedImage)
    : selectedImage_(std::move(selectedImage)) {
    setTitle(title);
    setImage(std::move(image));
}

// Replaces the whole left list with this single item, and null leaves the list empty. The animated
// flag is unused.
void NavigationItem::setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item, bool) {
    left_.clear();
    if (item) left_.push_back(std::move(item));
}

void NavigationItem::setRightBarButtonItem(std::shared_ptr<BarButtonItem> item, bool) {
    right_.clear();
    if (item) right_.push_back(std::move(item));
}

}  // namespace ui
