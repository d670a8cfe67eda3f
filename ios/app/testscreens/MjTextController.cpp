/*
 * Demonstrates pull-to-refresh on a table of random text rows. viewDidLoad builds the table,
 * attaches a header that reloads and a footer that loads more, and starts the header refreshing.
 * Each load method changes data_, which is the only source for row count and cell text. It then
 * calls reloadLater, which after kLoadDelay reloads the table and ends or hides the matching
 * refresh control.
 */
#include "app/testscreens/MjTextController.h"

#include "foundation/Dispatch.h"
#include "ui/Application.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"

namespace dravo {

void MjTextController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::whiteColor());
    if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
    ui::Application::sharedApplication().setStatusBarHidden(false, ui::StatusBarAnimation::None);
    // Empties the rows so the first refresh starts from nothing.
    data_.clear();

    auto self = sharedSelf<MjTextController>();
    listView_ = std::make_shared<ui::TableView>(ui::Screen::mainScreen().bounds());
    listView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    listView_->registerClass<ui::TableViewCell>(kCellReuseIdentifier);
    // This controller serves rows from data_ as the table's delegate and data source.
    listView_->setDelegate(self);
    listView_->setDataSource(self);
    view()->addSubview(listView_);

    auto header = ui::RefreshHeader::gifHeader();
    header->setRefreshingTarget(self, &MjTextController::loadNewData);
    header->setAutomaticallyChangeAlpha(true);
    ui::setRefreshHeader(listView_, header);
    auto footer = ui::RefreshFooter::autoGifFooter();
    footer->setRefreshingTarget(self, &MjTextController::loadMoreData);
    ui::setRefreshFooter(listView_, footer);

    // Starting the header's refresh runs its target, loadNewData, so the list fills without a
    // pull.
    header->beginRefreshing();
}

void MjTextController::example03() {
    // Returns early before viewDidLoad has created the table. Otherwise it swaps the gif header
    // and footer for the normal styles with the same targets.
    if (!listView_) return;
    auto self = sharedSelf<MjTextController>();
    auto header = ui::RefreshHeader::normalHeader();
    header->setRefreshingTarget(self, &MjTextController::loadNewData);
    header->setAutomaticallyChangeAlpha(true);
    ui::setRefreshHeader(listView_, header);
    auto footer = ui::RefreshFooter::autoNormalFooter();
    footer->setRefreshingTarget(self, &MjTextController::loadMoreData);
    ui::setRefreshFooter(listView_, footer);
}

void MjTextController::loadNewData() {
    // Replaces every row, so a refresh always leaves 10. Each loadMoreData adds 10 more: two of
    // them after a refresh give 30.
    data_.clear();
    appendRandomRows(10);
    reloadLater([](MjTextController& c) {
        if (auto header = ui::refreshHeader(*c.listView_)) header->endRefreshing();
    });
}

void MjTextController::loadMoreData() {
    appendRandomRows(10);
    reloadLater([](MjTextController& c) {
        if (auto footer = ui::refreshFooter(*c.listView_)) footer->endRefreshing();
    });
}

void MjTextController::loadLastData() {
    appendRandomRows(5);
    reloadLater([](MjTextController& c) {
        // After the reload the footer shows its no-more-data state. loadOnceData instead hides the
        // footer.
        if (auto footer = ui::refreshFooter(*c.listView_)) footer->endRefreshingWithNoMoreData();
    });
}

void MjTextController::loadOnceData() {
    appendRandomRows(5);
    reloadLater([](MjTextController& c) {
        if (auto footer = ui::refreshFooter(*c.listView_)) footer->setHidden(true);
    });
}

long MjTextController::numberOfRowsInSection(ui::TableView&, long) { return static_cast<long>(data_.size()); }

std::shared_ptr<ui::TableViewCell> MjTextController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                           ui::IndexPath indexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifier(kCellReuseIdentifier);
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kCellReuseIdentifier);
    // A row outside data_ gets empty text rather than an out-of-range read.
    std::string entry = indexPath.row >= 0 && indexPath.row < static_cast<long>(data_.size())
                            ? data_[static_cast<std::size_t>(indexPath.row)]
                            : std::string();
    // Odd rows are prefixed "push" and even rows "modal". Example: row 0 reads "modal - " followed
    // by its entry.
    cell->textLabel()->setText(std::string(indexPath.row % 2 ? "push" : "modal") + " - " + entry);
    return cell;
}

void MjTextController::appendRandomRows(int count) {
    // Each row appends one number from 0 to 999999, drawn from the member engine random_.
    std::uniform_int_distribution<int> number(0, 999999);
    for (int i = 0; i < count; ++i) data_.push_back("随机数据---" + std::to_string(number(random_)));
}

void MjTextController::reloadLater(void (*after)(MjTextController&)) {
    // The pending load keeps the screen alive until it has run.
    auto self = sharedSelf<MjTextController>();
    // Without a shared pointer to this controller nothing is scheduled, so the table is not
    // reloaded and the refresh control is not ended.
    if (!self) return;
    fnd::dispatch::mainQueue().after(kLoadDelay, [self, after] {
        if (!self->listView_) return;
        self->listView_->reloadData();
        // Runs after reloadData, so the refresh control ends with the new rows already shown.
        after(*self);
    });
}

}  // namespace dravo
