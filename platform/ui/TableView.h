#pragma once
// Tables (UITableView), plain and grouped: rows in sections from a data
// source, sized and answered by a delegate, shown as cells that scroll with
// the content and go back to a reuse queue when they leave the bounds.
//
// Geometry: the table header view, then per section its header, its rows and
// its footer, then the table footer view, stacked from y 0 over the table's
// width. Heights come from the delegate, else the table's own: rowHeight (44),
// and for sections without a delegate height: plain 0, or 22 when the section
// has a title or a view; grouped 10 (header) and 10 (footer), or 28 with a title
// or view. reloadData reads the counts and heights at once; cells are asked for
// when the table lays out (or when code asks for a cell or the visible rows).
//
// Updates: insertRows/deleteRows (inside beginUpdates/endUpdates, or alone)
// ask the delegate for the heights of the inserted rows only; the other rows
// keep their heights, and their cells in view follow them. They check, as
// the phone does, that each section's new row count equals its old
// count plus the inserts minus the deletes. A mismatch is the app's fault and
// crashes on the phone: here it is logged and handed to the failure handler,
// which aborts unless a test installs its own (the UI harness turns it into a
// test failure; see PlatformFailure.h). The same goes for rows out of range given to updates and to
// scrollToRow.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/IndexPath.h"
#include "ui/ScrollView.h"
#include "ui/TableViewCell.h"

namespace ui {

class TableView;

enum class TableViewStyle { Plain = 0, Grouped = 1 };
enum class TableViewScrollPosition { None = 0, Top = 1, Middle = 2, Bottom = 3 };
enum class TableViewRowAnimation { Fade = 0, Right = 1, Left = 2, Top = 3, Bottom = 4, None = 5, Middle = 6, Automatic = 100 };
enum class TableViewCellSeparatorStyle { None = 0, SingleLine = 1, SingleLineEtched = 2 };

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual long numberOfSectionsInTableView(TableView&) { return 1; }
    virtual long numberOfRowsInSection(TableView&, long section) = 0;
    virtual std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, IndexPath indexPath) = 0;
    virtual std::optional<std::string> titleForHeaderInSection(TableView&, long section) { (void)section; return std::nullopt; }
    virtual std::optional<std::string> titleForFooterInSection(TableView&, long section) { (void)section; return std::nullopt; }
    // Not answered: every row can be edited.
    virtual std::optional<bool> canEditRowAtIndexPath(TableView&, IndexPath) { return std::nullopt; }
    virtual void commitEditingStyle(TableView&, TableViewCellEditingStyle, IndexPath) {}
    // The index along the right edge; none when not answered.
    virtual std::optional<std::vector<std::string>> sectionIndexTitlesForTableView(TableView&) { return std::nullopt; }
    // The section an index entry jumps to; not answered: the entry's position.
    virtual std::optional<long> sectionForSectionIndexTitle(TableView&, const std::string& title, long index) {
        (void)title; (void)index;
        return std::nullopt;
    }
};

class TableViewDelegate : public virtual ScrollViewDelegate {
public:
    virtual std::optional<double> heightForRowAtIndexPath(TableView&, IndexPath) { return std::nullopt; }
    virtual std::optional<double> heightForHeaderInSection(TableView&, long section) { (void)section; return std::nullopt; }
    virtual std::optional<double> heightForFooterInSection(TableView&, long section) { (void)section; return std::nullopt; }
    virtual std::shared_ptr<View> viewForHeaderInSection(TableView&, long section) { (void)section; return nullptr; }
    virtual std::shared_ptr<View> viewForFooterInSection(TableView&, long section) { (void)section; return nullptr; }
    virtual void willDisplayCell(TableView&, TableViewCell&, IndexPath) {}
    // Not answered: the row is selected as tapped.
    virtual std::optional<std::optional<IndexPath>> willSelectRowAtIndexPath(TableView&, IndexPath) { return std::nullopt; }
    virtual void didSelectRowAtIndexPath(TableView&, IndexPath) {}
    virtual void didDeselectRowAtIndexPath(TableView&, IndexPath) {}
    // Not answered: Delete.
    virtual std::optional<TableViewCellEditingStyle> editingStyleForRowAtIndexPath(TableView&, IndexPath) {
        return std::nullopt;
    }
    virtual std::optional<std::string> titleForDeleteConfirmationButtonForRowAtIndexPath(TableView&, IndexPath) {
        return std::nullopt;
    }
};

