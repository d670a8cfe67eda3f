/*
 * Builds a table's geometry from what the data source and delegate report. load() collects section
 * titles, header and footer views, and every height into sections_, and relayoutSections() stacks
 * them into tops and a content size. Queries call ensureLoaded() first, so a reload asked for by
 * setNeedsReload() happens lazily. updateVisibleCells() asks the data source for cells only for
 * rows that overlap the bounds, keeps them in visible_, and files rows that leave into reuse
 * queues by identifier. Insertions and deletions are checked against row counts taken at
 * beginUpdates(); a consistent update shifts heights and cells in place, while anything else is
 * reported and followed by a full reload.
 */
#include "ui/TableView.h"

#include <algorithm>

#include "ui/PlatformFailure.h"

namespace ui {

namespace {

// Used in failure messages: IndexPath{2, 5} gives "row 5 in section 2".
std::string pathText(IndexPath p) { return "row " + std::to_string(p.row) + " in section " + std::to_string(p.section); }

}  // namespace

// ---- set-up

TableView::TableView(const Rect& frame, TableViewStyle style) : ScrollView(frame), style_(style) {
    // Tables bounce vertically even when their content is shorter than the view.
    setAlwaysBounceVertical(true);
    setBackgroundColor(style == TableViewStyle::Grouped ? Color{0.937, 0.937, 0.957, 1} : Color::whiteColor());
}

void TableView::setDataSource(std::weak_ptr<TableViewDataSource> ds) {
    dataSource_ = std::move(ds);
    // A new data source makes the loaded sections stale; the reload waits for the next query or
    // layout.
    setNeedsReload();
}

void TableView::setDelegate(std::weak_ptr<TableViewDelegate> d) {
    tableDelegate_ = d;
    std::weak_ptr<ScrollViewDelegate> scroll;
    // The same object also serves as the scroll delegate. An expired pointer leaves the scroll
    // view with no delegate.
    if (auto strong = d.lock()) scroll = std::static_pointer_cast<ScrollViewDelegate>(strong);
    ScrollView::setDelegate(scroll);
    setNeedsReload();
}

void TableView::setTableHeaderView(std::shared_ptr<View> v) {
    if (tableHeaderView_) tableHeaderView_->removeFromSuperview();
    tableHeaderView_ = std::move(v);
    if (tableHeaderView_) addSubview(tableHeaderView_);
    // The table header's height shifts every section. If a reload is pending, load() will lay
    // everything out anyway.
    if (!needsReload_) relayoutSections();
    setNeedsLayout();
}

void TableView::setTableFooterView(std::shared_ptr<View> v) {
    if (tableFooterView_) tableFooterView_->removeFromSuperview();
    tableFooterView_ = std::move(v);
    if (tableFooterView_) addSubview(tableFooterView_);
    if (!needsReload_) relayoutSections();
    setNeedsLayout();
}

// Every table error is reported through this one call, under the class name.
void TableView::fail(const std::string& message) { reportPlatformFailure("UITableView", message); }

// ---- loading

double TableView::SectionInfo::footerTop() const {
    // In a section with no rows, the footer starts right after the header.
    if (rowTops.empty()) return headerTop + headerHeight;
    return rowTops.back() + rowHeights.back();
}

double TableView::SectionInfo::end() const { return footerTop() + footerHeight; }

void TableView::setNeedsReload() {
    needsReload_ = true;
    // cellsStale_ makes the next cell pass requeue every visible cell and ask the data source
    // again.
    cellsStale_ = true;
    setNeedsLayout();
}

void TableView::ensureLoaded() {
    // loading_ stops re-entry: a data source that queries the table during load() gets the partly
    // built sections instead of a nested load.
    if (needsReload_ && !loading_) load();
}

void TableView::reloadData() {
    // Unlike setNeedsReload(), this reloads at once. Cells are still marked stale, so the next
    // layout replaces all of them.
    ++reloadCount_;
    needsReload_ = true;
    load();
    cellsStale_ = true;
    setNeedsLayout();
}

void TableView::load() {
    // A call from inside a data-source callback during loading returns without doing anything.
    if (loading_) return;
    loading_ = true;
    needsReload_ = false;
    auto self = sharedSelf<TableView>();
    // The old header and footer views are detached before their sections are dropped.
    for (auto& s : sections_) {
        if (s.headerView) s.headerView->removeFromSuperview();
        if (s.footerView) s.footerView->removeFromSuperview();
    }
    sections_.clear();
    indexTitles_.clear();
    auto ds = dataSource_.lock();
    auto dg = tableDelegate_.lock();
    if (ds) {
        // Negative section and row counts are treated as zero.
        const long n = std::max(0L, ds->numberOfSectionsInTableView(*this));
        const bool grouped = style_ == TableViewStyle::Grouped;
        for (long s = 0; s < n; ++s) {
            SectionInfo info;
            info.headerTitle = ds->titleForHeaderInSection(*this, s);
            info.footerTitle = ds->titleForFooterInSection(*this, s);
            if (dg) info.headerView = dg->viewForHeaderInSection(*this, s);
            if (dg) info.footerView = dg->viewForFooterInSection(*this, s);
            // A non-empty title with no view from the delegate gets a plain Label carrying that
            // text.
            if (!info.headerView && info.headerTitle && !info.headerTitle->empty()) {
                auto label = std::make_shared<Label>();
                label->setText(*info.headerTitle);
                info.headerView = label;
            }
            if (!info.footerView && info.footerTitle && !info.footerTitle->empty()) {
                auto label = std::make_shared<Label>();
                label->setText(*info.footerTitle);
                info.footerView = label;
            }
            // A non-negative table-wide height wins. Otherwise the height is 28 (grouped) or 22
            // (plain) when there is a view, and 10 or 0 when there is none. For example, a plain
            // table with no header and sectionHeaderHeight_ of -1 gives 0.
            auto fallback = [&](double own, bool shows) {
                if (own >= 0) return own;
                if (shows) return grouped ? 28.0 : 22.0;
                return grouped ? 10.0 : 0.0;
            };
            // A height from the delegate replaces the fallback, and any negative result is clamped
            // to 0.
            std::optional<double> h = dg ? dg->heightForHeaderInSection(*this, s) : std::nullopt;
            info.headerHeight = std::max(0.0, h.value_or(fallback(sectionHeaderHeight_, info.headerView != nullptr)));
            std::optional<double> f = dg ? dg->heightForFooterInSection(*this, s) : std::nullopt;
            info.footerHeight = std::max(0.0, f.value_or(fallback(sectionFooterHeight_, info.footerView != nullptr)));
            const long rows = std::max(0L, ds->numberOfRowsInSection(*this, s));
            for (long r = 0; r < rows; ++r) {
                std::optional<double> rh = dg ? dg->heightForRowAtIndexPath(*this, IndexPath{s, r}) : std::nullopt;
                // Each row's height is the delegate's answer or rowHeight_, clamped at 0.
                info.rowHeights.push_back(std::max(0.0, rh.value_or(rowHeight_)));
            }
            // Tops are only sized here; relayoutSections() fills them in.
            info.rowTops.resize(info.rowHeights.size());
            for (auto* v : {info.headerView.get(), info.footerView.get()})
                if (v) v->applyAppearanceIfNeeded();
            sections_.push_back(std::move(info));
        }
        // Index titles are optional; with no answer, the list stays empty.
        if (auto titles = ds->sectionIndexTitlesForTableView(*this)) indexTitles_ = *titles;
    }
    // Subviews are added only after every section has been collected.
    for (auto& s : sections_) {
        if (s.headerView) addSubview(s.headerView);
        if (s.footerView) addSubview(s.footerView);
    }
    relayoutSections();
    loading_ = false;
}

void TableView::relayoutSections() {
    // Stacks the table header, then each section's header, rows and footer, then the table footer.
    // Example: a 44-point table header and one section with a 22-point header, two 44-point rows
    // and no footer give row tops 66 and 110 and a content height of 154.
    double y = tableHeaderView_ ? tableHeaderView_->frame().height() : 0;
    for (auto& s : sections_) {
        s.headerTop = y;
        y += s.headerHeight;
        for (std::size_t r = 0; r < s.rowHeights.size(); ++r) {
            s.rowTops[r] = y;
            y += s.rowHeights[r];
        }
        y += s.footerHeight;
    }
    if (tableFooterView_) y += tableFooterView_->frame().height();
    // The content width follows the bounds width.
    setContentSize(Size{bounds().width(), y});
}

long TableView::numberOfSections() {
    ensureLoaded();
    return static_cast<long>(sections_.size());
}

long TableView::numberOfRowsInSection(long section) {
    ensureLoaded();
    if (section < 0 || section >= static_cast<long>(sections_.size())) return 0;
    return static_cast<long>(sections_[static_cast<std::size_t>(section)].rowHeights.size());
}

const std::vector<std::string>& TableView::sectionIndexTitles() {
    ensureLoaded();
    return indexTitles_;
}

bool TableView::validPath(IndexPath p) const {
    // Guards every index into sections_ made with a caller's path.
    return p.section >= 0 && p.section < static_cast<long>(sections_.size()) && p.row >= 0 &&
           p.row < static_cast<long>(sections_[static_cast<std::size_t>(p.section)].rowHeights.size());
}

// ---- geometry

Rect TableView::rectForRowAtIndexPath(IndexPath p) {
    ensureLoaded();
    // An invalid path returns a zero rectangle, not a failure.
    if (!validPath(p)) return Rect::zero();
    const auto& s = sections_[static_cast<std::size_t>(p.section)];
    const auto r = static_cast<std::size_t>(p.row);
    return Rect(0, s.rowTops[r], bounds().width(), s.rowHeights[r]);
}

Rect TableView::rectForSection(long section) {
    ensureLoaded();
    if (section < 0 || section >= static_cast<long>(sections_.size())) return Rect::zero();
    const auto& s = sections_[static_cast<std::size_t>(section)];
    // The section's rectangle spans from the top of its header to the end of its footer.
    return Rect(0, s.headerTop, bounds().width(), s.end() - s.headerTop);
}

Rect TableView::rectForHeaderInSection(long section) {
    ensureLoaded();
    if (section < 0 || section >= static_cast<long>(sections_.size())) return Rect::zero();
    const auto& s = sections_[static_cast<std::size_t>(section)];
    return Rect(0, s.headerTop, bounds().width(), s.headerHeight);
}

Rect TableView::rectForFooterInSection(long section) {
    ensureLoaded();
    if (section < 0 || section >= static_cast<long>(sections_.size())) return Rect::zero();
    const auto& s = sections_[static_cast<std::size_t>(section)];
    return Rect(0, s.footerTop(), bounds().width(), s.footerHeight);
}

std::shared_ptr<View> TableView::headerViewForSection(long section) {
    ensureLoaded();
    if (section < 0 || section >= static_cast<long>(sections_.size())) return nullptr;
    return sections_[static_cast<std::size_t>(section)].headerView;
}

std::shared_ptr<View> TableView::footerViewForSection(long section) {
    ensureLoaded();
    if (section < 0 || section >= static_cast<long>(sections_.size())) return nullptr;
    return sections_[static_cast<std::size_t>(section)].footerView;
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point p) {
    ensureLoaded();
    // A point outside the width matches no row. Rows are scanned in order: each row's top is
    // included and its bottom is not, so zero-height rows never match.
    if (p.x < 0 || p.x >= bounds().width()) return std::nullopt;
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        const auto& info = sections_[s];
        for (std::size_t r = 0; r < info.rowTops.size(); ++r)
            if (p.y >= info.rowTops[r] && p.y < info.rowTops[r] + info.rowHeights[r])
                return IndexPath{static_cast<long>(s), static_cast<long>(r)};
    }
    return std::nullopt;
}

