/*
 * Tests for the collection view with a flow layout, and for the page control. Grid serves as both
 * data source and flow-layout delegate: it gives per-section item and footer sizes with zero
 * spacing, and logs which index paths were built and selected. gridView wires a Grid to a view
 * with the cell and footer classes registered. The tests check exact frames in horizontal paged
 * and vertical flows, which cells exist after scrolling, cell reuse, tap selection, and how the
 * page control keeps its page in range.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/Harness.h"
#include "support/UiHarness.h"
#include "ui/CollectionView.h"
#include "ui/PageControl.h"

namespace {

using ui::IndexPath;

class CollectionTest : public dravo::test::PlatformTest {};

// A grid of keys: sections with item counts, sizes per section from the
// delegate, and a footer size per section.
class Grid : public ui::CollectionViewDataSource, public ui::CollectionViewDelegateFlowLayout {
public:
    // Item count per section; the number of entries is the section count.
    std::vector<long> counts;
    // Item size indexed by section, so it needs an entry for every section.
    std::vector<ui::Size> itemSizes;
    // Footer size indexed by section. Left empty, the delegate gives no footer size at all.
    std::vector<ui::Size> footers;
    // asked logs every index path a cell was built for, which shows when cells are built again
    // after scrolling.
    std::vector<IndexPath> asked, selected;
    // When set, shouldSelect answers false, so taps are refused.
    bool refuseSelection = false;

    long numberOfSectionsInCollectionView(ui::CollectionView&) override { return static_cast<long>(counts.size()); }
    long numberOfItemsInSection(ui::CollectionView&, long s) override { return counts[static_cast<std::size_t>(s)]; }
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& cv, IndexPath p) override {
        asked.push_back(p);
        return cv.dequeueReusableCellWithReuseIdentifier("collectionCell", p);
    }
    std::shared_ptr<ui::CollectionReusableView> viewForSupplementaryElementOfKind(ui::CollectionView& cv,
                                                                                  const std::string& kind,
                                                                                  IndexPath p) override {
        return cv.dequeueReusableSupplementaryViewOfKind(kind, "FooterView", p);
    }
    std::optional<ui::Size> sizeForItemAtIndexPath(ui::CollectionView&, ui::CollectionViewFlowLayout&, IndexPath p) override {
        return itemSizes[static_cast<std::size_t>(p.section)];
    }
    std::optional<ui::Size> referenceSizeForFooterInSection(ui::CollectionView&, ui::CollectionViewFlowLayout&,
                                                            long s) override {
        if (footers.empty()) return std::nullopt;
        return footers[static_cast<std::size_t>(s)];
    }
    std::optional<double> minimumLineSpacingForSectionAtIndex(ui::CollectionView&, ui::CollectionViewFlowLayout&,
                                                              long) override {
        return 0.0;
    }
    std::optional<double> minimumInteritemSpacingForSectionAtIndex(ui::CollectionView&, ui::CollectionViewFlowLayout&,
                                                                   long) override {
        return 0.0;
    }
    std::optional<bool> shouldSelectItemAtIndexPath(ui::CollectionView&, IndexPath) override { return !refuseSelection; }
    void didSelectItemAtIndexPath(ui::CollectionView&, IndexPath p) override { selected.push_back(p); }
};

// Sets the scroll direction and registers the two identifiers Grid dequeues, "collectionCell" and
// the footer "FooterView". The same grid becomes both data source and delegate.
std::shared_ptr<ui::CollectionView> gridView(const std::shared_ptr<Grid>& grid, ui::Rect frame,
                                             ui::CollectionViewScrollDirection direction) {
    auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
    layout->scrollDirection = direction;
    auto cv = std::make_shared<ui::CollectionView>(frame, layout);
    cv->registerClass<ui::CollectionViewCell>("collectionCell");
    cv->registerClassForSupplementaryViewOfKind<ui::CollectionReusableView>(ui::CollectionElementKindSectionFooter,
                                                                            "FooterView");
    cv->setDataSource(grid);
    cv->setDelegate(grid);
    return cv;
}

// Key k sits at column k/3, row k%3. Key 20 is column 6, row 2, ending at 7w = 375. Key 36 is
// column 12, the second page's sixth column, at 375 + 5w. The footer takes column 13 and ends at
// 750. Section 1 starts at 750 with keys 375/4 wide in two 75 pt rows, four columns. Its last key
// ends at 750 + 4·375/4 = 1125, the content width, and its zero-sized footer yields no attributes.
TEST_F(CollectionTest, AHorizontalGridFillsColumnsTopToBottomAtExactFractionalPositions) {
    // Seven columns of three rows across a 375 pt page: keys 375/7 wide. Two
    // packages: 37 keys (a last page of 16, closed by a one-column footer) and 8.
    const double w = 375.0 / 7;
    auto grid = std::make_shared<Grid>();
    grid->counts = {37, 8};
    grid->itemSizes = {{w, 50}, {375.0 / 4, 75}};
    grid->footers = {{w, 150}, {0, 0}};
    auto cv = gridView(grid, ui::Rect(0, 0, 375, 150), ui::CollectionViewScrollDirection::Horizontal);
    cv->setPagingEnabled(true);
    cv->reloadData();

    for (long k = 0; k < 37; ++k) {
        const long column = k / 3, row = k % 3;
        auto a = cv->layoutAttributesForItemAtIndexPath({0, k});
        ASSERT_TRUE(a) << k;
        EXPECT_DOUBLE_EQ(a->frame.minX(), static_cast<double>(column) * w) << "key " << k;
        EXPECT_DOUBLE_EQ(a->frame.minY(), static_cast<double>(row) * 50) << "key " << k;
        EXPECT_DOUBLE_EQ(a->frame.width(), w);
    }
    // The last key of the first page sits bottom right; the last key stands at the top of the second page's sixth column.
    EXPECT_DOUBLE_EQ(cv->layoutAttributesForItemAtIndexPath({0, 20})->frame.maxX(), 375);
    EXPECT_DOUBLE_EQ(cv->layoutAttributesForItemAtIndexPath({0, 36})->frame.minX(), 375 + 5 * w);
    auto footer = cv->layoutAttributesForSupplementaryElementOfKind(ui::CollectionElementKindSectionFooter, {0, 0});
    ASSERT_TRUE(footer);
    EXPECT_DOUBLE_EQ(footer->frame.minX(), 375 + 6 * w);
    EXPECT_DOUBLE_EQ(footer->frame.maxX(), 750) << "the footer closes the page";
    EXPECT_EQ(footer->frame.height(), 150);
    // The second package starts on a page of its own: two rows of four.
    auto first = cv->layoutAttributesForItemAtIndexPath({1, 0})->frame;
    EXPECT_DOUBLE_EQ(first.minX(), 750);
    EXPECT_DOUBLE_EQ(cv->layoutAttributesForItemAtIndexPath({1, 1})->frame.minY(), 75);
    EXPECT_DOUBLE_EQ(cv->layoutAttributesForItemAtIndexPath({1, 7})->frame.maxX(), 1125);
    EXPECT_DOUBLE_EQ(cv->contentSize().width, 1125);
    EXPECT_EQ(cv->layoutAttributesForSupplementaryElementOfKind(ui::CollectionElementKindSectionFooter, {1, 0}),
              std::nullopt);

    // Only the first page has cells; scrolling a page on brings the next keys.
    cv->layoutIfNeeded();
    // Only the first 375 pt page holds cells: 7 columns × 3 rows = 21. At x = 375, key 36 and the
    // footer are present and key 0 is gone. A point at y = 60 in key 36's column hits nothing,
    // because key 36 is the last key and the rest of that column is empty.
    EXPECT_EQ(cv->visibleCells().size(), 21u);
    dravo::test::scrollTo(cv, {375, 0});
    EXPECT_TRUE(cv->cellForItemAtIndexPath({0, 36}));
    EXPECT_TRUE(cv->supplementaryViewForElementKind(ui::CollectionElementKindSectionFooter, {0, 0}));
    EXPECT_FALSE(cv->cellForItemAtIndexPath({0, 0}));
    EXPECT_EQ(cv->indexPathForItemAtPoint({375 + 5 * w + 1, 1}), (IndexPath{0, 36}));
    EXPECT_EQ(cv->indexPathForItemAtPoint({375 + 5 * w + 1, 60}), std::nullopt);

    // Left alignment puts section 1's first key at the left edge, x = 750. Right-aligning key 0
    // would need a negative offset, so the offset stops at 0.
    cv->scrollToItemAtIndexPath({1, 0}, ui::CollectionViewScrollPosition::Left, false);
    EXPECT_DOUBLE_EQ(cv->contentOffset().x, 750);
    cv->scrollToItemAtIndexPath({0, 0}, ui::CollectionViewScrollPosition::Right, false);
    EXPECT_EQ(cv->contentOffset().x, 0) << "held to the content";
}

TEST_F(CollectionTest, AVerticalFlowSharesTheRoomOfFullLinesAndKeepsTheLastLineAtItsStart) {
    auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
    layout->itemSize = {90, 40};
    layout->minimumInteritemSpacing = 10;
    layout->minimumLineSpacing = 5;
    layout->sectionInset = {8, 10, 12, 10};
    layout->footerReferenceSize = {0, 30};
    struct Plain : ui::CollectionViewDataSource {
        long numberOfItemsInSection(ui::CollectionView&, long) override { return 5; }
        std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& cv, IndexPath p) override {
            return cv.dequeueReusableCellWithReuseIdentifier("c", p);
        }
    };
    auto ds = std::make_shared<Plain>();
    auto cv = std::make_shared<ui::CollectionView>(ui::Rect(0, 0, 320, 400), layout);
    cv->registerClass<ui::CollectionViewCell>("c");
    cv->setDataSource(ds);
    struct Expect {
        long item;
        double x, y;
    };
    // 300 pt of room: three items of 90 leave 30, shared as two gaps of 15.
    for (auto e : {Expect{0, 10, 8}, Expect{1, 115, 8}, Expect{2, 220, 8}, Expect{3, 10, 53}, Expect{4, 110, 53}}) {
        auto a = cv->layoutAttributesForItemAtIndexPath({0, e.item});
        ASSERT_TRUE(a);
        EXPECT_EQ(a->frame.origin, (ui::Point{e.x, e.y})) << "item " << e.item;
    }
    auto footer = cv->layoutAttributesForSupplementaryElementOfKind(ui::CollectionElementKindSectionFooter, {0, 0});
    ASSERT_TRUE(footer);
    EXPECT_EQ(footer->frame, ui::Rect(0, 53 + 40 + 12, 320, 30));
    EXPECT_EQ(cv->contentSize(), (ui::Size{320, 135}));

    // Seven items of a seventh of the width make one line, however the sum rounds.
    layout->itemSize = {300.0 / 7, 40};
    // With zero spacing, seven 300/7-wide items must fit one line even if their floating-point sum
    // lands just above 300. So item 4 stays at 10 + 4·300/7 on the first line, y = 8.
    layout->minimumInteritemSpacing = 0;
    // Makes the view recompute frames from the changed layout properties before the next query.
    cv->invalidateLayout();
    EXPECT_DOUBLE_EQ(cv->layoutAttributesForItemAtIndexPath({0, 4})->frame.minX(), 10 + 4 * 300.0 / 7);
    EXPECT_EQ(cv->layoutAttributesForItemAtIndexPath({0, 4})->frame.minY(), 8);
}

TEST_F(CollectionTest, DequeueingAnUnregisteredIdentifierIsCaught) {
    // Dequeuing an identifier that was never registered returns nullptr and reports one platform
    // failure whose message names the identifier. ExpectPlatformFailures captures that report.
    auto cv = std::make_shared<ui::CollectionView>(ui::Rect(0, 0, 100, 100), nullptr);
    dravo::test::ExpectPlatformFailures failures;
    EXPECT_EQ(cv->dequeueReusableCellWithReuseIdentifier("nope", {0, 0}), nullptr);
    ASSERT_EQ(failures.messages().size(), 1u);
    EXPECT_NE(failures.messages()[0].find("nope"), std::string::npos);
}

// With 100 pt items in a 300 pt view, item 4 starts on screen. Scrolling to y = 1000 removes it,
// and scrolling back makes the data source build cells again while the old cell object reappears
// from the reuse queue. A tap selects through the delegate. Once shouldSelect refuses, or the
// index is out of range, a tap returns false and nothing is added.
TEST_F(CollectionTest, CellsAreReusedAndTappingAnItemAsksTheDelegate) {
    auto grid = std::make_shared<Grid>();
    grid->counts = {40};
    grid->itemSizes = {{100, 100}};
    auto cv = gridView(grid, ui::Rect(0, 0, 300, 300), ui::CollectionViewScrollDirection::Vertical);
    auto cell = cv->cellForItemAtIndexPath({0, 4});
    ASSERT_TRUE(cell);
    dravo::test::scrollTo(cv, {0, 1000});
    EXPECT_FALSE(cv->cellForItemAtIndexPath({0, 4}));
    const auto before = grid->asked.size();
    dravo::test::scrollTo(cv, {0, 0});
    EXPECT_GT(grid->asked.size(), before);
    bool reused = false;
    for (auto& c : cv->visibleCells()) reused = reused || c == cell;
    EXPECT_TRUE(reused) << "a cell that scrolled out comes back from the queue";

    EXPECT_TRUE(cv->tapItemAtIndexPath({0, 4}));
    EXPECT_EQ(grid->selected, (std::vector<IndexPath>{{0, 4}}));
    EXPECT_EQ(cv->indexPathsForSelectedItems(), (std::vector<IndexPath>{{0, 4}}));
    grid->refuseSelection = true;
    EXPECT_FALSE(cv->tapItemAtIndexPath({0, 5}));
    EXPECT_FALSE(cv->tapItemAtIndexPath({0, 99}));
    EXPECT_EQ(grid->selected.size(), 1u);
}

// setCurrentPage clamps 7 to the last page, 2. tapForward fails on the last page, and tapBack
// moves to 1 and is the only change reported, because setting the page in code sends no event.
// Cutting the page count to 1 pulls the page to 0, and hidesForSinglePage then hides the dots. As
// the last expectation states, the size for 3 pages is three 7 pt dots with two 9 pt gaps, 37
// tall.
TEST_F(CollectionTest, APageControlHoldsItsPageInRangeAndReportsTaps) {
    auto pc = std::make_shared<ui::PageControl>(ui::Rect(0, 0, 100, 20));
    int changes = 0;
    pc->addTarget(nullptr, [&](ui::Control&) { ++changes; }, ui::ControlEvents::ValueChanged);
    pc->setNumberOfPages(3);
    pc->setCurrentPage(7);
    EXPECT_EQ(pc->currentPage(), 2);
    EXPECT_FALSE(pc->tapForward());
    EXPECT_TRUE(pc->tapBack());
    EXPECT_EQ(pc->currentPage(), 1);
    EXPECT_EQ(changes, 1) << "only the finger reports a change";
    pc->setNumberOfPages(1);
    EXPECT_EQ(pc->currentPage(), 0);
    pc->setHidesForSinglePage(true);
    EXPECT_FALSE(pc->showsDots());
    EXPECT_EQ(pc->sizeForNumberOfPages(3), (ui::Size{3 * 7 + 2 * 9, 37}));
}

}  // namespace
