/*
 * Tests the scroll view's delegate callbacks, dragging, bouncing and paging, and the table view's
 * use of its data source and delegate. `ScrollLog` records each scroll callback together with the
 * offset at that moment, so a test can check both the order of events and what the delegate saw.
 * `Rows` acts as both data source and delegate for tables: its `sections` are the model, and its
 * vectors record which rows the table asked for, measured, selected or deleted. Tests change
 * `sections` first and then tell the table, because the table checks its updates against the
 * counts it reads back. `ExpectPlatformFailures` collects the platform's failure messages from the
 * point it is created, and `advance` moves the harness clock forward for animations.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/Harness.h"
#include "support/UiHarness.h"
#include "ui/ScrollView.h"
#include "ui/TableView.h"
#include "ui/Window.h"

namespace {

using ui::IndexPath;
using ui::Point;

class ScrollTableTest : public dravo::test::PlatformTest {};

// Records every scroll callback with the offset the view had at that moment.
struct ScrollLog : ui::ScrollViewDelegate {
    // `events` and `offsets` grow together, one entry per callback, so the same index pairs an
    // event with its offset.
    std::vector<std::string> events;
    std::vector<Point> offsets;
    void note(ui::ScrollView& sv, const std::string& what) {
        events.push_back(what);
        offsets.push_back(sv.contentOffset());
    }
    void scrollViewDidScroll(ui::ScrollView& sv) override { note(sv, "scroll"); }
    void scrollViewWillBeginDragging(ui::ScrollView& sv) override { note(sv, "begin"); }
    void scrollViewDidEndDragging(ui::ScrollView& sv, bool decelerate) override {
        note(sv, decelerate ? "end(decelerate)" : "end");
    }
    void scrollViewWillBeginDecelerating(ui::ScrollView& sv) override { note(sv, "decelerate"); }
    void scrollViewDidEndDecelerating(ui::ScrollView& sv) override { note(sv, "stopped"); }
    void scrollViewDidEndScrollingAnimation(ui::ScrollView& sv) override { note(sv, "animation done"); }
};

std::shared_ptr<ui::ScrollView> pager(const std::shared_ptr<ScrollLog>& log) {
    // A 320-wide view over 960 of content gives three pages, at x = 0, 320 and 640; 640 is the
    // largest in-range offset.
    auto sv = std::make_shared<ui::ScrollView>(ui::Rect(0, 0, 320, 200));
    sv->setContentSize({960, 200});
    sv->setDelegate(log);
    return sv;
}

TEST_F(ScrollTableTest, SettingTheOffsetFromCodeTellsTheDelegateBeforeReturning) {
    auto log = std::make_shared<ScrollLog>();
    auto sv = pager(log);
    sv->setContentOffset({640, 0});
    // The callback must already have arrived by the time `setContentOffset` returns.
    ASSERT_EQ(log->events, std::vector<std::string>{"scroll"});
    EXPECT_EQ(log->offsets[0], (Point{640, 0})) << "the delegate must see the new offset";
    EXPECT_EQ(sv->bounds().origin, (Point{640, 0}));

    // Setting the current offset again sends no callback.
    sv->setContentOffset({640, 0});  // unchanged: nothing to tell
    EXPECT_EQ(log->events.size(), 1u);
    // Code may put the content anywhere, even past its end.
    sv->setContentOffset({5000, -30});
    EXPECT_EQ(sv->contentOffset(), (Point{5000, -30}));
    EXPECT_EQ(log->events.size(), 2u);
}

TEST_F(ScrollTableTest, AnimatedOffsetAppliesAtOnceAndReportsTheEndOfTheLatestAnimation) {
    auto log = std::make_shared<ScrollLog>();
    auto sv = pager(log);
    sv->setContentOffset({320, 0}, true);
    EXPECT_EQ(sv->contentOffset(), (Point{320, 0}));
    // Time moves only through `advance`, so animations end exactly when the test says.
    advance(0.1);
    sv->setContentOffset({640, 0}, true);
    advance(0.25);
    // Each animated set moves the offset at once and sends one "scroll". The first animation's end
    // is never reported because the second replaced it.
    EXPECT_EQ(log->events, (std::vector<std::string>{"scroll", "scroll"})) << "the first animation was superseded";
    advance(0.1);
    // The second animation therefore ends between 0.25 and 0.35 seconds after it started.
    EXPECT_EQ(log->events.back(), "animation done");
    EXPECT_EQ(std::count(log->events.begin(), log->events.end(), "animation done"), 1);

    // An offset set without animation, or the finger, stops the animation: no end to report.
    sv->setContentOffset({320, 0}, true);
    sv->setContentOffset({0, 0});
    sv->setContentOffset({320, 0}, true);
    dravo::test::scrollBy(sv, 10, 0);
    advance(1);
    EXPECT_EQ(std::count(log->events.begin(), log->events.end(), "animation done"), 1);
}

TEST_F(ScrollTableTest, TheFingerIsHeldToTheContentUnlessTheViewBouncesAndSettlesOnPages) {
    struct Case {
        const char* what;
        bool bounces, paging, decelerate;
        double dragTo;
        double whileDragging, settled;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"no bounce: clamped at the end", false, false, false, 800, 640, 640, {"begin", "scroll", "end"}},
        {"bounce: pulled past the end, then back", true, false, false, 800, 800, 640,
         {"begin", "scroll", "end(decelerate)", "decelerate", "scroll", "stopped"}},
        {"paging: to the nearer page", true, true, false, 500, 500, 640,
         {"begin", "scroll", "end(decelerate)", "decelerate", "scroll", "stopped"}},
        {"paging: back to the page it left", true, true, false, 100, 100, 0,
         {"begin", "scroll", "end(decelerate)", "decelerate", "scroll", "stopped"}},
        {"coasting inside the content", true, false, true, 300, 300, 300,
         {"begin", "scroll", "end(decelerate)", "decelerate", "stopped"}},
    };
    for (const auto& c : cases) {
        auto log = std::make_shared<ScrollLog>();
        auto sv = pager(log);
        sv->setBounces(c.bounces);
        sv->setPagingEnabled(c.paging);
        ASSERT_TRUE(sv->beginDragging()) << c.what;
        sv->dragTo({c.dragTo, 0});
        EXPECT_EQ(sv->contentOffset().x, c.whileDragging) << c.what;
        sv->endDragging(c.decelerate);
        // Ends any deceleration at once, so the settled offset can be checked without advancing
        // the clock.
        if (sv->isDecelerating()) sv->endDecelerating();
        EXPECT_EQ(sv->contentOffset().x, c.settled) << c.what;
        EXPECT_EQ(log->events, c.events) << c.what;
    }
}

TEST_F(ScrollTableTest, ADisabledScrollViewIgnoresTheFinger) {
    auto log = std::make_shared<ScrollLog>();
    auto sv = pager(log);
    sv->setScrollEnabled(false);
    // A disabled view refuses the drag outright: no callbacks are sent and the offset stays put.
    EXPECT_FALSE(dravo::test::scrollTo(sv, {320, 0}));
    EXPECT_TRUE(log->events.empty());
    EXPECT_EQ(sv->contentOffset(), (Point{0, 0}));
}

// ---- tables

class Rows : public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    // The model the table reads: one vector of row texts per section.
    std::vector<std::vector<std::string>> sections{{"a", "b", "c"}};
    // Heights by index path take precedence over `heightsOfText`; a row found in neither returns
    // nullopt, which leaves the table's default height (44 in these tests).
    std::map<IndexPath, double> heights;
    // Keyed by text, so a height stays with its row when the row moves to another index.
    std::map<std::string, double> heightsOfText;  // by the row's text, wherever the row is
    std::vector<IndexPath> asked, measured, selected, deselected, deleted;
    // Counts only cells newly constructed, not ones taken from the reuse queue.
    int cellsMade = 0;
    bool registered = false;

    long numberOfSectionsInTableView(ui::TableView&) override { return static_cast<long>(sections.size()); }
    long numberOfRowsInSection(ui::TableView&, long s) override {
        return static_cast<long>(sections[static_cast<std::size_t>(s)].size());
    }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& t, IndexPath p) override {
        asked.push_back(p);
        // A cell taken from the queue is reused; a new one is built only when none comes back.
        auto cell = t.dequeueReusableCellWithIdentifier("row");
        if (!cell) {
            ++cellsMade;
            cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "row");
        }
        cell->textLabel()->setText(sections[static_cast<std::size_t>(p.section)][static_cast<std::size_t>(p.row)]);
        return cell;
    }
    std::optional<double> heightForRowAtIndexPath(ui::TableView&, IndexPath p) override {
        measured.push_back(p);
        if (auto it = heights.find(p); it != heights.end()) return it->second;
        const auto& rows = sections[static_cast<std::size_t>(p.section)];
        if (auto it = heightsOfText.find(rows[static_cast<std::size_t>(p.row)]); it != heightsOfText.end())
            return it->second;
        return std::nullopt;
    }
    void didSelectRowAtIndexPath(ui::TableView&, IndexPath p) override { selected.push_back(p); }
    void didDeselectRowAtIndexPath(ui::TableView&, IndexPath p) override { deselected.push_back(p); }
    void commitEditingStyle(ui::TableView& t, ui::TableViewCellEditingStyle, IndexPath p) override {
        deleted.push_back(p);
        auto& rows = sections[static_cast<std::size_t>(p.section)];
        // The model loses the row before the table is told, so the counts the table reads back
        // already match the deletion.
        rows.erase(rows.begin() + p.row);
        t.deleteRowsAtIndexPaths({p}, ui::TableViewRowAnimation::Automatic);
    }
    std::optional<std::vector<std::string>> sectionIndexTitlesForTableView(ui::TableView&) override {
        // With fewer than two sections there is no index to show.
        if (sections.size() < 2) return std::nullopt;
        return std::vector<std::string>{"A", "B"};
    }
};

std::vector<std::string> rowsOf(int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back("r" + std::to_string(i));
    return out;
}

TEST_F(ScrollTableTest, UpdatesThatDoNotMatchTheDataSourceFailWithThePlatformsMessage) {
    struct Case {
        const char* what;
        std::vector<std::string> rowsAfter;
        std::vector<IndexPath> inserted, deleted;
        std::string failure;  // empty: the update is consistent
    };
    // Each consistent case obeys rows after = rows before + inserted − deleted. For the move, 3 =
    // 3 + 1 − 1.
    const Case cases[] = {
        {"one row added and inserted", {"a", "b", "c", "d"}, {{0, 3}}, {}, ""},
        {"one row removed and deleted", {"a", "c"}, {}, {{0, 1}}, ""},
        {"moved: deleted and inserted", {"c", "a", "b"}, {{0, 0}}, {{0, 2}}, ""},
        {"row added but not inserted", {"a", "b", "c", "d"}, {}, {},
         "invalid number of rows in section 0. The number of rows contained in an existing section after the update (4) "
         "must be equal to the number of rows contained in that section before the update (3), plus or minus the number "
         "of rows inserted or deleted from that section (0 inserted, 0 deleted)"},
        {"deleted but still there", {"a", "b", "c"}, {}, {{0, 0}}, "(0 inserted, 1 deleted)"},
        {"deleting a row that never was", {"a", "b"}, {}, {{0, 7}},
         "attempt to delete row 7 in section 0 which only contains 3 rows before the update"},
        {"inserting past the end", {"a", "b", "c", "d"}, {{0, 9}}, {},
         "attempt to insert row 9 in section 0, but there are only 4 rows in that section after the update"},
    };
    for (const auto& c : cases) {
        auto rows = std::make_shared<Rows>();
        auto table = std::make_shared<ui::TableView>(ui::Rect(0, 0, 320, 480));
        table->setDataSource(rows);
        table->setDelegate(rows);
        table->reloadData();
        // Created after the first reload, so only messages raised by the update are collected.
        dravo::test::ExpectPlatformFailures failures;
        rows->sections[0] = c.rowsAfter;
        table->beginUpdates();
        table->insertRowsAtIndexPaths(c.inserted, ui::TableViewRowAnimation::Fade);
        table->deleteRowsAtIndexPaths(c.deleted, ui::TableViewRowAnimation::Fade);
        EXPECT_TRUE(failures.messages().empty()) << c.what << ": nothing is checked before endUpdates";
        table->endUpdates();
        if (c.failure.empty()) {
            EXPECT_TRUE(failures.messages().empty()) << c.what;
        } else {
            ASSERT_EQ(failures.messages().size(), 1u) << c.what;
            // A message only has to contain the expected text, so a case may give just its
            // distinctive tail.
            EXPECT_NE(failures.messages()[0].find(c.failure), std::string::npos) << c.what << ": " << failures.messages()[0];
        }
        // Either way the table shows what the data source holds now.
        EXPECT_EQ(table->numberOfRowsInSection(0), static_cast<long>(c.rowsAfter.size())) << c.what;
    }
}

TEST_F(ScrollTableTest, UpdatesMeasureOnlyTheRowsTheyInsertAndCellsInViewFollowTheirRows) {
    struct Case {
        const char* what;
        std::vector<std::string> rowsAfter;
        std::vector<IndexPath> inserted, deleted;
    };
    // Deletions use the old row numbers and insertions the new ones. In the last case the old "d"
    // at 3 goes away and "x" arrives at 0.
    const Case cases[] = {
        {"two rows added at the end", {"a", "b", "c", "d", "e", "x", "y"}, {{0, 5}, {0, 6}}, {}},
        {"one row added in the middle", {"a", "b", "x", "c", "d", "e"}, {{0, 2}}, {}},
        {"one row deleted", {"a", "c", "d", "e"}, {}, {{0, 1}}},
        {"one deleted, one added on top", {"x", "a", "b", "c", "e"}, {{0, 0}}, {{0, 3}}},
    };
    for (const auto& c : cases) {
        auto rows = std::make_shared<Rows>();
        rows->sections = {{"a", "b", "c", "d", "e"}};
        // With heights 10, 20, 30 and 40, rows a to d fill exactly the 100 of the view: a spans 0
        // to 10, b 10 to 30, c 30 to 60 and d 60 to 100.
        rows->heightsOfText = {{"a", 10}, {"b", 20}, {"c", 30}, {"d", 40}, {"e", 50}, {"x", 60}, {"y", 70}};
        auto table = std::make_shared<ui::TableView>(ui::Rect(0, 0, 320, 100));  // a, b, c and d in view
        table->setDataSource(rows);
        table->setDelegate(rows);
        table->layoutIfNeeded();
        std::map<std::string, std::shared_ptr<ui::TableViewCell>> cellsBefore;
        for (const auto& cell : table->visibleCells()) cellsBefore[cell->textLabel()->text()] = cell;
        ASSERT_EQ(cellsBefore.size(), 4u);
        // Clearing both logs here leaves only what the update and the layout after it ask for.
        rows->measured.clear();
        rows->asked.clear();

        rows->sections[0] = c.rowsAfter;
        table->beginUpdates();
        table->insertRowsAtIndexPaths(c.inserted, ui::TableViewRowAnimation::Fade);
        table->deleteRowsAtIndexPaths(c.deleted, ui::TableViewRowAnimation::Fade);
        table->endUpdates();
        table->layoutIfNeeded();

        // Rows that stayed keep the heights the table already knew; only inserted rows are
        // measured again.
        EXPECT_EQ(rows->measured, c.inserted) << c.what << ": only the new rows are measured";
        double top = 0;
        for (std::size_t r = 0; r < c.rowsAfter.size(); ++r) {
            const IndexPath path{0, static_cast<long>(r)};
            // Each row must start where the rows above it end, so its top is the running sum of
            // their heights.
            EXPECT_EQ(table->rectForRowAtIndexPath(path), ui::Rect(0, top, 320, rows->heightsOfText[c.rowsAfter[r]]))
                << c.what << ": row " << r;
            top += rows->heightsOfText[c.rowsAfter[r]];
            auto cell = table->cellForRowAtIndexPath(path);
            // Rows out of view have no cell; only their geometry is checked.
            if (!cell) continue;
            EXPECT_EQ(cell->textLabel()->text(), c.rowsAfter[r]) << c.what << ": row " << r;
            if (auto before = cellsBefore.find(c.rowsAfter[r]); before != cellsBefore.end()) {
                EXPECT_EQ(cell, before->second) << c.what << ": the row's cell stayed";
            }
        }
        EXPECT_EQ(table->contentSize().height, top) << c.what;
        // Any cell the table did ask for must belong to a row that was not in view before.
        for (const auto& p : rows->asked)
            EXPECT_EQ(cellsBefore.count(c.rowsAfter[static_cast<std::size_t>(p.row)]), 0u)
                << c.what << ": a row in view was asked for its cell again: " << p.row;
    }
}

TEST_F(ScrollTableTest, AnUnbracketedInsertIsCheckedAtOnceAndSectionCountsMustHold) {
    auto rows = std::make_shared<Rows>();
    auto table = std::make_shared<ui::TableView>(ui::Rect(0, 0, 320, 480));
    table->setDataSource(rows);
    table->reloadData();
    dravo::test::ExpectPlatformFailures failures;
    rows->sections[0].push_back("d");
    // Outside `beginUpdates`/`endUpdates`, each insert is checked at once. This one matches the
    // model, so no message is raised.
    table->insertRowsAtIndexPaths({{0, 3}}, ui::TableViewRowAnimation::Bottom);
    EXPECT_TRUE(failures.messages().empty());
    rows->sections.push_back({"x"});
    // The model gained a whole section but only a row is inserted, so the section count no longer
    // adds up.
    table->insertRowsAtIndexPaths({{1, 0}}, ui::TableViewRowAnimation::Bottom);
    ASSERT_EQ(failures.messages().size(), 1u);
    EXPECT_NE(failures.messages()[0].find("invalid number of sections"), std::string::npos) << failures.messages()[0];
}

TEST_F(ScrollTableTest, CellsAreMadeForVisibleRowsAndReusedAsTheTableScrolls) {
    auto rows = std::make_shared<Rows>();
    rows->sections = {rowsOf(50)};
    // 220 / 44 = 5 rows fit at the default height.
    auto table = std::make_shared<ui::TableView>(ui::Rect(0, 0, 320, 220));  // five rows of 44
    table->setDataSource(rows);
    table->setDelegate(rows);
    EXPECT_EQ(table->dequeueReusableCellWithIdentifier("row"), nullptr) << "nothing queued, nothing registered";
    table->reloadData();
    EXPECT_EQ(table->reloadDataCount(), 1);
    // `reloadData` only counts the reload; cells are asked for when the table lays out.
    EXPECT_TRUE(rows->asked.empty()) << "cells come when the table lays out";
    table->layoutIfNeeded();
    EXPECT_EQ(rows->asked.size(), 5u);
    // 50 rows of 44 give a content height of 2200.
    EXPECT_EQ(table->contentSize(), (ui::Size{320, 50 * 44}));

    dravo::test::scrollTo(table, {0, 44 * 10});
    EXPECT_EQ(table->indexPathsForVisibleRows(), (std::vector<IndexPath>{{0, 10}, {0, 11}, {0, 12}, {0, 13}, {0, 14}}));
    // Scrolling down ten rows must reuse the five cells already made rather than build new ones.
    EXPECT_EQ(rows->cellsMade, 5) << "rows scrolled in reuse the rows scrolled out";
    auto cell = table->cellForRowAtIndexPath({0, 12});
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->textLabel()->text(), "r12");
    EXPECT_EQ(cell->frame(), ui::Rect(0, 12 * 44, 320, 44));
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0}), nullptr) << "a row out of view has no cell";
    EXPECT_EQ(table->indexPathForCell(*cell), (IndexPath{0, 12}));
}

struct Registered : ui::TableViewCell {
    UI_CLASS("RegisteredCell", ui::TableViewCell)
    using ui::TableViewCell::TableViewCell;
};

TEST_F(ScrollTableTest, ARegisteredClassMakesACellWhenNoneIsQueued) {
    auto table = std::make_shared<ui::TableView>(ui::Rect(0, 0, 320, 220));
    // Once a class is registered, dequeuing an empty queue builds a cell of that class carrying
    // the identifier; unregistered identifiers still give nothing.
    table->registerClass<Registered>("reg");
    auto cell = table->dequeueReusableCellWithIdentifier("reg");
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->isKindOfClass("RegisteredCell"));
    EXPECT_EQ(cell->reuseIdentifier(), "reg");
    EXPECT_EQ(table->dequeueReusableCellWithIdentifier("other"), nullptr);
}

TEST_F(ScrollTableTest, GeometryFollowsHeightsHeadersAndFootersForBothStyles) {
    struct Case {
        ui::TableViewStyle style;
        double firstRowTop, secondSectionTop;
    };
    // Plain: no section header or footer without a title or view; grouped: 10 and 10.
    for (auto c : {Case{ui::TableViewStyle::Plain, 20, 20 + 44 + 80 + 44}, Case{ui::TableViewStyle::Grouped, 30, 30 + 168 + 10}}) {
        auto rows = std::make_shared<Rows>();
        rows->sections = {{"a", "b", "c"}, {"d"}};
        rows->heights[{0, 1}] = 80;
        auto table = std::make_shared<ui::TableView>(ui::Rect(0, 0, 320, 60), c.style);
        table->setTableHeaderView(std::make_shared<ui::View>(ui::Rect(0, 0, 320, 20)));
        table->setDataSource(rows);
        table->setDelegate(rows);
        table->reloadData();
        EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}).minY(), c.firstRowTop);
        EXPECT_EQ(table->rectForRowAtIndexPath({0, 1}).height(), 80);
        EXPECT_EQ(table->rectForSection(1).minY(), c.secondSectionTop);
        // Row 1 covers 80 points starting 44 below the first row, so an offset of 44 + 79 falls
        // inside it and 44 + 80 is the first point of row 2.
        EXPECT_EQ(table->indexPathForRowAtPoint({10, c.firstRowTop + 44 + 79}), (IndexPath{0, 1}));
        EXPECT_EQ(table->indexPathForRowAtPoint({10, c.firstRowTop + 44 + 80}), (IndexPath{0, 2}));
        EXPECT_EQ(table->indexPathForRowAtPoint({10, 5}), std::nullopt) << "the table header is no row";

        // Top puts the row at the top; bottom at the bottom; both held to the content.
        table->scrollToRowAtIndexPath({0, 2}, ui::TableViewScrollPosition::Top, false);
        EXPECT_EQ(table->contentOffset().y, table->rectForRowAtIndexPath({0, 2}).minY());
        table->scrollToRowAtIndexPath({0, 2}, ui::TableViewScrollPosition::Bottom, false);
        // Bottom puts the row's lower edge at the bottom of the 60-high view.
        EXPECT_EQ(table->contentOffset().y, table->rectForRowAtIndexPath({0, 2}).maxY() - 60);
        table->scrollToRowAtIndexPath({1, 0}, ui::TableViewScrollPosition::Top, false);
        // The last row cannot be brought to the top; the offset stops where the content's end
        // meets the view's bottom.
        EXPECT_EQ(table->contentOffset().y, table->contentSize().height - 60) << "not past the end";
        // With an inset the top of the first row rests under the inset.
        table->setContentInset({15, 0, 0, 0});
        table->scrollToRowAtIndexPath({0, 0}, ui::TableViewScrollPosition::Top, false);
        // The inset lets the offset go 15 above the row's top, so the row rests just below the
        // inset.
        EXPECT_EQ(table->contentOffset().y, c.firstRowTop - 15);
    }
}

TEST_F(ScrollTableTest, ScrollingToARowThatDoesNotExistIsCaught) {
    auto rows = std::make_shared<Rows>();
    auto table = std::make_shared<ui::TableView>(ui::Rect(0, 0, 320, 100));
    table->setDataSource(rows);
    dravo::test::ExpectPlatformFailures failures;
    // Section 0 has three rows, so row 3 does not exist. Exactly one failure is raised and the
    // offset does not move.
    table->scrollToRowAtIndexPath({0, 3}, ui::TableViewScrollPosition::Bottom, false);
    ASSERT_EQ(failures.messages().size(), 1u);
    EXPECT_EQ(table->contentOffset().y, 0);
}

TEST_F(ScrollTableTest, TappingARowSelectsItAndSelectionClearsLabelBackgroundsUntilDeselected) {
    auto rows = std::make_shared<Rows>();
    auto table = std::make_shared<ui::TableView>(ui::Rect(0, 0, 320, 200));
    table->setDataSource(rows);
    table->setDelegate(rows);
    // Asked for directly, without a prior layout, the table still gives a cell for a row that fits
    // in view.
    auto cell = table->cellForRowAtIndexPath({0, 1});
    ASSERT_TRUE(cell);
    auto badge = std::make_shared<ui::Label>();
    badge->setBackgroundColor(ui::Color{1, 0, 0, 1});
    cell->contentView()->addSubview(badge);

    EXPECT_TRUE(dravo::test::tapRow(table, {0, 1}));
    EXPECT_EQ(rows->selected, (std::vector<IndexPath>{{0, 1}}));
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 1}));
    EXPECT_TRUE(cell->isSelected());
    // While its cell is selected, a label's background is cleared and the label is highlighted.
    EXPECT_EQ(badge->backgroundColor(), ui::Color::clearColor());
    EXPECT_TRUE(badge->isHighlighted());

    EXPECT_TRUE(dravo::test::tapRow(table, {0, 2}));
    EXPECT_EQ(rows->deselected, (std::vector<IndexPath>{{0, 1}}));
    EXPECT_FALSE(cell->isSelected());
    // Selecting another row deselects this one and hands the label back its own colour.
    EXPECT_EQ(badge->backgroundColor(), (ui::Color{1, 0, 0, 1})) << "the label gets its colour back";

    // Without a selection style nothing is cleared.
    auto other = table->cellForRowAtIndexPath({0, 0});
    other->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    auto plain = std::make_shared<ui::Label>();
    plain->setBackgroundColor(ui::Color{0, 1, 0, 1});
    other->contentView()->addSubview(plain);
    // With the selection style None, highlighting leaves label backgrounds alone.
    other->setHighlighted(true, false);
    EXPECT_EQ(plain->backgroundColor(), (ui::Color{0, 1, 0, 1}));

    table->setAllowsSelection(false);
    EXPECT_FALSE(dravo::test::tapRow(table, {0, 0}));
    // With selection off any tap fails, and a tap on a nonexistent section fails as well.
    EXPECT_FALSE(dravo::test::tapRow(table, {5, 0}));
}

TEST_F(ScrollTableTest, SwipeToDeleteCommitsAndTheIndexJumpsToItsSection) {
    auto rows = std::make_shared<Rows>();
    rows->sections = {rowsOf(10), rowsOf(10)};
    auto table = std::make_shared<ui::TableView>(ui::Rect(0, 0, 320, 200));
    table->setDataSource(rows);
    table->setDelegate(rows);
    table->reloadData();
    // The table passes the delete to the data source's `commitEditingStyle`, which updates the
    // model and calls `deleteRowsAtIndexPaths`; `deletedRows` records that call.
    EXPECT_TRUE(table->commitDeleteAtIndexPath({0, 4}));
    EXPECT_EQ(rows->deleted, (std::vector<IndexPath>{{0, 4}}));
    EXPECT_EQ(table->numberOfRowsInSection(0), 9);
    EXPECT_EQ(table->deletedRows(),
              (std::vector<ui::TableView::AnimatedRow>{{{0, 4}, ui::TableViewRowAnimation::Automatic}}))
        << "the deletion the data source asked for, with its animation";

    // Two sections make `sectionIndexTitlesForTableView` return titles instead of nullopt.
    EXPECT_EQ(table->sectionIndexTitles(), (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(table->tapSectionIndex(1));
    EXPECT_EQ(table->contentOffset().y, table->rectForSection(1).minY());
    // There are only two titles, so index 2 is out of range and the tap is refused.
    EXPECT_FALSE(table->tapSectionIndex(2));
}

TEST_F(ScrollTableTest, ReloadingRowsAsksForTheirCellsAndHeightsAgain) {
    auto rows = std::make_shared<Rows>();
    auto table = std::make_shared<ui::TableView>(ui::Rect(0, 0, 320, 200));
    table->setDataSource(rows);
    table->setDelegate(rows);
    table->layoutIfNeeded();
    rows->asked.clear();
    rows->heights[{0, 0}] = 100;
    rows->sections[0][0] = "changed";
    // Only row 0's cell and height are asked for again, and the new 100-high row pushes row 1 down
    // to 100.
    table->reloadRowsAtIndexPaths({{0, 0}}, ui::TableViewRowAnimation::None);
    EXPECT_EQ(rows->asked, (std::vector<IndexPath>{{0, 0}}));
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0})->textLabel()->text(), "changed");
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 1}).minY(), 100);
    // Reloading single rows does not count as a full `reloadData`.
    EXPECT_EQ(table->reloadDataCount(), 0);
}

}  // namespace
