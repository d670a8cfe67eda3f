/*
 * Keeps the shared edit menu's shown state and turns a tap on a titled item into its handler call;
 * the shared pasteboard sits beside it. Each shared object comes from a function-local static
 * holder, so every call reaches the same holder.
 */
#include "ui/MenuController.h"

#include "foundation/Log.h"
#include "foundation/Singletons.h"
#include "ui/View.h"

namespace ui {

MenuController& MenuController::sharedMenuController() {
    static fnd::Shared<MenuController> instance;
    return instance.get();
}

void MenuController::setTargetRect(const Rect& rect, const std::shared_ptr<View>& inView) {
    targetRect_ = rect;
    targetView_ = inView;
}

void MenuController::setMenuVisible(bool visible, bool animated) {
    (void)animated;
    // Only a weak reference to the target view is kept, so a released view counts as no target,
    // and showing is refused.
    if (visible && !targetView_.lock()) {
        fnd::log("ui: the edit menu has no target view; not shown");
        return;
    }
    // Only a change from hidden to shown is counted, so showing an already shown menu again adds
    // nothing.
    if (visible && !visible_) ++timesShown_;
    visible_ = visible;
}

bool MenuController::performItem(const std::string& title) {
    if (!visible_) return false;
    for (const auto& item : items_) {
        if (item.title != title) continue;
        // The menu is hidden before the handler runs, so a handler that shows the menu again
        // leaves it shown.
        visible_ = false;
        auto handler = item.handler;  // the handler may change the items
        if (handler) handler();
        return true;
    }
    return false;
}

Pasteboard& Pasteboard::generalPasteboard() {
    static fnd::Shared<Pasteboard> instance;
    return instance.get();
}

}  // namespace ui
