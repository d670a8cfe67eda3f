/*
 * Models a scroll view whose content offset is the bounds origin. Changes to size, inset and
 * offset notify the delegate and the weakly held observers, and only when a value actually
 * changes. beginDragging, dragTo, endDragging and endDecelerating act out a finger, with clamping,
 * bouncing and paging. A generation counter lets only the latest animated scroll report its end.
 */
#include "ui/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "foundation/Dispatch.h"

namespace ui {

// Clipping hides the content outside the visible area.
ScrollView::ScrollView() { setClipsToBounds(true); }

ScrollView::ScrollView(const Rect& frame) : View(frame) { setClipsToBounds(true); }

template <class F> void ScrollView::eachObserver(F f) {
    // Iterates over a copy, so observers may add or remove observers during callbacks; expired
    // entries are pruned afterwards.
    auto list = observers_;
    for (auto& w : list)
        if (auto o = w.lock()) f(*o);
    observers_.erase(std::remove_if(observers_.begin(), observers_.end(), [](auto& w) { return w.expired(); }),
                     observers_.end());
}

void ScrollView::addObserver(const std::shared_ptr<ScrollViewObserver>& observer) {
    if (!observer) return;
    // Removing first means adding an observer again moves it to the end instead of listing it
    // twice.
    removeObserver(observer.get());
    observers_.push_back(observer);
}

void ScrollView::removeObserver(const ScrollViewObserver* observer) {
    observers_.erase(std::remove_if(observers_.begin(), observers_.end(),
                                    [observer](auto& w) {
                                        auto o = w.lock();
                                        // Also drops observers that have expired.
                                        return !o || o.get() == observer;
                                    }),
                     observers_.end());
}

void ScrollView::setContentSize(Size s) {
    if (s == contentSize_) return;
    contentSize_ = s;
    eachObserver([this](ScrollViewObserver& o) { o.scrollViewContentSizeDidChange(*this); });
    setNeedsLayout();
}

void ScrollView::setContentInset(const EdgeInsets& in) {
    if (in == contentInset_) return;
    contentInset_ = in;
    eachObserver([this](ScrollViewObserver& o) { o.scrollViewContentInsetDidChange(*this); });
}

void ScrollView::setContentOffset(Point offset) {
    const Point old = contentOffset();
    if (offset == old) return;
    Rect b = bounds();
    b.origin = offset;
    setBounds(b);
    contentOffsetDidChange(old);
    // Keep the view alive while the delegate and observers run: they may let go of it.
    auto self = sharedSelf<ScrollView>();
    if (auto d = delegate_.lock()) d->scrollViewDidScroll(*this);
    eachObserver([this, old](ScrollViewObserver& o) { o.scrollViewContentOffsetDidChange(*this, old); });
    setNeedsLayout();
}

void ScrollView::setContentOffset(Point offset, bool animated) {
    // A new offset, animated or not, stops an animation under way: only the latest reports its end.
    const unsigned long generation = ++animationGeneration_;
    setContentOffset(offset);
    if (!animated) return;
    std::weak_ptr<ScrollView> weak = sharedSelf<ScrollView>();
    fnd::dispatch::mainQueue().after(kScrollAnimationDuration, [weak, generation] {
        auto self = weak.lock();
        // A newer animation reports for itself.
        if (!self || self->animationGeneration_ != generation) return;
        if (auto d = self->delegate_.lock()) d->scrollViewDidEndScrollingAnimation(*self);
    });
}

// A top inset of 64 allows an offset of -64.
Point ScrollView::minimumContentOffset() const { return {-contentInset_.left, -contentInset_.top}; }

Point ScrollView::maximumContentOffset() const {
    const Size s = bounds().size;
    const Point min = minimumContentOffset();
    // With content 1000 high, no bottom inset and a height of 667, the limit is 333; short content
    // falls back to the minimum.
    return {std::max(min.x, contentSize_.width + contentInset_.right - s.width),
            std::max(min.y, contentSize_.height + contentInset_.bottom - s.height)};
}

Point ScrollView::clampedOffset(Point p) const {
    const Point min = minimumContentOffset(), max = maximumContentOffset();
    return {std::clamp(p.x, min.x, max.x), std::clamp(p.y, min.y, max.y)};
}

void ScrollView::scrollRectToVisible(const Rect& rect, bool animated) {
    const Rect b = bounds();
    Point o = b.origin;
    // Moves the least needed to show the rect; a rect larger than the bounds shows its minimum
    // edge.
    if (rect.minX() < b.minX()) o.x = rect.minX();
    else if (rect.maxX() > b.maxX()) o.x = rect.maxX() - b.width();
    if (rect.minY() < b.minY()) o.y = rect.minY();
    else if (rect.maxY() > b.maxY()) o.y = rect.maxY() - b.height();
    setContentOffset(clampedOffset(o), animated);
}

bool ScrollView::bouncesHorizontally() const {
    return bounces_ && (alwaysBounceHorizontal_ || contentSize_.width > bounds().width());
}

bool ScrollView::bouncesVertically() const {
    // Bounces when bouncing is on and either the always flag is set or the content is taller than
    // the bounds.
    return bounces_ && (alwaysBounceVertical_ || contentSize_.height > bounds().height());
}

bool ScrollView::beginDragging() {
    if (!scrollEnabled_ || dragging_) return false;
    auto self = sharedSelf<ScrollView>();
    dragging_ = true;
    decelerating_ = false;
    ++animationGeneration_;  // the finger stops an animated scroll
    if (auto d = delegate_.lock()) d->scrollViewWillBeginDragging(*this);
    return true;
}

void ScrollView::dragTo(Point offset) {
    if (!dragging_) return;
    const Point c = clampedOffset(offset);
    // Axes that do not bounce are clamped; bouncing axes may go past the limits.
    if (!bouncesHorizontally()) offset.x = c.x;
    if (!bouncesVertically()) offset.y = c.y;
    setContentOffset(offset);
}

Point ScrollView::settledOffset(Point offset) const {
    Point p = clampedOffset(offset);
    if (pagingEnabled_) {
        const Size s = bounds().size;
        if (s.width > 0) p.x = std::round(p.x / s.width) * s.width;
        // On a page 667 high, y 400 rounds to 667 and is then clamped to the limits.
        if (s.height > 0) p.y = std::round(p.y / s.height) * s.height;
        p = clampedOffset(p);
    }
    return p;
}

void ScrollView::endDragging(bool decelerate) {
    if (!dragging_) return;
    auto self = sharedSelf<ScrollView>();
    dragging_ = false;
    eachObserver([this](ScrollViewObserver& o) { o.scrollViewDidEndDragging(*this); });
    // Paging and a bounce back always move the content on after the finger lifts.
    const bool moves = settledOffset(contentOffset()) != contentOffset();
    const bool willDecelerate = decelerate || moves;
    if (auto d = delegate_.lock()) d->scrollViewDidEndDragging(*this, willDecelerate);
    if (!willDecelerate) return;
    decelerating_ = true;
    if (auto d = delegate_.lock()) d->scrollViewWillBeginDecelerating(*this);
    // With no momentum the content settles at once; with momentum, the caller must call
    // endDecelerating later.
    if (!decelerate) endDecelerating();
}

void ScrollView::endDecelerating() {
    if (!decelerating_) return;
    auto self = sharedSelf<ScrollView>();
    // Settles to the clamped and paged offset before the delegate is told that deceleration ended.
    setContentOffset(settledOffset(contentOffset()));
    decelerating_ = false;
    if (auto d = delegate_.lock()) d->scrollViewDidEndDecelerating(*this);
}

void ScrollView::boundsSizeDidChange(Size oldSize) { View::boundsSizeDidChange(oldSize); }

}  // namespace ui
