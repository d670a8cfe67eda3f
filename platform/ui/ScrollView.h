#pragma once
// Scroll views (UIScrollView), headless: the content offset is the bounds'
// origin. Setting the offset from code tells the delegate at once
// (scrollViewDidScroll), as the phone does; code may put the offset anywhere,
// while the finger (the harness) is held to the content's range unless the
// view bounces, and lets go back into that range, on a page with paging.
//
// The finger: beginDragging(), dragTo(offset) for each move, endDragging(decelerate)
// and, when it decelerates, endDecelerating() — each with the delegate calls
// the phone makes. An animated offset applies at once and reports the end of
// the animation on the main queue after kScrollAnimationDuration.
#include <functional>
#include <memory>
#include <vector>

#include "ui/View.h"

namespace ui {

class ScrollView;

class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView&) {}
    virtual void scrollViewWillBeginDragging(ScrollView&) {}
    virtual void scrollViewDidEndDragging(ScrollView&, bool willDecelerate) { (void)willDecelerate; }
    virtual void scrollViewWillBeginDecelerating(ScrollView&) {}
    virtual void scrollViewDidEndDecelerating(ScrollView&) {}
    virtual void scrollViewDidEndScrollingAnimation(ScrollView&) {}
};

// Watches a scroll view's content without being its delegate (key-value
// observation of contentOffset, contentSize and the pan), for controls that
// attach to any scroll view such as pull-to-refresh. Held weakly.
class ScrollViewObserver {
public:
    virtual ~ScrollViewObserver() = default;
    virtual void scrollViewContentOffsetDidChange(ScrollView&, Point oldOffset) { (void)oldOffset; }
    virtual void scrollViewContentSizeDidChange(ScrollView&) {}
    virtual void scrollViewContentInsetDidChange(ScrollView&) {}
    // The finger lifted (before any deceleration or paging).
    virtual void scrollViewDidEndDragging(ScrollView&) {}
};

enum class ScrollViewIndicatorStyle { Default = 0, Black = 1, White = 2 };

class ScrollView : public View {
public:
    UI_CLASS("UIScrollView", View)
    static constexpr double kScrollAnimationDuration = 0.3;

    ScrollView();
    explicit ScrollView(const Rect& frame);

    std::shared_ptr<ScrollViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ScrollViewDelegate> d) { delegate_ = std::move(d); }

    Size contentSize() const { return contentSize_; }
    void setContentSize(Size s);
    Point contentOffset() const { return bounds().origin; }
    // Any offset; the delegate hears of a change at once.
    void setContentOffset(Point offset);
    void setContentOffset(Point offset, bool animated);
    EdgeInsets contentInset() const { return contentInset_; }
    void setContentInset(const EdgeInsets& in);
    // Scrolls the least needed to show the rectangle (content coordinates), within the content.
    void scrollRectToVisible(const Rect& rect, bool animated);

    // The range the finger can rest in: from -inset to the far end of content plus inset.
    Point minimumContentOffset() const;
    Point maximumContentOffset() const;
    Point clampedOffset(Point offset) const;

    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool e) { scrollEnabled_ = e; }
    bool isPagingEnabled() const { return pagingEnabled_; }
    void setPagingEnabled(bool p) { pagingEnabled_ = p; }
    bool bounces() const { return bounces_; }
    void setBounces(bool b) { bounces_ = b; }
    bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
    void setAlwaysBounceVertical(bool b) { alwaysBounceVertical_ = b; }
    bool alwaysBounceHorizontal() const { return alwaysBounceHorizontal_; }
    void setAlwaysBounceHorizontal(bool b) { alwaysBounceHorizontal_ = b; }
    bool showsHorizontalScrollIndicator() const { return showsHorizontal_; }
    void setShowsHorizontalScrollIndicator(bool s) { showsHorizontal_ = s; }
    bool showsVerticalScrollIndicator() const { return showsVertical_; }
    void setShowsVerticalScrollIndicator(bool s) { showsVertical_ = s; }
    EdgeInsets scrollIndicatorInsets() const { return indicatorInsets_; }
    void setScrollIndicatorInsets(const EdgeInsets& in) { indicatorInsets_ = in; }
    ScrollViewIndicatorStyle indicatorStyle() const { return indicatorStyle_; }
    void setIndicatorStyle(ScrollViewIndicatorStyle s) { indicatorStyle_ = s; }
    bool scrollsToTop() const { return scrollsToTop_; }
    void setScrollsToTop(bool s) { scrollsToTop_ = s; }
    bool delaysContentTouches() const { return delaysContentTouches_; }
    void setDelaysContentTouches(bool d) { delaysContentTouches_ = d; }

    bool isDragging() const { return dragging_; }
    bool isTracking() const { return dragging_; }
    bool isDecelerating() const { return decelerating_; }

    // --- The finger (see above). Nothing happens while scrolling is disabled.
    bool beginDragging();
    // Moves the content to the offset, held to the range when the view does not
    // bounce along that axis.
    void dragTo(Point offset);
    // Lifts the finger. Without deceleration the content settles at once
    // (into range, on a page); with it, endDecelerating() settles it.
    void endDragging(bool decelerate);
    void endDecelerating();

    // Observers of the content (see ScrollViewObserver).
    void addObserver(const std::shared_ptr<ScrollViewObserver>& observer);
    void removeObserver(const ScrollViewObserver* observer);

protected:
    // Subclasses (tables, collections, text views) lay out what scrolled into view.
    virtual void contentOffsetDidChange(Point oldOffset) { (void)oldOffset; }
    void boundsSizeDidChange(Size oldSize) override;

private:
    Point settledOffset(Point offset) const;
    bool bouncesHorizontally() const;
    bool bouncesVertically() const;
    template <class F> void eachObserver(F f);

    std::weak_ptr<ScrollViewDelegate> delegate_;
    std::vector<std::weak_ptr<ScrollViewObserver>> observers_;
    Size contentSize_;
    EdgeInsets contentInset_, indicatorInsets_;
    bool scrollEnabled_ = true, pagingEnabled_ = false, bounces_ = true;
    bool alwaysBounceVertical_ = false, alwaysBounceHorizontal_ = false;
    bool showsHorizontal_ = true, showsVertical_ = true, scrollsToTop_ = true, delaysContentTouches_ = true;
    ScrollViewIndicatorStyle indicatorStyle_ = ScrollViewIndicatorStyle::Default;
    bool dragging_ = false, decelerating_ = false;
    unsigned long animationGeneration_ = 0;
};

}  // namespace ui
