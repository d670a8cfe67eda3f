/*
 * Tests the pull-to-refresh list screen against the harness's virtual clock. Opening the view
 * starts a header refresh that fills data() at once with ten random entries. The table only
 * reloads, and the control only stops refreshing, two seconds later. A pull-down replaces the data
 * with ten new entries, a pull-up appends ten, and a pull on a control that is still refreshing
 * loads nothing. advance() moves the clock, so the order of pulls and advances decides every
 * expected count.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/testscreens/MjTextController.h"
#include "support/Harness.h"
#include "ui/RefreshControl.h"
#include "ui/Screen.h"

namespace dravo {
namespace {

class MjTextControllerTest : public test::PlatformTest {
protected:
    // view() is called for its side effect: loading the view builds the table and its controls and
    // starts the opening refresh, which the tests then drive with advance().
    std::shared_ptr<MjTextController> openScreen() {
        auto screen = std::make_shared<MjTextController>();
        screen->view();
        return screen;
    }
    // Both helpers look up whatever control is currently attached to the table, so a test sees the
    // replacement after example03.
    static std::shared_ptr<ui::RefreshHeader> header(MjTextController& s) { return ui::refreshHeader(*s.listView()); }
    static std::shared_ptr<ui::RefreshFooter> footer(MjTextController& s) { return ui::refreshFooter(*s.listView()); }
    // The rows the table shows.
    static std::size_t shown(MjTextController& s) {
        // This is the table's own count, which keeps its earlier value until the delayed reload,
        // while data() changes at once.
        return static_cast<std::size_t>(s.listView()->numberOfRowsInSection(0));
    }
};

TEST_F(MjTextControllerTest, OpensByLoadingTenRowsShownTwoSecondsLater) {
    ui::Screen::mainScreen().setBoundsSize({320, 568});
    auto screen = openScreen();
    ASSERT_TRUE(screen->listView());
    EXPECT_EQ(screen->listView()->frame(), ui::Rect(0, 0, 320, 568));
    ASSERT_TRUE(header(*screen));
    ASSERT_TRUE(footer(*screen));
    EXPECT_EQ(header(*screen)->style(), ui::RefreshControl::Style::AnimatedImages);
    EXPECT_TRUE(header(*screen)->automaticallyChangeAlpha());
    EXPECT_EQ(footer(*screen)->kind(), ui::RefreshFooter::Kind::Auto);

    EXPECT_EQ(screen->listView()->separatorStyle(), ui::TableViewCellSeparatorStyle::None);
    EXPECT_EQ(screen->listView()->dataSource(), screen);

    EXPECT_TRUE(header(*screen)->isRefreshing());
    EXPECT_EQ(screen->data().size(), 10u);

    // 1.9 s is just short of the two-second delay, so there is no reload yet and the header still
    // refreshes; the next 0.1 s crosses it and triggers exactly one reload.
    advance(1.9);
    EXPECT_EQ(screen->listView()->reloadDataCount(), 0);
    EXPECT_TRUE(header(*screen)->isRefreshing());
    advance(0.1);
    EXPECT_EQ(screen->listView()->reloadDataCount(), 1);
    EXPECT_EQ(shown(*screen), 10u);
    EXPECT_FALSE(header(*screen)->isRefreshing());

    // "随机数据---" and a number from 0 to 999999.
    auto isEntry = [](const std::string& e) {
        const std::string prefix = "随机数据---";
        // rfind from position 0 can only match at the start, so this is a prefix test.
        if (e.rfind(prefix, 0) != 0) return false;
        std::string number = e.substr(prefix.size());
        // At most six digits fits the range 0 to 999999; an empty or non-digit tail is rejected.
        return !number.empty() && number.size() <= 6 &&
               number.find_first_not_of("0123456789") == std::string::npos;
    };
    for (long row = 0; row < 10; ++row) {
        const std::string& e = screen->data()[static_cast<std::size_t>(row)];
        EXPECT_TRUE(isEntry(e)) << e;
        auto cell = screen->listView()->cellForRowAtIndexPath(ui::IndexPath::indexPathForRow(row, 0));
        ASSERT_TRUE(cell) << row;
        EXPECT_EQ(cell->reuseIdentifier(), "cell");
        // Odd rows read "push - " and even rows "modal - ", followed by the entry; row 1, for
        // example, is "push - " plus data()[1].
        EXPECT_EQ(cell->textLabel()->text(), (row % 2 ? "push - " : "modal - ") + e);
    }
}

TEST_F(MjTextControllerTest, RowCountsAfterPullDownsAndPullUps) {
    auto screen = openScreen();
    advance(2);  // the opening load is shown
    enum Gesture { Down, Up };
    struct Step {
        Gesture gesture;
        std::size_t rows;
    };
    // Traced from the opening 10 rows: up gives 20, up 30, down resets to 10, down stays at 10, up
    // gives 20, down gives 10.
    const std::vector<Step> steps = {{Up, 20}, {Up, 30}, {Down, 10}, {Down, 10}, {Up, 20}, {Down, 10}};
    std::size_t i = 0;
    for (const auto& step : steps) {
        std::vector<std::string> before = screen->data();
        if (step.gesture == Down) header(*screen)->pullToRefresh();
        else footer(*screen)->pull(10);
        EXPECT_EQ(screen->data().size(), step.rows) << "step " << i;
        EXPECT_EQ(shown(*screen), before.size()) << "the table waits for its reload, step " << i;
        if (step.gesture == Up) {
            // A pull-up appends, so the old entries stay as the prefix of the new data.
            EXPECT_TRUE(std::equal(before.begin(), before.end(), screen->data().begin())) << "kept, step " << i;
        }
        // Waiting out the two seconds ends this step's load, so no control is still refreshing
        // when the next pull comes.
        advance(2);
        EXPECT_EQ(shown(*screen), step.rows) << "step " << i;
        EXPECT_FALSE(header(*screen)->isRefreshing());
        EXPECT_FALSE(footer(*screen)->isRefreshing());
        ++i;
    }
}

TEST_F(MjTextControllerTest, APullDuringALoadLoadsNothingMore) {
    auto screen = openScreen();
    advance(2);  // the opening load is shown
    // The first pull-up appends ten (20 entries) and leaves the footer refreshing, so the second
    // pull is ignored.
    footer(*screen)->pull(10);
    footer(*screen)->pull(10);
    header(*screen)->pullToRefresh();  // the header is idle: this one loads
    // The header load replaces all 20 entries with 10 fresh ones.
    EXPECT_EQ(screen->data().size(), 10u);
    footer(*screen)->pull(10);  // still refreshing from the first pull
    EXPECT_EQ(screen->data().size(), 10u);
    // Both pending loads finish within the two seconds, and the table ends on the header's 10
    // rows.
    advance(2);
    EXPECT_EQ(shown(*screen), 10u);
}

TEST_F(MjTextControllerTest, LastAndOnceLoadsEndTheFooterTheirWay) {
    auto screen = openScreen();
    advance(2);  // the opening load is shown
    // loadLastData appends five (10 to 15), but the footer stays idle until that load ends and
    // only then switches to no-more-data.
    screen->loadLastData();
    EXPECT_EQ(footer(*screen)->state(), ui::RefreshState::Idle);
    advance(2);
    EXPECT_EQ(shown(*screen), 15u);
    EXPECT_EQ(footer(*screen)->state(), ui::RefreshState::NoMoreData);
    footer(*screen)->pull(10);
    EXPECT_EQ(screen->data().size(), 15u) << "no more data: a pull-up loads nothing";

    // The footer leaves no-more-data first; loadOnceData then appends five more (15 to 20) and
    // hides the footer when its load ends.
    footer(*screen)->resetNoMoreData();
    screen->loadOnceData();
    advance(2);
    EXPECT_EQ(shown(*screen), 20u);
    EXPECT_TRUE(footer(*screen)->isHidden());
    footer(*screen)->pull(10);
    EXPECT_EQ(screen->data().size(), 20u) << "a hidden footer loads nothing";
}

TEST_F(MjTextControllerTest, PlainControlsLoadTheSameWay) {
    auto screen = openScreen();
    advance(2);  // the opening load is shown
    auto oldHeader = header(*screen);
    // example03 installs new plain-style header and footer controls on the same table; the footer
    // stays the automatic kind.
    screen->example03();
    EXPECT_NE(header(*screen), oldHeader);
    EXPECT_EQ(header(*screen)->style(), ui::RefreshControl::Style::Plain);
    EXPECT_TRUE(header(*screen)->automaticallyChangeAlpha());
    EXPECT_EQ(footer(*screen)->style(), ui::RefreshControl::Style::Plain);
    EXPECT_EQ(footer(*screen)->kind(), ui::RefreshFooter::Kind::Auto);

    // The plain controls give the same counts: a pull-up takes 10 to 20, and a pull-down brings it
    // back to 10.
    footer(*screen)->pull(10);
    advance(2);
    EXPECT_EQ(shown(*screen), 20u);
    header(*screen)->pullToRefresh();
    advance(2);
    EXPECT_EQ(shown(*screen), 10u);
    EXPECT_FALSE(header(*screen)->isRefreshing());
}

TEST_F(MjTextControllerTest, APendingLoadFinishesAfterTheScreenIsDropped) {
    auto screen = openScreen();
    // The weak pointer watches the screen without keeping it alive.
    std::weak_ptr<MjTextController> weak = screen;
    auto head = header(*screen);
    screen.reset();
    // With the last strong reference gone, the pending load still holds the screen. It is released
    // only when that load fires two seconds later, which also ends the header's refresh.
    EXPECT_FALSE(weak.expired());
    advance(2);
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(head->isRefreshing());
}

}  // namespace
}  // namespace dravo