// ---- cells

void TableView::registerClass(CellFactory factory, const std::string& identifier) {
    // A null factory unregisters the identifier.
    if (factory) registered_[identifier] = std::move(factory);
    else registered_.erase(identifier);
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
    // A queued cell is preferred over the factory, the most recently queued one first. Only reused
    // cells get prepareForReuse().
    auto it = reuseQueue_.find(identifier);
    if (it != reuseQueue_.end() && !it->second.empty()) {
        auto cell = it->second.back();
        it->second.pop_back();
        cell->prepareForReuse();
        return cell;
    }
    if (auto f = registered_.find(identifier); f != registered_.end()) {
        auto cell = f->second(identifier);
        // Cells made by the factory carry their identifier, so enqueue() can later file them in a
        // queue.
        if (cell) cell->setReuseIdentifier(identifier);
        return cell;
    }
    // An identifier with no queued cell and no factory gives null.
    return nullptr;
}

void TableView::enqueue(const std::shared_ptr<TableViewCell>& cell) {
    // The cell is cleared of selection and highlight before it is reused. Cells without an
    // identifier are dropped rather than queued.
    cell->removeFromSuperview();
    cell->setSelected(false, false);
    cell->setHighlighted(false, false);
    if (!cell->reuseIdentifier().empty()) reuseQueue_[cell->reuseIdentifier()].push_back(cell);
}

