#pragma once
// The base of the chat kit's table screens (the conversation screen, the
// conversation and contact lists): a horizontally paged scroll view, backView,
// below a 64 pt header area, three main-screen widths wide, with the
// controller's own table on the middle page; optional pull-down and pull-up
// controls whose triggers call overridable hooks; lazily made row storage.
//
// The controller is the delegate of the pager and of every table on it, so a
// subclass tells their scroll callbacks apart by the scroll view it is given.
#include <memory>
#include <vector>

#include "foundation/Value.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"

namespace ui {
class BarButtonItem;
class ScrollView;
}  // namespace ui

namespace dravo {

class ParleRefreshTableViewController : public ui::ViewController,
                                        public ui::TableViewDataSource,
                                        public ui::TableViewDelegate {
public:
    UI_CLASS("ParleRefreshTableViewController", ui::ViewController)

    // The x origin of each page in backView, in main-screen widths: page 0 and
    // page 2 are filled by subclasses, the table stands on page 1.
    static constexpr long kTablePage = 1;
    static constexpr long kPageCount = 3;
    // The header area above the pager, and the room the table leaves below it
    // for the conversation screen's input bar.
    static constexpr double kHeaderAreaHeight = 64;
    static constexpr double kInputBarRoom = 46;

    // initWithStyle:
    explicit ParleRefreshTableViewController(ui::TableViewStyle style);

    void viewDidLoad() override;

    ui::TableViewStyle style() const { return style_; }
    const std::vector<std::shared_ptr<ui::BarButtonItem>>& rightItems() const { return rightItems_; }
    void setRightItems(std::vector<std::shared_ptr<ui::BarButtonItem>> items) { rightItems_ = std::move(items); }
    // The table's footer: an empty view, so no separators show below the last row.
    std::shared_ptr<ui::View> defaultFooterView();
    void setDefaultFooterView(std::shared_ptr<ui::View> view) { defaultFooterView_ = std::move(view); }
    std::shared_ptr<ui::TableView> tableView() const { return tableView_; }
    void setTableView(std::shared_ptr<ui::TableView> table) { tableView_ = std::move(table); }
    std::shared_ptr<ui::ScrollView> backView() const { return backView_; }
    void setBackView(std::shared_ptr<ui::ScrollView> pager) { backView_ = std::move(pager); }
    // The rows of tableView; subclasses decide what a row holds.
    fnd::Array& dataArray() { return dataArray_; }
    const fnd::Array& dataArray() const { return dataArray_; }
    void setDataArray(fnd::Array rows) { dataArray_ = std::move(rows); }
    // Keyed storage for subclasses.
    fnd::Dictionary& dataDictionary() { return dataDictionary_; }
    void setDataDictionary(fnd::Dictionary d) { dataDictionary_ = std::move(d); }
    int page() const { return page_; }
    void setPage(int page) { page_ = page; }

    bool showRefreshHeader() const { return showRefreshHeader_; }
    bool showRefreshFooter() const { return showRefreshFooter_; }
    bool showTableBlankView() const { return showTableBlankView_; }
    // YES puts a pull-down (pull-up) control on the table once; NO only clears
    // the flag: an installed control stays and keeps working.
    void setShowRefreshHeader(bool show);
    void setShowRefreshFooter(bool show);
    void setShowTableBlankView(bool show) { showTableBlankView_ = show; }

    // Runs the header hook directly, without the control's animation, when a header was asked for.
    void autoTriggerHeaderRefresh();
    virtual void tableViewDidTriggerHeaderRefresh() {}
    virtual void tableViewDidTriggerFooterRefresh() {}
    // Ends the header's (else the footer's) refresh, reloading the table first
    // when asked, later on the main queue: callable from any thread.
    void tableViewDidFinishTriggerHeader(bool isHeader, bool reload);

    // --- Table defaults: one empty section of 50 pt rows.
    long numberOfSectionsInTableView(ui::TableView&) override { return 1; }
    long numberOfRowsInSection(ui::TableView&, long) override { return 0; }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView&, ui::IndexPath) override { return 50; }

private:
    ui::TableViewStyle style_;
    std::vector<std::shared_ptr<ui::BarButtonItem>> rightItems_;
    std::shared_ptr<ui::View> defaultFooterView_;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::ScrollView> backView_;
    fnd::Array dataArray_;
    fnd::Dictionary dataDictionary_;
    int page_ = 0;
    bool showRefreshHeader_ = false;
    bool showRefreshFooter_ = false;
    bool showTableBlankView_ = false;
};

}  // namespace dravo
