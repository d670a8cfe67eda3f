/*
 * Implements the collection view and its cells as three stages behind stale flags: ensureCounts
 * asks the data source for section and item counts, computeLayout turns them into item, header and
 * footer frames in sections_, and updateVisible adds cells for frames inside the bounds and
 * recycles the rest into queue_ by kind and reuse identifier. Public queries call ensureLayout or
 * updateVisible first, so a stage reruns only after reloadData, a new data source, delegate or
 * layout, or a bounds size change marked it stale. The loading_ flag stops a data source or
 * delegate that calls back during counting or layout from starting that work again. Selection is
 * one optional index path, mirrored onto whichever visible cell shows it.
 */
#include "ui/CollectionView.h"

#include <algorithm>

#include "ui/PlatformFailure.h"

namespace ui {

namespace {
// Slack for floating-point comparisons: a line whose items fill the room exactly stays one line,
// and a frame that only touches the bounds does not count as shown.
constexpr double kFitTolerance = 1e-6;

// Formats an index path for failure messages, e.g. row 5 of section 2 gives "item 5 in section 2".
std::string pathText(IndexPath p) { return "item " + std::to_string(p.row) + " in section " + std::to_string(p.section); }
}  // namespace

// ---- cells

CollectionViewCell::CollectionViewCell() : CollectionViewCell(Rect(0, 0, 50, 50)) {}

// The content view is only created and sized here; it joins the cell later, in didMoveToSuperview
// or layoutSubviews, once sharedSelf finds an owner.
CollectionViewCell::CollectionViewCell(const Rect& frame) : CollectionReusableView(frame) {
    contentView_ = std::make_shared<View>(Rect(Point{}, bounds().size));
    contentView_->setBackgroundColor(Color::clearColor());
    contentView_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
}

void CollectionViewCell::didMoveToSuperview() {
    // Inserted at index 0 so it stays beneath any subviews the cell adds itself; the superview
    // check keeps a second call from inserting it twice.
    if (contentView_->superview().get() != this && sharedSelf<View>()) insertSubview(contentView_, 0);
}

void CollectionViewCell::layoutSubviews() {
    // Repeats the insertion in case no didMoveToSuperview came after the cell got an owner, then
    // refits the content view to the bounds.
    if (contentView_->superview().get() != this && sharedSelf<View>()) insertSubview(contentView_, 0);
    contentView_->setFrame(Rect(Point{}, bounds().size));
}

void CollectionViewCell::boundsSizeDidChange(Size oldSize) {
    CollectionReusableView::boundsSizeDidChange(oldSize);
    contentView_->setFrame(Rect(Point{}, bounds().size));  // also before it joins the cell
}

// Both dequeue methods call this before handing back a queued view, so a reused cell never carries
// the previous item's selection or highlight.
void CollectionViewCell::prepareForReuse() {
    setSelected(false);
    setHighlighted(false);
}

// ---- set-up

CollectionView::CollectionView(const Rect& frame, std::shared_ptr<CollectionViewFlowLayout> layout)
    : ScrollView(frame), layout_(layout ? std::move(layout) : std::make_shared<CollectionViewFlowLayout>()) {}

// A null layout is ignored, so layout_ is never null; the constructor likewise substitutes a
// default flow layout.
void CollectionView::setCollectionViewLayout(std::shared_ptr<CollectionViewFlowLayout> layout) {
    if (!layout) return;
    layout_ = std::move(layout);
    invalidateLayout();
}

// Leaves counts_ alone; only reloadData and setDataSource make the counts be asked for again.
void CollectionView::invalidateLayout() {
    layoutStale_ = true;
    cellsStale_ = true;
    setNeedsLayout();
}

void CollectionView::setDataSource(std::weak_ptr<CollectionViewDataSource> ds) {
    dataSource_ = std::move(ds);
    countsStale_ = true;
    invalidateLayout();
}

// The same object becomes ScrollView's delegate; an expired pointer clears the scroll view's
// delegate too.
void CollectionView::setDelegate(std::weak_ptr<CollectionViewDelegate> d) {
    delegate_ = d;
    std::weak_ptr<ScrollViewDelegate> scroll;
    if (auto strong = d.lock()) scroll = std::static_pointer_cast<ScrollViewDelegate>(strong);
    ScrollView::setDelegate(scroll);
    invalidateLayout();
}

// Null unless the delegate is alive and also derives from CollectionViewDelegateFlowLayout;
// computeLayout then falls back to the layout's own values.
CollectionViewDelegateFlowLayout* CollectionView::flowDelegate() const {
    auto d = delegate_.lock();
    return d ? dynamic_cast<CollectionViewDelegateFlowLayout*>(d.get()) : nullptr;
}

// A null factory unregisters the identifier, so later dequeues of it fail once its queue is empty.
void CollectionView::registerClass(CellFactory factory, const std::string& identifier) {
    if (factory) cellClasses_[identifier] = std::move(factory);
    else cellClasses_.erase(identifier);
}

void CollectionView::registerClassForSupplementaryViewOfKind(CellFactory factory, const std::string& kind,
                                                             const std::string& identifier) {
    if (factory) supplementaryClasses_[{kind, identifier}] = std::move(factory);
    else supplementaryClasses_.erase({kind, identifier});
}

// Cells are queued under an empty kind, the same key recycle uses for them, and the most recently
// queued one is taken first. The index path is not used.
std::shared_ptr<CollectionViewCell> CollectionView::dequeueReusableCellWithReuseIdentifier(const std::string& identifier,
                                                                                           IndexPath) {
    auto& q = queue_[{"", identifier}];
    if (!q.empty()) {
        auto cell = std::dynamic_pointer_cast<CollectionViewCell>(q.back());
        q.pop_back();
        // A queued view that is not a cell has already been popped, so it is dropped and a new
        // cell is made instead.
        if (cell) {
            cell->prepareForReuse();
            return cell;
        }
    }
    auto it = cellClasses_.find(identifier);
    std::shared_ptr<CollectionViewCell> cell;
    if (it != cellClasses_.end()) cell = std::dynamic_pointer_cast<CollectionViewCell>(it->second());
    if (!cell) {
        reportPlatformFailure("UICollectionView", "could not dequeue a view of kind: UICollectionElementKindCell with identifier " +
                                                      identifier + " - must register a class for the identifier");
        return nullptr;
    }
    // The identifier is what lets recycle queue this cell later; views without one are never
    // queued.
    cell->setReuseIdentifier(identifier);
    return cell;
}

// Works like the cell version, keyed by kind and identifier, but does not check the view's class.
std::shared_ptr<CollectionReusableView> CollectionView::dequeueReusableSupplementaryViewOfKind(const std::string& kind,
                                                                                              const std::string& identifier,
                                                                                              IndexPath) {
    auto& q = queue_[{kind, identifier}];
    if (!q.empty()) {
        auto v = q.back();
        q.pop_back();
        v->prepareForReuse();
        return v;
    }
    auto it = supplementaryClasses_.find({kind, identifier});
    std::shared_ptr<CollectionReusableView> v = it != supplementaryClasses_.end() ? it->second() : nullptr;
    if (!v) {
        reportPlatformFailure("UICollectionView", "could not dequeue a view of kind: " + kind + " with identifier " +
                                                      identifier + " - must register a class for the identifier");
        return nullptr;
    }
    v->setReuseIdentifier(identifier);
    return v;
}

// ---- data and layout

void CollectionView::reloadData() {
    // Counted for reloadDataCount; counts and frames are rebuilt at once, while cells wait for the
    // next updateVisible.
    ++reloadCount_;
    countsStale_ = true;
    invalidateLayout();
    ensureLayout();
}

void CollectionView::ensureCounts() {
    // loading_ blocks re-entry when the data source calls back into the view while it is being
    // counted.
    if (!countsStale_ || loading_) return;
    loading_ = true;
    countsStale_ = false;
    counts_.clear();
    // An expired data source gives zero sections; negative counts become zero.
    if (auto ds = dataSource_.lock()) {
        const long n = std::max(0L, ds->numberOfSectionsInCollectionView(*this));
        for (long s = 0; s < n; ++s) counts_.push_back(std::max(0L, ds->numberOfItemsInSection(*this, s)));
    }
    loading_ = false;
    // New counts always make the frames stale.
    layoutStale_ = true;
}

long CollectionView::numberOfSections() {
    ensureCounts();
    return static_cast<long>(counts_.size());
}

long CollectionView::numberOfItemsInSection(long section) {
    ensureCounts();
    // Out-of-range sections answer 0 rather than failing.
    if (section < 0 || section >= static_cast<long>(counts_.size())) return 0;
    return counts_[static_cast<std::size_t>(section)];
}

void CollectionView::ensureLayout() {
    ensureCounts();
    // Skipped while loading_, so a callback that asks for layout mid-pass gets the frames as they
    // stand.
    if (layoutStale_ && !loading_) computeLayout();
}

void CollectionView::computeLayout() {
    layoutStale_ = false;
    // loading_ covers the delegate queries below, and self keeps a strong reference to the view
    // for the length of those callbacks.
    loading_ = true;
    auto self = sharedSelf<CollectionView>();
    sections_.assign(counts_.size(), Section{});
    auto* fd = flowDelegate();
    auto& L = *layout_;
    const bool horizontal = L.scrollDirection == CollectionViewScrollDirection::Horizontal;
    const Size box = bounds().size;
    // Along: the direction the sections run; across: the direction a line fills.
    const double acrossTotal = horizontal ? box.height : box.width;
    double along = 0;
    for (std::size_t s = 0; s < counts_.size(); ++s) {
        const long sec = static_cast<long>(s);
        // Each per-section value comes from the flow delegate when it answers, else from the
        // layout.
        const EdgeInsets in = (fd ? fd->insetForSectionAtIndex(*this, L, sec) : std::nullopt).value_or(L.sectionInset);
        const double lineSpacing =
            (fd ? fd->minimumLineSpacingForSectionAtIndex(*this, L, sec) : std::nullopt).value_or(L.minimumLineSpacing);
        const double itemSpacing = (fd ? fd->minimumInteritemSpacingForSectionAtIndex(*this, L, sec) : std::nullopt)
                                       .value_or(L.minimumInteritemSpacing);
        const Size header =
            (fd ? fd->referenceSizeForHeaderInSection(*this, L, sec) : std::nullopt).value_or(L.headerReferenceSize);
        const Size footer =
            (fd ? fd->referenceSizeForFooterInSection(*this, L, sec) : std::nullopt).value_or(L.footerReferenceSize);
        Section& out = sections_[s];

        const double headerLen = horizontal ? header.width : header.height;
        // A header spans the whole bounds across, ignoring the section insets; a zero length gives
        // no header frame.
        if (headerLen > 0)
            out.header = horizontal ? Rect(along, 0, headerLen, box.height) : Rect(0, along, box.width, headerLen);
        along += headerLen;
        along += horizontal ? in.left : in.top;
        const double acrossStart = horizontal ? in.top : in.left;
        // E.g. a vertical layout 320 wide with left and right insets of 10 leaves 300 of room for
        // items.
        const double acrossRoom = acrossTotal - (horizontal ? in.top + in.bottom : in.left + in.right);

        std::vector<Size> sizes;
        for (long i = 0; i < counts_[s]; ++i)
            sizes.push_back((fd ? fd->sizeForItemAtIndexPath(*this, L, IndexPath{sec, i}) : std::nullopt).value_or(L.itemSize));
        out.items.resize(sizes.size());
        auto alongOf = [&](Size z) { return horizontal ? z.width : z.height; };
        auto acrossOf = [&](Size z) { return horizontal ? z.height : z.width; };

        std::size_t i = 0;
        bool firstLine = true;
        double lineStart = along;
        double lastLineEnd = along;
        while (i < sizes.size()) {
            // Gather one line.
            std::size_t end = i;
            double used = 0;
            while (end < sizes.size()) {
                const double need = used + (end > i ? itemSpacing : 0) + acrossOf(sizes[end]);
                // The first item of a line is always taken, so an item wider than the room gets a
                // line of its own. With room 320, items 100 wide and spacing 10, the needs run
                // 100, 210, 320, so three fit and the fourth (430) starts a new line.
                if (end > i && need > acrossRoom + kFitTolerance) break;
                used = need;
                ++end;
            }
            // The first line starts right after the header and leading inset; each later one
            // starts lineSpacing past the previous line's thickest item.
            if (!firstLine) lineStart = lastLineEnd + lineSpacing;
            firstLine = false;
            double thickness = 0, sum = 0;
            for (std::size_t k = i; k < end; ++k) {
                thickness = std::max(thickness, alongOf(sizes[k]));
                sum += acrossOf(sizes[k]);
            }
            const std::size_t n = end - i;
            const bool last = end == sizes.size();
            double gap = itemSpacing;
            // A line that is not the section's last and holds several items spreads the leftover
            // room: room 300, three items 90 wide and spacing 10 give a gap of max(10, 30/2) = 15,
            // so the last item ends flush at 300. Other lines keep the minimum spacing from
            // acrossStart.
            if (!last && n > 1) gap = std::max(itemSpacing, (acrossRoom - sum) / static_cast<double>(n - 1));
            double pos = acrossStart;
            for (std::size_t k = i; k < end; ++k) {
                // Centres each item in the line's thickness: in a vertical layout, thickness 60
                // and an item 40 tall put it 10 below lineStart.
                const double a = lineStart + (thickness - alongOf(sizes[k])) / 2;
                out.items[k] = horizontal ? Rect(a, pos, sizes[k].width, sizes[k].height)
                                          : Rect(pos, a, sizes[k].width, sizes[k].height);
                pos += acrossOf(sizes[k]) + gap;
            }
            lastLineEnd = lineStart + thickness;
            i = end;
        }
        // An empty section has no lines, so lastLineEnd is still just past its leading inset and
        // it takes only its header, insets and footer.
        along = lastLineEnd + (horizontal ? in.right : in.bottom);
        const double footerLen = horizontal ? footer.width : footer.height;
        if (footerLen > 0)
            out.footer = horizontal ? Rect(along, 0, footerLen, box.height) : Rect(0, along, box.width, footerLen);
        along += footerLen;
    }
    // The content spans the bounds across and the summed sections along.
    setContentSize(horizontal ? Size{along, box.height} : Size{box.width, along});
    loading_ = false;
    // New frames make the cells stale, so the next updateVisible forces every cell to be requested
    // again.
    cellsStale_ = true;
}

// Checks against sections_, the frames of the last layout, not against counts_.
bool CollectionView::validPath(IndexPath p) const {
    return p.section >= 0 && p.section < static_cast<long>(sections_.size()) && p.row >= 0 &&
           p.row < static_cast<long>(sections_[static_cast<std::size_t>(p.section)].items.size());
}

std::optional<CollectionViewLayoutAttributes> CollectionView::layoutAttributesForItemAtIndexPath(IndexPath p) {
    ensureLayout();
    if (!validPath(p)) return std::nullopt;
    return CollectionViewLayoutAttributes{p, sections_[static_cast<std::size_t>(p.section)].items[static_cast<std::size_t>(p.row)], ""};
}

std::optional<CollectionViewLayoutAttributes> CollectionView::layoutAttributesForSupplementaryElementOfKind(
    const std::string& kind, IndexPath p) {
    ensureLayout();
    // Only the section is used: the result's row is always 0, and an unknown kind gives nullopt.
    if (p.section < 0 || p.section >= static_cast<long>(sections_.size())) return std::nullopt;
    const auto& s = sections_[static_cast<std::size_t>(p.section)];
    const auto& r = kind == CollectionElementKindSectionHeader ? s.header
                    : kind == CollectionElementKindSectionFooter ? s.footer
                                                                 : std::optional<Rect>{};
    if (!r) return std::nullopt;
    return CollectionViewLayoutAttributes{IndexPath{p.section, 0}, *r, kind};
}

// ---- cells on screen

void CollectionView::recycle(const std::shared_ptr<CollectionReusableView>& v, const std::string& kind) {
    v->removeFromSuperview();
    // Views without a reuse identifier are removed and not queued.
    if (!v->reuseIdentifier().empty()) queue_[{kind, v->reuseIdentifier()}].push_back(v);
}

void CollectionView::updateVisible(bool force) {
    ensureLayout();
    // A data source callback that lands here during counting or layout does nothing.
    if (loading_) return;
    auto self = sharedSelf<CollectionView>();
    cellsStale_ = false;
    const Rect b = bounds();
    // Fractional frames may touch the bounds by a rounding error; touching is not showing.
    auto shows = [&](const Rect& r) {
        // Example: with bounds from y 0 to 100, a cell from 100 to 150 has minY 100, which is not
        // below 100 minus the slack, so it is not shown.
        return !r.isEmpty() && r.minX() < b.maxX() - kFitTolerance && r.maxX() > b.minX() + kFitTolerance &&
               r.minY() < b.maxY() - kFitTolerance && r.maxY() > b.minY() + kFitTolerance;
    };
    // With force, every visible cell is recycled so each is asked of the data source again;
    // otherwise only cells whose path is gone or that left the bounds go.
    for (auto it = visible_.begin(); it != visible_.end();) {
        if (!force && validPath(it->first) &&
            shows(sections_[static_cast<std::size_t>(it->first.section)].items[static_cast<std::size_t>(it->first.row)])) {
            ++it;
            continue;
        }
        recycle(it->second, "");
        it = visible_.erase(it);
    }
    for (auto it = visibleSupplementary_.begin(); it != visibleSupplementary_.end();) {
        auto attrs = layoutAttributesForSupplementaryElementOfKind(it->first.first, it->first.second);
        if (!force && attrs && shows(attrs->frame)) {
            ++it;
            continue;
        }
        recycle(it->second, it->first.first);
        it = visibleSupplementary_.erase(it);
    }
    auto ds = dataSource_.lock();
    // Recycling above happens even with no data source or empty bounds; nothing new is shown then.
    if (!ds || b.isEmpty()) return;
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        for (std::size_t i = 0; i < sections_[s].items.size(); ++i) {
            const Rect f = sections_[s].items[i];
            if (!shows(f)) continue;
            const IndexPath p{static_cast<long>(s), static_cast<long>(i)};
            // Only cells kept by a non-forced pass reach this; they just take their possibly moved
            // frame.
            if (auto it = visible_.find(p); it != visible_.end()) {
                it->second->setFrame(f);
                continue;
            }
            auto cell = ds->cellForItemAtIndexPath(*this, p);
            // A null cell is reported and its item left empty; later items are still asked for.
            if (!cell) {
                reportPlatformFailure("UICollectionView", "the data source did not return a cell for " + pathText(p));
                continue;
            }
            // If the data source invalidated the layout or shrank the sections while making the
            // cell, the pass stops without showing it; invalidateLayout and computeLayout both set
            // cellsStale_, so the next pass starts over.
            if (layoutStale_ || s >= sections_.size()) return;  // the data source changed the layout
            cell->setFrame(f);
            cell->applyAppearanceIfNeeded();
            // A cell coming on screen takes its selected state from selected_.
            cell->setSelected(selected_ == p);
            addSubview(cell);
            visible_[p] = cell;
        }
        // Headers and footers are keyed by kind and section with row 0; a null view from the data
        // source is skipped silently, unlike a null cell.
        for (const char* kind : {CollectionElementKindSectionHeader, CollectionElementKindSectionFooter}) {
            const IndexPath p{static_cast<long>(s), 0};
            auto attrs = layoutAttributesForSupplementaryElementOfKind(kind, p);
            if (!attrs || !shows(attrs->frame)) continue;
            if (auto it = visibleSupplementary_.find({kind, p}); it != visibleSupplementary_.end()) {
                it->second->setFrame(attrs->frame);
                continue;
            }
            auto v = ds->viewForSupplementaryElementOfKind(*this, kind, p);
            if (!v) continue;
            v->setFrame(attrs->frame);
            v->applyAppearanceIfNeeded();
            addSubview(v);
            visibleSupplementary_[{kind, p}] = v;
        }
    }
}

