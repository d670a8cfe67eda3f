/*
 * Action sheets build their button list once at construction, and showing one adds it to the
 * shared dialog record. Pressing or dismissing a visible sheet runs the delegate callbacks in a
 * fixed order and marks the sheet hidden in that record.
 */
#include "ui/ActionSheet.h"

#include <algorithm>

#include "ui/DialogRecord.h"

namespace ui {

namespace {
DialogRecord<ActionSheet>& sheetRecord() { return DialogRecord<ActionSheet>::shared(); }
}  // namespace

ActionSheet::ActionSheet(std::optional<std::string> title, std::weak_ptr<ActionSheetDelegate> delegate,
                         std::optional<std::string> cancelButtonTitle, std::optional<std::string> destructiveButtonTitle,
                         std::vector<std::string> otherButtonTitles)
    : title_(std::move(title)), delegate_(std::move(delegate)) {
    // With destructive "Delete", others "A" and "B" and cancel "Cancel", the indexes are 0, 1, 2,
    // 3, with cancel at 3. Without a cancel title, cancelIndex_ stays -1.
    if (destructiveButtonTitle) {
        buttons_.push_back(*destructiveButtonTitle);
        destructiveIndex_ = 0;
    }
    for (auto& t : otherButtonTitles) buttons_.push_back(std::move(t));
    if (cancelButtonTitle) {
        buttons_.push_back(*cancelButtonTitle);
        cancelIndex_ = static_cast<long>(buttons_.size()) - 1;
    }
}

// An added button goes after the cancel button, so cancel is no longer last, and its index does
// not move.
long ActionSheet::addButtonWithTitle(const std::string& title) {
    buttons_.push_back(title);
    return static_cast<long>(buttons_.size()) - 1;
}

std::optional<std::string> ActionSheet::buttonTitleAtIndex(long index) const {
    if (index < 0 || index >= numberOfButtons()) return std::nullopt;
    return buttons_[static_cast<std::size_t>(index)];
}

// Returns the lowest index that is neither cancel nor destructive, or -1 when every button is one
// of those.
long ActionSheet::firstOtherButtonIndex() const {
    for (long i = 0; i < numberOfButtons(); ++i)
        if (i != cancelIndex_ && i != destructiveIndex_) return i;
    return -1;
}

void ActionSheet::showInView(const std::shared_ptr<View>& view) {
    // The record holds a shared pointer, so a sheet not owned by one, or already visible, is not
    // shown.
    auto self = sharedSelf<ActionSheet>();
    if (!self || visible_) return;
    shownIn_ = view;
    auto d = delegate_.lock();
    if (d) d->willPresentActionSheet(*this);
    // The flag is set between the two callbacks, so willPresent sees the sheet hidden and
    // didPresent sees it visible.
    visible_ = true;
    sheetRecord().didShow(self);
    if (d) d->didPresentActionSheet(*this);
}

void ActionSheet::finish(long index, bool clicked) {
    // Holding self keeps the sheet alive through the callbacks after the record drops it.
    auto self = sharedSelf<ActionSheet>();
    if (clicked)
        if (auto d = delegate_.lock()) d->clickedButtonAtIndex(*this, index);
    // The delegate is locked anew before each callback, so one released during an earlier callback
    // is skipped.
    if (auto d = delegate_.lock()) d->willDismissWithButtonIndex(*this, index);
    visible_ = false;
    sheetRecord().didHide(self);
    if (auto d = delegate_.lock()) d->didDismissWithButtonIndex(*this, index);
}

// The animated flag is ignored, clickedButtonAtIndex is not called, and the index is passed on
// unchecked.
void ActionSheet::dismissWithClickedButtonIndex(long index, bool) {
    if (visible_) finish(index, false);
}

bool ActionSheet::pressButtonAtIndex(long index) {
    if (!visible_ || index < 0 || index >= numberOfButtons()) return false;
    finish(index, true);
    return true;
}

bool ActionSheet::pressButtonWithTitle(const std::string& title) {
    // Among repeated titles, the first one is pressed.
    auto it = std::find(buttons_.begin(), buttons_.end(), title);
    if (it == buttons_.end()) return false;
    return pressButtonAtIndex(static_cast<long>(it - buttons_.begin()));
}

std::vector<std::shared_ptr<ActionSheet>> ActionSheet::shownSheets() { return sheetRecord().shown(); }

std::vector<std::shared_ptr<ActionSheet>> ActionSheet::visibleSheets() { return sheetRecord().visible(); }

}  // namespace ui