void TableView::placeCell(TableViewCell& cell, IndexPath path) {
    const auto& s = sections_[static_cast<std::size_t>(path.section)];
    const auto r = static_cast<std::size_t>(path.row);
    // Gives the same frame as rectForRowAtIndexPath().
    cell.setFrame(Rect(0, s.rowTops[r], bounds().width(), s.rowHeights[r]));
}

void TableView::updateVisibleCells(bool force) {
    ensureLoaded();
    // During a load there are no stable sections to place cells against.
    if (loading_) return;
    auto self = sharedSelf<TableView>();
    cellsStale_ = false;
    // Forcing requeues every visible cell, so each row in view gets a fresh cell from the data
    // source.
    if (force) {
        auto old = std::move(visible_);
        visible_.clear();
        for (auto& [path, cell] : old) enqueue(cell);
    }
    const Rect b = bounds();
    // A row shows if it has height and overlaps the bounds. With bounds from y=100 to 580, a row
    // at 560 with height 44 shows, and a row at 580 does not, because it only touches the edge.
    auto shows = [&](double top, double height) { return height > 0 && top < b.maxY() && top + height > b.minY(); };
    // Rows that left the bounds go back to the queue first, so that rows coming in can reuse them.
    for (auto it = visible_.begin(); it != visible_.end();) {
        const bool keep = validPath(it->first) && shows(sections_[static_cast<std::size_t>(it->first.section)]
                                                             .rowTops[static_cast<std::size_t>(it->first.row)],
                                                         sections_[static_cast<std::size_t>(it->first.section)]
                                                             .rowHeights[static_cast<std::size_t>(it->first.row)]);
        if (keep) {
            ++it;
        } else {
            enqueue(it->second);
            it = visible_.erase(it);
        }
    }
    // With zero-size bounds, departing cells are still queued, but no new cells are requested.
    if (b.width() <= 0 || b.height() <= 0) return;
    auto ds = dataSource_.lock();
    if (!ds) return;
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        for (std::size_t r = 0; r < sections_[s].rowTops.size(); ++r) {
            if (!shows(sections_[s].rowTops[r], sections_[s].rowHeights[r])) continue;
            const IndexPath path{static_cast<long>(s), static_cast<long>(r)};
            // A kept cell is only repositioned, since row tops may have moved.
            if (visible_.count(path)) {
                placeCell(*visible_[path], path);
                continue;
            }
            auto cell = ds->cellForRowAtIndexPath(*this, path);
            if (!cell) {
                // The row is skipped, so the next pass asks for it again.
                fail("the data source did not return a cell for " + pathText(path));
                continue;
            }
            // The indices s and r were taken before the callback, so the pass stops rather than
            // read past the end of the changed sections.
            if (sections_.size() <= s || sections_[s].rowTops.size() <= r) return;  // the data source reloaded
            placeCell(*cell, path);
            cell->applyAppearanceIfNeeded();
            cell->setEditing(editing_, false);
            // Inserting at index 0 keeps cells behind the header and footer views.
            insertSubview(cell, 0);
            // Selection comes from selected_, because queued cells come back deselected.
            cell->setSelected(selected_ == path, false);
            visible_[path] = cell;
            if (auto dg = tableDelegate_.lock()) dg->willDisplayCell(*this, *cell, path);
        }
    }
}