class TableView : public ScrollView {
public:
    UI_CLASS("UITableView", ScrollView)
    static constexpr double kDefaultRowHeight = 44;

    explicit TableView(const Rect& frame = Rect(), TableViewStyle style = TableViewStyle::Plain);

    TableViewStyle style() const { return style_; }
    std::shared_ptr<TableViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(std::weak_ptr<TableViewDataSource> ds);
    std::shared_ptr<TableViewDelegate> tableDelegate() const { return tableDelegate_.lock(); }
    // Also the scroll view's delegate.
    void setDelegate(std::weak_ptr<TableViewDelegate> d);

    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double h) { rowHeight_ = h; setNeedsReload(); }
    double sectionHeaderHeight() const { return sectionHeaderHeight_; }
    void setSectionHeaderHeight(double h) { sectionHeaderHeight_ = h; setNeedsReload(); }
    double sectionFooterHeight() const { return sectionFooterHeight_; }
    void setSectionFooterHeight(double h) { sectionFooterHeight_ = h; setNeedsReload(); }
    std::shared_ptr<View> tableHeaderView() const { return tableHeaderView_; }
    void setTableHeaderView(std::shared_ptr<View> v);
    std::shared_ptr<View> tableFooterView() const { return tableFooterView_; }
    void setTableFooterView(std::shared_ptr<View> v);
    TableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
    void setSeparatorStyle(TableViewCellSeparatorStyle s) { separatorStyle_ = s; }
    std::optional<Color> separatorColor() const { return separatorColor_; }
    void setSeparatorColor(std::optional<Color> c) { separatorColor_ = c; }
    EdgeInsets separatorInset() const { return separatorInset_; }
    void setSeparatorInset(const EdgeInsets& in) { separatorInset_ = in; }
    std::shared_ptr<View> backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<View> v) { backgroundView_ = std::move(v); }
    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool a) { allowsSelection_ = a; }
    std::optional<Color> sectionIndexColor() const { return sectionIndexColor_; }
    void setSectionIndexColor(std::optional<Color> c) { sectionIndexColor_ = c; }
    std::optional<Color> sectionIndexBackgroundColor() const { return sectionIndexBackgroundColor_; }
    void setSectionIndexBackgroundColor(std::optional<Color> c) { sectionIndexBackgroundColor_ = c; }

    // --- Data.
    void reloadData();
    long reloadDataCount() const { return reloadCount_; }
    long numberOfSections();
    long numberOfRowsInSection(long section);
    // The index titles as last read (reloadData).
    const std::vector<std::string>& sectionIndexTitles();

    void beginUpdates();
    void endUpdates();
    void insertRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation);
    void deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation);
    // Asks the data source again for those rows' cells and heights.
    void reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation);
    // Every row reloaded so far, in order (observable for tests).
    const std::vector<IndexPath>& reloadedRows() const { return reloadedRows_; }
    // Every row deletion asked for so far with its animation, in order (observable for tests).
    struct AnimatedRow {
        IndexPath path;
        TableViewRowAnimation animation;
        bool operator==(const AnimatedRow&) const = default;
    };
    const std::vector<AnimatedRow>& deletedRows() const { return deletedRows_; }

    // --- Cells.
    // A cell from the reuse queue (prepared for reuse); else, when a class is
    // registered for the identifier, a new one; else nothing.
    std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);
    using CellFactory = std::function<std::shared_ptr<TableViewCell>(const std::string& reuseIdentifier)>;
    void registerClass(CellFactory factory, const std::string& identifier);
    template <class T> void registerClass(const std::string& identifier) {
        registerClass([](const std::string& id) { return std::make_shared<T>(TableViewCellStyle::Default, id); },
                      identifier);
    }
    // The cell shown for the row, or nullptr when the row is not in view.
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(IndexPath path);
    std::vector<std::shared_ptr<TableViewCell>> visibleCells();
    std::vector<IndexPath> indexPathsForVisibleRows();
    std::optional<IndexPath> indexPathForCell(const TableViewCell& cell);
    // The row under a point of the content (the table's bounds coordinates).
    std::optional<IndexPath> indexPathForRowAtPoint(Point p);
    Rect rectForRowAtIndexPath(IndexPath path);
    Rect rectForSection(long section);
    Rect rectForHeaderInSection(long section);
    Rect rectForFooterInSection(long section);
    std::shared_ptr<View> headerViewForSection(long section);
    std::shared_ptr<View> footerViewForSection(long section);

    void scrollToRowAtIndexPath(IndexPath path, TableViewScrollPosition position, bool animated);

    // --- Selection and editing.
    std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }
    void selectRowAtIndexPath(std::optional<IndexPath> path, bool animated, TableViewScrollPosition position);
    void deselectRowAtIndexPath(IndexPath path, bool animated);
    bool isEditing() const { return editing_; }
    void setEditing(bool editing, bool animated);

    // --- The finger: a tap on a row (highlight, will-select, select, did-select),
    // a swipe-to-delete and its confirmation, a tap on the section index. False
    // when the table does not take it.
    bool tapRowAtIndexPath(IndexPath path);
    bool commitDeleteAtIndexPath(IndexPath path);
    bool tapSectionIndex(long index);

    void layoutSubviews() override;

