#pragma once
// A demo list of random rows loaded by pull-to-refresh: a pull-down replaces
// the rows with 10 new ones, a pull-up adds 10; the list shows them 2 s later.
//
// The toolkit has no table view yet, so `listView` is a plain view carrying
// the refresh controls, and the controller answers the table's data-source
// questions itself; reloadData() records the rows a table would show then.
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ui/RefreshControl.h"
#include "ui/View.h"
#include "ui/ViewController.h"

namespace dravo {

class MjTextController : public ui::ViewController {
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

    // --- Table data source and delegate.
    long numberOfRowsInSection(long section) const;
    // The text the row's cell shows: "modal" (even rows) or "push" (odd rows), " - ", the entry.
    std::string cellForRowAtIndexPath(long row) const;
    void didSelectRowAtIndexPath(long row) { (void)row; }
    // What the list shows: the rows as of its last reload.
    const std::vector<std::string>& shownRows() const { return shownRows_; }

    const std::vector<std::string>& data() const { return data_; }
    void setData(std::vector<std::string> d) { data_ = std::move(d); }
    std::shared_ptr<ui::View> listView() const { return listView_; }
    void setListView(std::shared_ptr<ui::View> v) { listView_ = std::move(v); }

private:
    void appendRandomRows(int count);
    // Reloads the list after the delay, then does `after` to the controls.
    void reloadLater(void (*after)(MjTextController&));
    void reloadData();

    std::vector<std::string> data_;
    std::shared_ptr<ui::View> listView_;
    std::vector<std::string> shownRows_;
    std::mt19937 random_{std::random_device{}()};
};

}  // namespace dravo