std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(IndexPath path) {
    // Each query first rebuilds the cells if they are stale.
    updateVisibleCells(cellsStale_);
    auto it = visible_.find(path);
    return it == visible_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() {
    updateVisibleCells(cellsStale_);
    std::vector<std::shared_ptr<TableViewCell>> out;
    for (auto& [p, c] : visible_) out.push_back(c);
    return out;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() {
    updateVisibleCells(cellsStale_);
    std::vector<IndexPath> out;
    for (auto& [p, c] : visible_) out.push_back(p);
    return out;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) {
    // Only visible cells are known, matched by identity; a cell that is queued or off screen gives
    // nullopt.
    for (auto& [p, c] : visible_)
        if (c.get() == &cell) return p;
    return std::nullopt;
}

void TableView::layoutSubviews() {
    ensureLoaded();
    const double w = bounds().width();
    if (tableHeaderView_) {
        Rect f = tableHeaderView_->frame();
        // The table header sits at the top, spans the full width and keeps its own height.
        tableHeaderView_->setFrame(Rect(0, 0, w, f.height()));
    }
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        const auto& info = sections_[s];
        if (info.headerView) info.headerView->setFrame(Rect(0, info.headerTop, w, info.headerHeight));
        if (info.footerView) info.footerView->setFrame(Rect(0, info.footerTop(), w, info.footerHeight));
    }
    if (tableFooterView_) {
        Rect f = tableFooterView_->frame();
        // The table footer goes after the last section's footer, or straight under the table
        // header when there are no sections.
        const double top = sections_.empty() ? (tableHeaderView_ ? tableHeaderView_->frame().height() : 0)
                                             : sections_.back().end();
        tableFooterView_->setFrame(Rect(0, top, w, f.height()));
    }
    updateVisibleCells(cellsStale_);
}

void TableView::contentOffsetDidChange(Point) {
    // While a reload is pending, scrolling places no cells; the next layout does.
    if (!needsReload_) updateVisibleCells(cellsStale_);
}

void TableView::boundsSizeDidChange(Size oldSize) {
    ScrollView::boundsSizeDidChange(oldSize);
    // A change in width reaches the content size through relayoutSections().
    if (!needsReload_) relayoutSections();
}

// ---- updates

void TableView::beginUpdates() {
    // Only the outermost beginUpdates() takes a snapshot: the row count of each section before the
    // update.
    if (updateDepth_++ > 0) return;
    ensureLoaded();
    pending_ = PendingUpdate{};
    for (auto& s : sections_) pending_.oldCounts.push_back(static_cast<long>(s.rowHeights.size()));
}

void TableView::endUpdates() {
    if (updateDepth_ == 0) return;
    // Only the outermost endUpdates() applies the update; an unmatched call is ignored.
    if (--updateDepth_ > 0) return;
    applyUpdate(std::move(pending_));
    pending_ = PendingUpdate{};
}

void TableView::insertRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation) {
    // Called on its own, this applies at once; inside a begin/end pair, it only adds to the
    // pending update.
    beginUpdates();
    pending_.inserted.insert(pending_.inserted.end(), paths.begin(), paths.end());
    endUpdates();
}