protected:
    void contentOffsetDidChange(Point oldOffset) override;
    void boundsSizeDidChange(Size oldSize) override;

private:
    struct SectionInfo {
        double headerTop = 0, headerHeight = 0, footerHeight = 0;
        std::vector<double> rowTops, rowHeights;
        std::optional<std::string> headerTitle, footerTitle;
        std::shared_ptr<View> headerView, footerView;
        double end() const;
        double footerTop() const;
    };
    struct PendingUpdate {
        std::vector<IndexPath> inserted, deleted;
        std::vector<long> oldCounts;
    };

    void setNeedsReload();
    void ensureLoaded();
    void load();
    void relayoutSections();
    void updateVisibleCells(bool force);
    void enqueue(const std::shared_ptr<TableViewCell>& cell);
    void fail(const std::string& message);
    bool validPath(IndexPath p) const;
    void applyUpdate(PendingUpdate update);
    // The heights and visible cells after a consistent update; false when the
    // rows cannot be matched up, and the table must load again.
    bool applyRowChanges(const PendingUpdate& update, const std::vector<long>& newCounts);
    void placeCell(TableViewCell& cell, IndexPath path);

    TableViewStyle style_;
    std::weak_ptr<TableViewDataSource> dataSource_;
    std::weak_ptr<TableViewDelegate> tableDelegate_;
    double rowHeight_ = kDefaultRowHeight, sectionHeaderHeight_ = -1, sectionFooterHeight_ = -1;
    std::shared_ptr<View> tableHeaderView_, tableFooterView_, backgroundView_;
    TableViewCellSeparatorStyle separatorStyle_ = TableViewCellSeparatorStyle::SingleLine;
    std::optional<Color> separatorColor_, sectionIndexColor_, sectionIndexBackgroundColor_;
    EdgeInsets separatorInset_{0, 15, 0, 0};
    bool allowsSelection_ = true, editing_ = false;

    bool needsReload_ = true, loading_ = false;
    long reloadCount_ = 0;
    std::vector<SectionInfo> sections_;
    std::vector<std::string> indexTitles_;
    std::map<IndexPath, std::shared_ptr<TableViewCell>> visible_;
    std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> reuseQueue_;
    std::map<std::string, CellFactory> registered_;
    std::vector<IndexPath> reloadedRows_;
    std::vector<AnimatedRow> deletedRows_;
    std::optional<IndexPath> selected_;
    long updateDepth_ = 0;
    PendingUpdate pending_;
    bool cellsStale_ = true;
};

}  // namespace ui