std::shared_ptr<CollectionViewCell> CollectionView::cellForItemAtIndexPath(IndexPath path) {
    // Refreshes first, forcing if the frames changed; an item outside the bounds gives null even
    // when its path is valid.
    updateVisible(cellsStale_);
    auto it = visible_.find(path);
    return it == visible_.end() ? nullptr : it->second;
}

std::shared_ptr<CollectionReusableView> CollectionView::supplementaryViewForElementKind(const std::string& kind,
                                                                                      IndexPath path) {
    updateVisible(cellsStale_);
    // The row is set to 0 to match how headers and footers are keyed.
    auto it = visibleSupplementary_.find({kind, IndexPath{path.section, 0}});
    return it == visibleSupplementary_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<CollectionViewCell>> CollectionView::visibleCells() {
    updateVisible(cellsStale_);
    std::vector<std::shared_ptr<CollectionViewCell>> out;
    for (auto& [p, c] : visible_) out.push_back(c);
    return out;
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() {
    updateVisible(cellsStale_);
    std::vector<IndexPath> out;
    for (auto& [p, c] : visible_) out.push_back(p);
    return out;
}

// Searches every frame in content coordinates, not just visible cells, and returns the first match
// in section then item order.
std::optional<IndexPath> CollectionView::indexPathForItemAtPoint(Point pt) {
    ensureLayout();
    for (std::size_t s = 0; s < sections_.size(); ++s)
        for (std::size_t i = 0; i < sections_[s].items.size(); ++i)
            if (sections_[s].items[i].contains(pt)) return IndexPath{static_cast<long>(s), static_cast<long>(i)};
    return std::nullopt;
}

// Finds only visible cells and does not refresh them first.
std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell& cell) {
    for (auto& [p, c] : visible_)
        if (c.get() == &cell) return p;
    return std::nullopt;
}

void CollectionView::layoutSubviews() { updateVisible(cellsStale_); }

void CollectionView::contentOffsetDidChange(Point) {
    // A scroll only moves cells in or out while counts and frames are current; otherwise it waits
    // for the next pass that finds cellsStale_ set.
    if (!layoutStale_ && !countsStale_) updateVisible(false);
}

void CollectionView::boundsSizeDidChange(Size oldSize) {
    ScrollView::boundsSizeDidChange(oldSize);
    // The line room and the header and footer spans depend on the bounds size, so frames are
    // recomputed on the next ensureLayout.
    layoutStale_ = true;
    cellsStale_ = true;
}

// ---- scrolling and selection

void CollectionView::scrollToItemAtIndexPath(IndexPath path, unsigned position, bool animated) {
    ensureLayout();
    if (!validPath(path)) {
        reportPlatformFailure("UICollectionView", "attempt to scroll to invalid index path: " + pathText(path));
        return;
    }
    const Rect f = sections_[static_cast<std::size_t>(path.section)].items[static_cast<std::size_t>(path.row)];
    const Size s = bounds().size;
    Point o = contentOffset();
    namespace P = CollectionViewScrollPosition;
    // When several flags on one axis are set, the first checked (Top, then centred, then Bottom)
    // wins; an axis with no flag keeps its offset. Example: an item from y 400 to 450 in bounds
    // 200 high, centred vertically, gives 425 - 100 = 325.
    if (position & P::Top) o.y = f.minY();
    else if (position & P::CenteredVertically) o.y = f.midY() - s.height / 2;
    else if (position & P::Bottom) o.y = f.maxY() - s.height;
    if (position & P::Left) o.x = f.minX();
    else if (position & P::CenteredHorizontally) o.x = f.midX() - s.width / 2;
    else if (position & P::Right) o.x = f.maxX() - s.width;
    // None scrolls only as far as needed to bring the item into view.
    if (position == P::None) {
        scrollRectToVisible(f, animated);
        return;
    }
    setContentOffset(clampedOffset(o), animated);
}

// Selection holds at most one path.
std::vector<IndexPath> CollectionView::indexPathsForSelectedItems() const {
    if (!selected_) return {};
    return {*selected_};
}

// Calls no delegate methods; a null or invalid path just clears the selection.
void CollectionView::selectItemAtIndexPath(std::optional<IndexPath> path, bool animated, unsigned position) {
    ensureLayout();
    if (selected_) {
        if (auto it = visible_.find(*selected_); it != visible_.end()) it->second->setSelected(false);
    }
    selected_.reset();
    if (!path || !validPath(*path)) return;
    selected_ = path;
    if (auto it = visible_.find(*path); it != visible_.end()) it->second->setSelected(true);
    if (position != CollectionViewScrollPosition::None) scrollToItemAtIndexPath(*path, position, animated);
}

void CollectionView::deselectItemAtIndexPath(IndexPath path, bool) {
    // Only the current selection can be deselected; the animated flag is not used.
    if (selected_ != path) return;
    selected_.reset();
    if (auto it = visible_.find(path); it != visible_.end()) it->second->setSelected(false);
}

bool CollectionView::tapItemAtIndexPath(IndexPath path) {
    ensureLayout();
    // Returns false when selection is off, the path is invalid or the delegate refuses; an
    // unanswered shouldSelect counts as yes.
    if (!allowsSelection_ || !validPath(path)) return false;
    auto self = sharedSelf<CollectionView>();
    auto d = delegate_.lock();
    if (d && !d->shouldSelectItemAtIndexPath(*this, path).value_or(true)) return false;
    // Tapping the selected item again keeps it selected and calls didSelect again, with no
    // didDeselect.
    if (selected_ && *selected_ != path) {
        const IndexPath old = *selected_;
        deselectItemAtIndexPath(old, false);
        if (d) d->didDeselectItemAtIndexPath(*this, old);
    }
    selected_ = path;
    if (auto it = visible_.find(path); it != visible_.end()) it->second->setSelected(true);
    if (d) d->didSelectItemAtIndexPath(*this, path);
    return true;
}

}  // namespace ui