void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation) {
    // Every deletion request is recorded with its animation, even inside a batch.
    for (const auto& p : paths) deletedRows_.push_back({p, animation});
    beginUpdates();
    pending_.deleted.insert(pending_.deleted.end(), paths.begin(), paths.end());
    endUpdates();
}

void TableView::applyUpdate(PendingUpdate u) {
    auto self = sharedSelf<TableView>();
    auto ds = dataSource_.lock();
    // Without a data source, the pending update is dropped unapplied.
    if (!ds) return;
    const long oldSections = static_cast<long>(u.oldCounts.size());
    std::string problem;
    for (const auto& p : u.deleted) {
        // Deletions are checked against the old counts, and checking stops at the first bad path.
        if (p.section < 0 || p.section >= oldSections || p.row < 0 ||
            p.row >= u.oldCounts[static_cast<std::size_t>(p.section)]) {
            problem = "attempt to delete " + pathText(p) + " which only contains " +
                      std::to_string(p.section >= 0 && p.section < oldSections
                                         ? u.oldCounts[static_cast<std::size_t>(p.section)]
                                         : 0) +
                      " rows before the update";
            break;
        }
    }
    // The data source is asked only if every deletion was valid, and the number of sections must
    // not change.
    const long newSections = problem.empty() ? std::max(0L, ds->numberOfSectionsInTableView(*this)) : 0;
    if (problem.empty() && newSections != oldSections) {
        problem = "Invalid update: invalid number of sections. The number of sections contained in the table view "
                  "after the update (" + std::to_string(newSections) +
                  ") must be equal to the number of sections contained in the table view before the update (" +
                  std::to_string(oldSections) + ")";
    }
    std::vector<long> newCounts;
    if (problem.empty()) {
        // Insertions are checked against the new counts from the data source.
        for (long s = 0; s < newSections; ++s) newCounts.push_back(std::max(0L, ds->numberOfRowsInSection(*this, s)));
        for (const auto& p : u.inserted) {
            if (p.section < 0 || p.section >= newSections || p.row < 0 ||
                p.row >= newCounts[static_cast<std::size_t>(p.section)]) {
                problem = "attempt to insert " + pathText(p) + ", but there are only " +
                          std::to_string(p.section >= 0 && p.section < newSections
                                             ? newCounts[static_cast<std::size_t>(p.section)]
                                             : 0) +
                          " rows in that section after the update";
                break;
            }
        }
    }
    // In each section, after must equal before plus inserted minus deleted: 5 rows, 2 inserted and
    // 1 deleted means the data source must now report 6. A path listed twice counts twice.
    for (long s = 0; problem.empty() && s < newSections; ++s) {
        long ins = 0, del = 0;
        for (const auto& p : u.inserted) ins += p.section == s;
        for (const auto& p : u.deleted) del += p.section == s;
        const long before = u.oldCounts[static_cast<std::size_t>(s)];
        const long after = newCounts[static_cast<std::size_t>(s)];
        if (after != before + ins - del) {
            problem = "Invalid update: invalid number of rows in section " + std::to_string(s) +
                      ". The number of rows contained in an existing section after the update (" +
                      std::to_string(after) +
                      ") must be equal to the number of rows contained in that section before the update (" +
                      std::to_string(before) + "), plus or minus the number of rows inserted or deleted from that section (" +
                      std::to_string(ins) + " inserted, " + std::to_string(del) + " deleted)";
        }
    }
    // After a reported failure, the code goes on and reloads from the data source.
    if (!problem.empty()) fail(problem);
    // A selected row named among the deletions loses its selection up front.
    if (selected_) {
        const bool gone = std::find(u.deleted.begin(), u.deleted.end(), *selected_) != u.deleted.end();
        if (gone) selected_.reset();
    }
    // A consistent update keeps cells and heights. If applyRowChanges() refuses, for example
    // because of a repeated path, the table falls back to a full reload and a forced cell rebuild.
    if (problem.empty() && applyRowChanges(u, newCounts)) {
        updateVisibleCells(false);
    } else {
        // What the data source holds now, whatever the update said.
        load();
        updateVisibleCells(true);
    }
    setNeedsLayout();
}

