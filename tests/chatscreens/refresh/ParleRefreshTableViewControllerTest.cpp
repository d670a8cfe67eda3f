/*
 * Exercises ParleRefreshTableViewController through CountingTableScreen, a subclass that counts
 * its header and footer refresh hooks and can give its view a fixed size. It also has a short test
 * of ParleViewController's tap-to-end-editing flag. Each screen is built by loaded(), which forces
 * view loading so the pager, the table and the data source exist before any assertion. Refresh
 * controls are driven both directly and by simulated drags. Finishes are checked only after
 * runUntilIdle, since the finish work is queued to the main queue.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "chat-screens/refresh/ParleRefreshTableViewController.h"
#include "chat-screens/refresh/ParleViewController.h"
#include "support/Harness.h"
#include "support/UiHarness.h"
#include "ui/GestureRecognizer.h"
#include "ui/RefreshControl.h"
#include "ui/TextField.h"

namespace dravo {
namespace {

// A table screen that counts its hooks; its view is as tall as asked.
class CountingTableScreen : public ParleRefreshTableViewController {
public:
    explicit CountingTableScreen(std::optional<ui::Size> viewSize = std::nullopt)
        : ParleRefreshTableViewController(ui::TableViewStyle::Plain), viewSize_(viewSize) {}
    // With no size this override sets no view at all; with a size it installs a view framed at the
    // origin with exactly that size, which the frame test relies on.
    void loadView() override {
        if (viewSize_) setView(std::make_shared<ui::View>(ui::Rect({0, 0}, *viewSize_)));
    }
    void tableViewDidTriggerHeaderRefresh() override { ++headerHooks; }
    void tableViewDidTriggerFooterRefresh() override { ++footerHooks; }
    // Each hook call adds one, and the tests compare exact counts, so a duplicate trigger shows up
    // as 2.
    int headerHooks = 0, footerHooks = 0;

private:
    std::optional<ui::Size> viewSize_;
};

class ParleRefreshTableViewControllerTest : public test::PlatformTest {
protected:
    // Every test in this fixture sees a 320 by 568 screen; the pager's content size follows this,
    // not the view.
    ParleRefreshTableViewControllerTest() { test::setScreenSize(320, 568); }
    static std::shared_ptr<CountingTableScreen> loaded(std::optional<ui::Size> viewSize = std::nullopt) {
        auto screen = std::make_shared<CountingTableScreen>(viewSize);
        // Touching view() runs loadView and the base's setup, so tableView() and backView() are
        // set on return.
        screen->view();
        return screen;
    }
};

TEST_F(ParleRefreshTableViewControllerTest, PagerAndTableFramesFollowTheViewAndTheScreen) {
    struct Case {
        ui::Size view;
        ui::Rect pager;
        ui::Rect table;
    };
    // The content is measured from the screen, the frames from the view.
    for (auto c : {Case{{320, 568}, {0, 64, 320, 504}, {320, 0, 320, 458}},
                   Case{{320, 480}, {0, 64, 320, 416}, {320, 0, 320, 370}}}) {
        // Worked numbers for the 568 view: the pager sits at y 64 with height 568-64=504, and its
        // content is 3x320=960 wide, so three pages; the table sits at x=320, the middle page,
        // with height 504-46=458. For the 480 view the heights are 416 and 370, while the content
        // stays 960 by 504.
        auto screen = loaded(c.view);
        auto pager = screen->backView();
        auto table = screen->tableView();
        ASSERT_TRUE(pager && table);
        EXPECT_EQ(pager->superview(), screen->view());
        EXPECT_EQ(pager->frame(), c.pager) << c.view.height;
        EXPECT_EQ(pager->contentSize(), (ui::Size{960, 504})) << c.view.height;
        EXPECT_TRUE(pager->isPagingEnabled());
        EXPECT_FALSE(pager->bounces());
        EXPECT_FALSE(pager->showsHorizontalScrollIndicator());
        EXPECT_FALSE(pager->showsVerticalScrollIndicator());
        EXPECT_EQ(pager->contentOffset(), (ui::Point{0, 0})) << "opens on the empty page 0";
        EXPECT_EQ(table->superview(), pager) << "the table stands on the pager's middle page";
        EXPECT_EQ(table->frame(), c.table) << c.view.height;
        EXPECT_EQ(table->autoresizingMask(), ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
        EXPECT_EQ(table->tableFooterView(), screen->defaultFooterView());
        EXPECT_EQ(table->dataSource(), screen);
        EXPECT_EQ(pager->delegate(), std::dynamic_pointer_cast<ui::ScrollViewDelegate>(screen));
        EXPECT_EQ(screen->page(), 0);
        // Neither refresh control exists until a show flag is set.
        EXPECT_FALSE(ui::refreshHeader(*table));
        EXPECT_FALSE(ui::refreshFooter(*table));
        EXPECT_EQ(table->numberOfRowsInSection(0), 0);
    }
}

TEST_F(ParleRefreshTableViewControllerTest, HeaderFlagInstallsOneControlThatOutlivesTheFlag) {
    auto screen = loaded();
    auto table = screen->tableView();
    screen->setShowRefreshHeader(true);
    auto header = ui::refreshHeader(*table);
    ASSERT_TRUE(header);
    screen->setShowRefreshHeader(true);
    EXPECT_EQ(ui::refreshHeader(*table), header) << "a second YES installs nothing";
    EXPECT_EQ(test::findViewsOfType<ui::RefreshHeader>(table).size(), 1u);

    // Clearing the flag changes only the reported value; the control already installed stays in
    // the table.
    screen->setShowRefreshHeader(false);
    EXPECT_FALSE(screen->showRefreshHeader());
    EXPECT_EQ(ui::refreshHeader(*table), header) << "NO leaves the control";
    header->pullToRefresh();
    EXPECT_EQ(screen->headerHooks, 1) << "and it keeps working";
    EXPECT_TRUE(header->isRefreshing());
}

TEST_F(ParleRefreshTableViewControllerTest, ARealDragOnTheTableTriggersTheHeaderHook) {
    auto screen = loaded();
    auto table = screen->tableView();
    screen->setShowRefreshHeader(true);
    // scrollTo simulates a real drag: a 30-point pull stays short of the trigger, while 80 points
    // reached in four steps crosses it.
    ASSERT_TRUE(test::scrollTo(table, {0, -30}));
    EXPECT_EQ(screen->headerHooks, 0) << "a short pull";
    ASSERT_TRUE(test::scrollTo(table, {0, -80}, {.steps = 4}));
    EXPECT_EQ(screen->headerHooks, 1);
    EXPECT_TRUE(ui::refreshHeader(*table)->isRefreshing());

    // With both arguments true the finish queues the end of refreshing and one reloadData, and the
    // table's offset returns to 0 once the queue runs.
    screen->tableViewDidFinishTriggerHeader(true, true);
    const long reloads = table->reloadDataCount();
    EXPECT_TRUE(ui::refreshHeader(*table)->isRefreshing()) << "ends later, on the main queue";
    runUntilIdle();
    EXPECT_FALSE(ui::refreshHeader(*table)->isRefreshing());
    EXPECT_EQ(table->reloadDataCount(), reloads + 1);
    EXPECT_EQ(table->contentOffset().y, 0);
}

TEST_F(ParleRefreshTableViewControllerTest, FooterFlagAndItsFinish) {
    auto screen = loaded();
    auto table = screen->tableView();
    screen->setShowRefreshFooter(true);
    auto footer = ui::refreshFooter(*table);
    ASSERT_TRUE(footer);
    // The footer installed by the flag is the Back kind.
    EXPECT_EQ(footer->kind(), ui::RefreshFooter::Kind::Back);
    // Dragging the empty table 60 points down fires the footer hook once and never the header
    // hook.
    ASSERT_TRUE(test::scrollTo(table, {0, 60}));
    EXPECT_EQ(screen->footerHooks, 1);
    EXPECT_EQ(screen->headerHooks, 0);

    struct Case {
        bool isHeader, reload;
        bool footerEnds;
        long reloads;
    };
    // Cases trace the finish: with isHeader true the footer keeps refreshing and nothing reloads;
    // with isHeader false it ends, and the table reloads once only when reload is true. The footer
    // is restarted before each case and ended after it, so the cases stay independent.
    for (auto c : {Case{true, false, false, 0}, Case{false, false, true, 0}, Case{false, true, true, 1}}) {
        footer->beginRefreshing();
        const long before = table->reloadDataCount();
        screen->tableViewDidFinishTriggerHeader(c.isHeader, c.reload);
        runUntilIdle();
        EXPECT_EQ(!footer->isRefreshing(), c.footerEnds) << c.isHeader << c.reload;
        EXPECT_EQ(table->reloadDataCount() - before, c.reloads) << c.isHeader << c.reload;
        footer->endRefreshing();
    }
}

TEST_F(ParleRefreshTableViewControllerTest, AutoTriggerRunsTheHookOnlyWhenAHeaderWasAskedFor) {
    auto screen = loaded();
    // Without the header flag auto-trigger does nothing; with it, the hook runs at once but the
    // control never enters its refreshing state.
    screen->autoTriggerHeaderRefresh();
    EXPECT_EQ(screen->headerHooks, 0);
    screen->setShowRefreshHeader(true);
    screen->autoTriggerHeaderRefresh();
    EXPECT_EQ(screen->headerHooks, 1);
    EXPECT_FALSE(ui::refreshHeader(*screen->tableView())->isRefreshing()) << "the control is not animated";
}

TEST_F(ParleRefreshTableViewControllerTest, AFinishQueuedForAScreenThatWentDoesNothing) {
    auto screen = loaded();
    screen->setShowRefreshHeader(true);
    auto table = screen->tableView();
    auto header = ui::refreshHeader(*table);
    header->beginRefreshing();
    // The weak pointer shows that the finish queued by the next call holds no strong reference;
    // with the screen gone, draining the queue neither reloads the table nor ends the header.
    std::weak_ptr<CountingTableScreen> weak = screen;
    screen->tableViewDidFinishTriggerHeader(true, true);
    screen.reset();
    EXPECT_TRUE(weak.expired()) << "the queued block does not keep the screen";
    const long reloads = table->reloadDataCount();
    runUntilIdle();
    EXPECT_EQ(table->reloadDataCount(), reloads);
    EXPECT_TRUE(header->isRefreshing());
}

TEST_F(ParleRefreshTableViewControllerTest, RowStorageAndTableDefaults) {
    auto screen = loaded();
    EXPECT_TRUE(screen->dataArray().empty());
    EXPECT_TRUE(screen->dataDictionary().empty());
    // dataArray() returns a mutable reference, so a push is seen at once, and setDataArray
    // replaces the whole contents.
    screen->dataArray().push_back(fnd::Value("row"));
    EXPECT_EQ(screen->dataArray().size(), 1u);
    screen->setDataArray({});
    EXPECT_TRUE(screen->dataArray().empty());
    // Repeated calls return the same view, which is why the table's footer can be compared with it
    // by pointer.
    EXPECT_EQ(screen->defaultFooterView(), screen->defaultFooterView());
    auto table = screen->tableView();
    // The base reports a single section and 50-point rows.
    EXPECT_EQ(screen->numberOfSectionsInTableView(*table), 1);
    EXPECT_EQ(screen->heightForRowAtIndexPath(*table, ui::IndexPath::indexPathForRow(0, 0)), 50);
    EXPECT_EQ(screen->cellForRowAtIndexPath(*table, ui::IndexPath::indexPathForRow(0, 0)), nullptr)
        << "no cell is registered for the base's identifier";
    screen->setShowTableBlankView(true);
    EXPECT_TRUE(screen->showTableBlankView());
}

// --- The small base screen.

class ParleViewControllerTest : public test::PlatformTest {};

TEST_F(ParleViewControllerTest, ATapEndsEditingWhileTheFlagHolds) {
    auto screen = std::make_shared<ParleViewController>();
    auto field = std::make_shared<ui::TextField>(ui::Rect(10, 10, 200, 30));
    screen->view()->addSubview(field);
    // The window puts the screen's view on screen so the field can become first responder.
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 568));
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
    auto recognizer = screen->tapRecognizer();
    ASSERT_TRUE(recognizer);
    // The flag starts on, and the load puts exactly one tap recognizer on the view.
    EXPECT_TRUE(screen->endEditingWhenTap());
    EXPECT_EQ(screen->view()->gestureRecognizers().size(), 1u) << "added once by the load";

    ASSERT_TRUE(field->becomeFirstResponder());
    ASSERT_TRUE(test::fireTap(recognizer));
    EXPECT_FALSE(field->isFirstResponder());

    struct Step {
        bool flag;
        std::size_t recognizers;
        bool tapEnds;
    };
    // Each value is set twice: clearing removes the recognizer and taps stop ending editing, while
    // setting again restores exactly one recognizer, so repeated sets never stack. fireTap's
    // result is not asserted here, because in the off steps the recognizer is not on the view.
    for (auto s : {Step{false, 0, false}, Step{false, 0, false}, Step{true, 1, true}, Step{true, 1, true}}) {
        screen->setEndEditingWhenTap(s.flag);
        EXPECT_EQ(screen->view()->gestureRecognizers().size(), s.recognizers) << s.flag;
        ASSERT_TRUE(field->becomeFirstResponder());
        test::fireTap(recognizer);
        EXPECT_EQ(!field->isFirstResponder(), s.tapEnds) << s.flag;
        field->resignFirstResponder();
    }
}

}  // namespace
}  // namespace dravo
