#pragma once
// A demo list of random rows loaded by pull-to-refresh: a pull-down replaces
// the rows with 10 new ones, a pull-up adds 10; the table shows them 2 s later.
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ui/RefreshControl.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"

namespace dravo {

class MjTextController : public ui::ViewController, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    UI_CLASS("MjTextController", ui::ViewController)

    static constexpr const char* kCellReuseIdentifier = "cell";
    static constexpr double kLoadDelay = 2;

    void viewDidLoad() override;

    // The same pair of controls in their plain kinds.
    void example03();
    void loadNewData();   // 10 new rows in place of the old; ends the header
    void loadMoreData();  // 10 more rows; ends the footer
    void loadLastData();  // 5 more rows; the footer then has no more data
    void loadOnceData();  // 5 more rows; the footer is then hidden

    // --- Table data source and delegate. A cell shows "modal" (even rows) or
    // "push" (odd rows), " - ", then the row's entry. Selecting does nothing.
    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView&, ui::IndexPath) override {}

    const std::vector<std::string>& data() const { return data_; }
    void setData(std::vector<std::string> d) { data_ = std::move(d); }
    std::shared_ptr<ui::TableView> listView() const { return listView_; }
    void setListView(std::shared_ptr<ui::TableView> v) { listView_ = std::move(v); }

private:
    void appendRandomRows(int count);
    // Reloads the list after the delay, then does `after` to the controls.
    void reloadLater(void (*after)(MjTextController&));

    std::vector<std::string> data_;
    std::shared_ptr<ui::TableView> listView_;
    std::mt19937 random_{std::random_device{}()};
};

}  // namespace dravo