bool TableView::applyRowChanges(const PendingUpdate& u, const std::vector<long>& newCounts) {
    // The sections may have been reloaded since beginUpdates().
    if (sections_.size() != newCounts.size()) return false;
    auto dg = tableDelegate_.lock();
    // Per section, where each old row went (-1: deleted), and the new rows in order.
    std::vector<std::vector<long>> moved(sections_.size());
    std::vector<std::vector<double>> next;
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        const auto& old = sections_[s].rowHeights;
        if (static_cast<long>(old.size()) != u.oldCounts[s]) return false;  // reloaded in the middle of the update
        std::vector<bool> deleted(old.size(), false), inserted(static_cast<std::size_t>(newCounts[s]), false);
        for (const auto& p : u.deleted)
            if (static_cast<std::size_t>(p.section) == s) deleted[static_cast<std::size_t>(p.row)] = true;
        for (const auto& p : u.inserted)
            if (static_cast<std::size_t>(p.section) == s) inserted[static_cast<std::size_t>(p.row)] = true;
        std::vector<double> heights;
        heights.reserve(inserted.size());
        moved[s].assign(old.size(), -1);
        std::size_t from = 0;
        // Walks the new rows in order: inserted slots are measured, and every other slot takes the
        // next old row that was not deleted. With old rows A, B, C, deleting row 1 and inserting
        // row 0 gives X, A, C, with moved = {1, -1, 2}.
        for (std::size_t r = 0; r < inserted.size(); ++r) {
            if (inserted[r]) {
                // Only the new rows are measured; the others keep their heights.
                const IndexPath path{static_cast<long>(s), static_cast<long>(r)};
                heights.push_back(std::max(0.0, (dg ? dg->heightForRowAtIndexPath(*this, path) : std::nullopt)
                                                    .value_or(rowHeight_)));
                continue;
            }
            while (from < old.size() && deleted[from]) ++from;
            if (from >= old.size()) return false;  // the counts did not add up after all
            moved[s][from] = static_cast<long>(r);
            heights.push_back(old[from++]);
        }
        while (from < old.size() && deleted[from]) ++from;
        // Old rows left over that were not deleted mean the counts did not match.
        if (from != old.size()) return false;
        next.push_back(std::move(heights));
    }
    // Nothing is written until every section passes, so a false return leaves sections_ untouched.
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        sections_[s].rowHeights = std::move(next[s]);
        sections_[s].rowTops.resize(sections_[s].rowHeights.size());
    }
    relayoutSections();
    // Cells in view follow their rows; a deleted row's cell goes back to the queue.
    auto old = std::move(visible_);
    visible_.clear();
    // Maps an old path to its new row, or -1 for a deleted row or an out-of-range path.
    auto movedTo = [&moved](IndexPath p) -> long {
        if (p.section < 0 || p.section >= static_cast<long>(moved.size()) || p.row < 0) return -1;
        const auto& rows = moved[static_cast<std::size_t>(p.section)];
        return p.row < static_cast<long>(rows.size()) ? rows[static_cast<std::size_t>(p.row)] : -1;
    };
    for (auto& [path, cell] : old) {
        const long row = movedTo(path);
        if (row < 0) enqueue(cell);
        else visible_[IndexPath{path.section, row}] = cell;
    }
    if (selected_) {
        const long row = movedTo(*selected_);
        // The selection follows its row to its new place.
        if (row < 0) selected_.reset();
        else selected_->row = row;
    }
    return true;
}

