/*
 * Builds the base table screen on load: a paging scroll view below the header area, with the
 * controller's table on its middle page and the controller wired as delegate and data source. The
 * refresh setters install pull controls whose closures call the overridable trigger hooks.
 * tableViewDidFinishTriggerHeader later ends those controls on the main queue.
 */
#include "chat-screens/refresh/ParleRefreshTableViewController.h"

#include "foundation/Dispatch.h"
#include "ui/BarItem.h"
#include "ui/RefreshControl.h"
#include "ui/Screen.h"

namespace dravo {

ParleRefreshTableViewController::ParleRefreshTableViewController(ui::TableViewStyle style) : style_(style) {}

void ParleRefreshTableViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    auto self = sharedSelf<ParleRefreshTableViewController>();
    const auto view = this->view();
    // On a 375 x 667 screen and view, the pager is 603 tall, and the table starts at x 375 and is
    // 603 - 46 = 557 tall.
    const ui::Rect screen = ui::Screen::mainScreen().bounds();
    const double w = screen.width();
    const ui::Size size = view->bounds().size;

    // The pager is measured from the view, its pages from the screen: on a view
    // shorter than the screen the content is taller than the pager.
    backView_ = std::make_shared<ui::ScrollView>(
        ui::Rect(0, kHeaderAreaHeight, size.width, size.height - kHeaderAreaHeight));
    // The controller is passed as weak pointers, so the pager and the table cannot keep it alive.
    backView_->setDelegate(std::weak_ptr<ui::ScrollViewDelegate>(self));
    backView_->setBounces(false);
    backView_->setShowsHorizontalScrollIndicator(false);
    backView_->setShowsVerticalScrollIndicator(false);
    // The content is three widths wide, so the pager can page to page 0 and page 2 on either side
    // of the table.
    backView_->setContentSize({kPageCount * w, screen.height() - kHeaderAreaHeight});
    backView_->setPagingEnabled(true);
    view->addSubview(backView_);

    // The table sits inside the pager, so its y of 0 lies just below the header area.
    tableView_ = std::make_shared<ui::TableView>(
        ui::Rect(kTablePage * w, 0, size.width, size.height - kHeaderAreaHeight - kInputBarRoom), style_);
    tableView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    tableView_->setDelegate(std::weak_ptr<ui::TableViewDelegate>(self));
    tableView_->setDataSource(std::weak_ptr<ui::TableViewDataSource>(self));
    // This goes through the getter, so a footer view set before load is used instead of a new
    // empty view.
    tableView_->setTableFooterView(defaultFooterView());
    backView_->addSubview(tableView_);

    // Stored directly: no refresh control exists after loading.
    page_ = 0;
    // Flags set before load are reset here, so a setShowRefreshHeader(true) made before load must
    // be repeated afterwards to install the control.
    showRefreshHeader_ = false;
    showRefreshFooter_ = false;
    showTableBlankView_ = false;
}

std::shared_ptr<ui::View> ParleRefreshTableViewController::defaultFooterView() {
    if (!defaultFooterView_) defaultFooterView_ = std::make_shared<ui::View>();
    return defaultFooterView_;
}

void ParleRefreshTableViewController::setShowRefreshHeader(bool show) {
    // Repeating the current value does nothing, so a second YES never installs a second control.
    if (showRefreshHeader_ == show) return;
    showRefreshHeader_ = show;
    // Before load there is no table: the flag is kept, but no control is made.
    if (!show || !tableView_) return;
    std::weak_ptr<ParleRefreshTableViewController> weak = sharedSelf<ParleRefreshTableViewController>();
    // The closure holds the controller weakly and does nothing once it is gone; otherwise it runs
    // the hook, then starts the header's refreshing state.
    ui::setRefreshHeader(tableView_, ui::RefreshHeader::normalHeader([weak] {
                             auto self = weak.lock();
                             if (!self) return;
                             self->tableViewDidTriggerHeaderRefresh();
                             if (auto header = ui::refreshHeader(*self->tableView_)) header->beginRefreshing();
                         }));
}

void ParleRefreshTableViewController::setShowRefreshFooter(bool show) {
    if (showRefreshFooter_ == show) return;
    showRefreshFooter_ = show;
    if (!show || !tableView_) return;
    std::weak_ptr<ParleRefreshTableViewController> weak = sharedSelf<ParleRefreshTableViewController>();
    // This has the same shape as the header setter, with the footer hook and a pull-up footer.
    ui::setRefreshFooter(tableView_, ui::RefreshFooter::backNormalFooter([weak] {
                             auto self = weak.lock();
                             if (!self) return;
                             self->tableViewDidTriggerFooterRefresh();
                             if (auto footer = ui::refreshFooter(*self->tableView_)) footer->beginRefreshing();
                         }));
}

void ParleRefreshTableViewController::autoTriggerHeaderRefresh() {
    // This checks the flag alone, so it runs the hook even when no control could be installed.
    if (showRefreshHeader_) tableViewDidTriggerHeaderRefresh();
}

void ParleRefreshTableViewController::tableViewDidFinishTriggerHeader(bool isHeader, bool reload) {
    std::weak_ptr<ParleRefreshTableViewController> weak = sharedSelf<ParleRefreshTableViewController>();
    // Only a weak reference and the two flags cross to the main queue; a controller freed before
    // the block runs, or one with no table, is skipped.
    fnd::dispatch::mainQueue().async([weak, isHeader, reload] {
        auto self = weak.lock();
        if (!self || !self->tableView_) return;
        if (reload) self->tableView_->reloadData();
        // isHeader false ends the footer. A missing control only skips the end call; the reload
        // has already happened.
        if (isHeader) {
            if (auto header = ui::refreshHeader(*self->tableView_)) header->endRefreshing();
        } else if (auto footer = ui::refreshFooter(*self->tableView_)) {
            footer->endRefreshing();
        }
    });
}

std::shared_ptr<ui::TableViewCell> ParleRefreshTableViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                         ui::IndexPath) {
    // Nothing is registered under this identifier: subclasses that show rows make their own cells.
    return tableView.dequeueReusableCellWithIdentifier("UITableViewCell");
}

}  // namespace dravo
