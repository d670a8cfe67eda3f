#pragma once
// Page dots (UIPageControl): a number of pages and the current one, held in
// range. A user's tap on the left or right half moves one page back or on and
// sends ValueChanged; code setting the page sends nothing.
#include <optional>

#include "ui/Control.h"

namespace ui {

class PageControl : public Control {
public:
    UI_CLASS("UIPageControl", Control)
    using Control::Control;

    long numberOfPages() const { return numberOfPages_; }
    void setNumberOfPages(long n);
    long currentPage() const { return currentPage_; }
    void setCurrentPage(long p);
    bool hidesForSinglePage() const { return hidesForSinglePage_; }
    void setHidesForSinglePage(bool h) { hidesForSinglePage_ = h; }
    // Shown: not hidden, and more than one page unless single pages show.
    bool showsDots() const { return !isHidden() && (!hidesForSinglePage_ || numberOfPages_ > 1); }
    std::optional<Color> pageIndicatorTintColor() const { return pageIndicatorTintColor_; }
    void setPageIndicatorTintColor(std::optional<Color> c) { pageIndicatorTintColor_ = c; }
    std::optional<Color> currentPageIndicatorTintColor() const { return currentPageIndicatorTintColor_; }
    void setCurrentPageIndicatorTintColor(std::optional<Color> c) { currentPageIndicatorTintColor_ = c; }

    // 7 pt dots 9 pt apart, 37 pt high.
    Size sizeForNumberOfPages(long pages) const;

    // The finger on one half of the control; false when nothing changed.
    bool tapForward();
    bool tapBack();

private:
    long numberOfPages_ = 0, currentPage_ = 0;
    bool hidesForSinglePage_ = false;
    std::optional<Color> pageIndicatorTintColor_, currentPageIndicatorTintColor_;
};

}  // namespace ui