void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation) {
    ensureLoaded();
    for (const auto& p : paths) {
        // One invalid path aborts the whole call, and no row is reloaded.
        if (!validPath(p)) {
            fail("attempt to reload " + pathText(p) + " which does not exist");
            return;
        }
    }
    reloadedRows_.insert(reloadedRows_.end(), paths.begin(), paths.end());
    // Heights are measured again only when there is a delegate; otherwise the old heights stay.
    if (auto dg = tableDelegate_.lock()) {
        for (const auto& p : paths) {
            auto& s = sections_[static_cast<std::size_t>(p.section)];
            s.rowHeights[static_cast<std::size_t>(p.row)] =
                std::max(0.0, dg->heightForRowAtIndexPath(*this, p).value_or(rowHeight_));
        }
        relayoutSections();
    }
    // Cells of reloaded rows are queued, so the pass below asks the data source for new ones.
    for (const auto& p : paths) {
        if (auto it = visible_.find(p); it != visible_.end()) {
            enqueue(it->second);
            visible_.erase(it);
        }
    }
    updateVisibleCells(false);
}

// ---- scrolling, selection and editing

void TableView::scrollToRowAtIndexPath(IndexPath path, TableViewScrollPosition position, bool animated) {
    ensureLoaded();
    if (!validPath(path)) {
        fail("attempt to scroll to invalid index path: " + pathText(path));
        return;
    }
    const Rect r = rectForRowAtIndexPath(path);
    const EdgeInsets in = contentInset();
    const double h = bounds().height();
    Point o = contentOffset();
    switch (position) {
        // Top puts the row's top under the top inset. Middle centres the row in the bounds and
        // ignores the insets. Bottom puts the row's bottom above the bottom inset. None scrolls
        // the least needed: with a bounds height of 400, offset 0 and no insets, a row from 800 to
        // 844 gives y = 444.
        case TableViewScrollPosition::Top: o.y = r.minY() - in.top; break;
        case TableViewScrollPosition::Middle: o.y = r.midY() - h / 2; break;
        case TableViewScrollPosition::Bottom: o.y = r.maxY() - h + in.bottom; break;
        case TableViewScrollPosition::None:
            if (r.minY() < o.y + in.top) o.y = r.minY() - in.top;
            else if (r.maxY() > o.y + h - in.bottom) o.y = r.maxY() - h + in.bottom;
            break;
    }
    // Clamped, because setContentOffset() itself accepts any offset.
    setContentOffset(clampedOffset(o), animated);
}

