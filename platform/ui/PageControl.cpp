/*
 * Keeps the page count non-negative and the current page inside it, and moves one page per tap.
 * Only taps send ValueChanged.
 */
#include "ui/PageControl.h"

#include <algorithm>

namespace ui {

void PageControl::setNumberOfPages(long n) {
    // A negative count becomes 0. The current page is clamped again: on page 4 of 5, setting 3
    // pages moves it to page 2.
    numberOfPages_ = std::max(0L, n);
    setCurrentPage(currentPage_);
    setNeedsDisplay();
}

void PageControl::setCurrentPage(long p) {
    // With no pages the range is [0, 0], so the current page is 0.
    currentPage_ = std::clamp(p, 0L, std::max(0L, numberOfPages_ - 1));
    setNeedsDisplay();
}

Size PageControl::sizeForNumberOfPages(long pages) const {
    // Each dot is 7 pt and each gap 9 pt, so 3 pages give 21 + 18 = 39 pt wide and 37 pt high;
    // zero or fewer pages give width 0.
    if (pages <= 0) return {0, 37};
    return {static_cast<double>(pages) * 7 + static_cast<double>(pages - 1) * 9, 37};
}

bool PageControl::tapForward() {
    // Disabled, or already on the last page: nothing changes and no event is sent.
    if (!isEnabled() || currentPage_ + 1 >= numberOfPages_) return false;
    setCurrentPage(currentPage_ + 1);
    sendActionsForControlEvents(ControlEvents::ValueChanged);
    return true;
}

bool PageControl::tapBack() {
    if (!isEnabled() || currentPage_ == 0) return false;
    setCurrentPage(currentPage_ - 1);
    sendActionsForControlEvents(ControlEvents::ValueChanged);
    return true;
}

}  // namespace ui