void TableView::selectRowAtIndexPath(std::optional<IndexPath> path, bool animated, TableViewScrollPosition position) {
    ensureLoaded();
    // Any previous selection is cleared first, so an empty or invalid path simply deselects.
    if (selected_) {
        if (auto it = visible_.find(*selected_); it != visible_.end()) it->second->setSelected(false, animated);
    }
    selected_.reset();
    if (!path || !validPath(*path)) return;
    selected_ = path;
    if (auto it = visible_.find(*path); it != visible_.end()) it->second->setSelected(true, animated);
    if (position != TableViewScrollPosition::None) scrollToRowAtIndexPath(*path, position, animated);
}

void TableView::deselectRowAtIndexPath(IndexPath path, bool animated) {
    // Only the current selection can be deselected; any other path is ignored.
    if (selected_ != path) return;
    selected_.reset();
    if (auto it = visible_.find(path); it != visible_.end()) it->second->setSelected(false, animated);
}

void TableView::setEditing(bool editing, bool animated) {
    editing_ = editing;
    // editing_ is also applied to cells created later by updateVisibleCells().
    for (auto& [p, c] : visible_) c->setEditing(editing, animated);
}

bool TableView::tapRowAtIndexPath(IndexPath path) {
    ensureLoaded();
    // Acts as a tap and returns false when selection is off, the path is invalid, or the view is
    // hidden or ignores touches.
    if (!allowsSelection_ || !validPath(path) || !isUserInteractionEnabled() || isHidden()) return false;
    auto self = sharedSelf<TableView>();
    // This may create cells; it gives null when the row is not in view.
    auto cell = cellForRowAtIndexPath(path);
    if (cell) cell->setHighlighted(true, false);
    auto dg = tableDelegate_.lock();
    std::optional<IndexPath> target = path;
    if (dg) {
        // An answer from the delegate replaces the tapped path; with no answer, the tapped path
        // stands.
        if (auto redirected = dg->willSelectRowAtIndexPath(*this, path)) target = *redirected;
    }
    if (cell) cell->setHighlighted(false, false);
    if (!target || !validPath(*target)) return false;
    // A different old selection is deselected and reported before the new one is set. Tapping the
    // selected row again reports didSelect a second time.
    if (selected_ && *selected_ != *target) {
        const IndexPath old = *selected_;
        deselectRowAtIndexPath(old, false);
        if (dg) dg->didDeselectRowAtIndexPath(*this, old);
    }
    selected_ = target;
    if (auto it = visible_.find(*target); it != visible_.end()) it->second->setSelected(true, false);
    if (dg) dg->didSelectRowAtIndexPath(*this, *target);
    return true;
}

bool TableView::commitDeleteAtIndexPath(IndexPath path) {
    ensureLoaded();
    if (!validPath(path)) return false;
    auto ds = dataSource_.lock();
    // canEdit defaults to true and the style defaults to Delete; only Delete is committed, and the
    // data source does the actual change.
    if (!ds || !ds->canEditRowAtIndexPath(*this, path).value_or(true)) return false;
    auto dg = tableDelegate_.lock();
    const auto style = dg ? dg->editingStyleForRowAtIndexPath(*this, path).value_or(TableViewCellEditingStyle::Delete)
                          : TableViewCellEditingStyle::Delete;
    if (style != TableViewCellEditingStyle::Delete) return false;
    auto self = sharedSelf<TableView>();
    ds->commitEditingStyle(*this, TableViewCellEditingStyle::Delete, path);
    return true;
}

bool TableView::tapSectionIndex(long index) {
    ensureLoaded();
    if (index < 0 || index >= static_cast<long>(indexTitles_.size())) return false;
    auto ds = dataSource_.lock();
    if (!ds) return false;
    // The data source maps the title to a section; with no answer, the section with the same index
    // is used.
    const long section =
        ds->sectionForSectionIndexTitle(*this, indexTitles_[static_cast<std::size_t>(index)], index).value_or(index);
    if (section < 0 || section >= static_cast<long>(sections_.size())) return false;
    Point o = contentOffset();
    // Puts the section's top under the top inset, clamped to the range and not animated.
    o.y = rectForSection(section).minY() - contentInset().top;
    setContentOffset(clampedOffset(o));
    return true;
}

}  // namespace ui
