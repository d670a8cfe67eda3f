/*
 * Drives the refresh controls through a real ScrollView, with drags made by beginDragging, dragTo
 * and endDragging or by the scrollTo helper. A header that starts refreshing adds its height to
 * the list's top inset, and a back footer adds its height to the bottom inset, so the content
 * rests with the control in view; ending takes back only that amount. Offsets are negative above
 * the content, so a 54-point pull from a 20-point inset is an offset of -74.
 */
#include <gtest/gtest.h>

#include <memory>

#include "support/Harness.h"
#include "support/UiHarness.h"
#include "ui/RefreshControl.h"
#include "ui/ScrollView.h"

namespace {

using dravo::test::scrollTo;
using ui::RefreshState;

// A list 480 points high; its content is as long as each test makes it.
class RefreshOnScrollViewTest : public dravo::test::PlatformTest {
protected:
    std::shared_ptr<ui::ScrollView> list = std::make_shared<ui::ScrollView>(ui::Rect(0, 0, 320, 480));
    // Bumped by the blocks that addHeader and addBackFooter install; cases that loop reset them by
    // hand.
    int headerRuns = 0, footerRuns = 0;

    std::shared_ptr<ui::RefreshHeader> addHeader() {
        auto header = ui::RefreshHeader::normalHeader([this] { ++headerRuns; });
        ui::setRefreshHeader(list, header);
        return header;
    }
    std::shared_ptr<ui::RefreshFooter> addBackFooter() {
        auto footer = ui::RefreshFooter::backNormalFooter([this] { ++footerRuns; });
        ui::setRefreshFooter(list, footer);
        return footer;
    }
};

TEST_F(RefreshOnScrollViewTest, ADragPastTheHeaderBeginsRefreshingOnReleaseAndTheInsetHoldsIt) {
    // With inset 0 the threshold is -54. With inset 20 the content rests at -20, so -60 is only 40
    // past it and fails, while -74 is the full 54.
    struct Case {
        double topInset;
        double pulledTo;  // offset the finger drags to
        bool refreshes;
    };
    // The pull counts from the top of the content as the inset places it.
    for (auto c : {Case{0, -30, false}, Case{0, -53.9, false}, Case{0, -54, true}, Case{0, -140, true},
                   Case{20, -60, false}, Case{20, -74, true}}) {
        // A new list per case, so an inset held by an earlier case's header cannot carry over; the
        // offset starts at the content's resting top.
        list = std::make_shared<ui::ScrollView>(ui::Rect(0, 0, 320, 480));
        list->setContentSize({320, 2000});
        list->setContentInset({c.topInset, 0, 0, 0});
        list->setContentOffset({0, -c.topInset});
        headerRuns = 0;
        auto header = addHeader();

        ASSERT_TRUE(list->beginDragging());
        list->dragTo({0, c.pulledTo});
        // Pulling only past the threshold, but the block waits for endDragging.
        EXPECT_EQ(header->state(), c.refreshes ? RefreshState::Pulling : RefreshState::Idle) << c.pulledTo;
        EXPECT_EQ(headerRuns, 0) << "nothing before the finger lifts, " << c.pulledTo;
        list->endDragging(false);

        EXPECT_EQ(headerRuns, c.refreshes ? 1 : 0) << c.pulledTo;
        EXPECT_EQ(header->isRefreshing(), c.refreshes) << c.pulledTo;
        // For inset 20 and a refresh, heldTop = 20 + 54 = 74 and the offset rests at -74; without
        // a refresh the content springs back to -20.
        const double heldTop = c.topInset + (c.refreshes ? ui::RefreshHeader::kHeight : 0);
        EXPECT_DOUBLE_EQ(list->contentInset().top, heldTop) << c.pulledTo;
        EXPECT_DOUBLE_EQ(list->contentOffset().y, -heldTop) << "the content rests with the control in view";

        // Ending restores exactly the inset the case set.
        header->endRefreshing();
        EXPECT_DOUBLE_EQ(list->contentInset().top, c.topInset) << c.pulledTo;
        EXPECT_DOUBLE_EQ(list->contentOffset().y, -c.topInset) << "the control goes back out of view";
    }
}

TEST_F(RefreshOnScrollViewTest, AnEmptyListCanStillBePulled) {
    auto header = addHeader();
    // A list with no content size still bounces, so scrolling to -80 passes 54 and refreshes.
    EXPECT_TRUE(list->alwaysBounceVertical());
    ASSERT_TRUE(scrollTo(list, {0, -80}));
    EXPECT_EQ(headerRuns, 1);
    EXPECT_TRUE(header->isRefreshing());
}

TEST_F(RefreshOnScrollViewTest, OnlyTheFingerPulls) {
    list->setContentSize({320, 2000});
    auto header = addHeader();
    // Moving the content from code, even far past the threshold, leaves the header Idle.
    list->setContentOffset({0, -200});
    EXPECT_EQ(header->state(), RefreshState::Idle) << "code moved the content";
    list->setContentOffset({0, 0});

    // A pull taken back before the finger lifts loads nothing.
    ASSERT_TRUE(list->beginDragging());
    list->dragTo({0, -100});
    EXPECT_EQ(header->state(), RefreshState::Pulling);
    // Back within 54 the header returns to Idle, so the release loads nothing and the content
    // springs back to 0.
    list->dragTo({0, -20});
    EXPECT_EQ(header->state(), RefreshState::Idle);
    list->endDragging(false);
    EXPECT_EQ(headerRuns, 0);
    EXPECT_DOUBLE_EQ(list->contentOffset().y, 0);
}

TEST_F(RefreshOnScrollViewTest, TheBackFooterRestsAfterTheContentAndLoadsWhenPulledPastIt) {
    auto footer = addBackFooter();
    // Short content: the footer waits below the visible area.
    list->setContentSize({320, 100});
    // With 100 points of content the footer sits at the list's bottom, 480; with 1000 it sits at
    // the content's end.
    EXPECT_EQ(footer->frame(), ui::Rect(0, 480, 320, 44));
    list->setContentSize({320, 1000});
    EXPECT_EQ(footer->frame(), ui::Rect(0, 1000, 320, 44)) << "at the end of the content";

    // end = 520 is the offset where the content's bottom meets the list's. A 30-point overshoot is
    // short of the 44-point footer, so nothing loads and the content returns to 520.
    const double end = 1000 - 480;
    ASSERT_TRUE(scrollTo(list, {0, end + 30}));
    EXPECT_EQ(footerRuns, 0);
    EXPECT_DOUBLE_EQ(list->contentOffset().y, end);

    // A 50-point overshoot passes 44, so the footer loads; its 44-point bottom inset lets the
    // content rest at 564 with the footer still at 1000.
    ASSERT_TRUE(scrollTo(list, {0, end + 50}));
    EXPECT_EQ(footerRuns, 1);
    EXPECT_TRUE(footer->isRefreshing());
    EXPECT_DOUBLE_EQ(list->contentInset().bottom, ui::RefreshFooter::kHeight);
    EXPECT_DOUBLE_EQ(list->contentOffset().y, end + ui::RefreshFooter::kHeight) << "the footer stays in view";
    EXPECT_EQ(footer->frame().origin.y, 1000);

    footer->endRefreshing();
    EXPECT_DOUBLE_EQ(list->contentInset().bottom, 0);

    // Short content: a pull up from the top is a pull past the end.
    list->setContentOffset({0, 0});
    list->setContentSize({320, 100});
    ASSERT_TRUE(scrollTo(list, {0, 50}));
    EXPECT_EQ(footerRuns, 2);
}

TEST_F(RefreshOnScrollViewTest, TheAutoFooterLoadsAsSoonAsTheEndShows) {
    auto footer = ui::RefreshFooter::autoNormalFooter([this] { ++footerRuns; });
    ui::setRefreshFooter(list, footer);
    list->setContentSize({320, 1000});
    EXPECT_EQ(footer->frame(), ui::Rect(0, 1000, 320, 44));
    ASSERT_TRUE(list->beginDragging());
    list->dragTo({0, 500});
    EXPECT_EQ(footerRuns, 0);
    // At 521 the visible bottom is 1001, one point past the content's end, so the footer loads
    // while the finger is still down; 500 shows only up to 980.
    list->dragTo({0, 521});
    EXPECT_EQ(footerRuns, 1) << "no release needed";
    list->endDragging(false);
    EXPECT_EQ(footerRuns, 1);
}

TEST_F(RefreshOnScrollViewTest, EndingGivesBackOnlyItsOwnInset) {
    auto header = addHeader();
    auto footer = addBackFooter();
    // Both begun by code: the top inset gains 54, the bottom inset 44, and the offset moves to
    // -54.
    header->beginRefreshing();
    footer->beginRefreshing();
    EXPECT_EQ(list->contentInset(), (ui::EdgeInsets{54, 0, 44, 0}));
    EXPECT_DOUBLE_EQ(list->contentOffset().y, -54) << "begun by code, the content comes down to show it";
    header->beginRefreshing();  // already refreshing: holds no second time
    EXPECT_EQ(list->contentInset(), (ui::EdgeInsets{54, 0, 44, 0}));

    // The app moves its content under a bar meanwhile.
    ui::EdgeInsets in = list->contentInset();
    // The top becomes 64; ending the header takes 54 back, leaving 10, and the no-more-data end
    // takes the footer's 44 back, leaving 0.
    in.top += 10;
    list->setContentInset(in);
    header->endRefreshing();
    footer->endRefreshingWithNoMoreData();
    EXPECT_EQ(list->contentInset(), (ui::EdgeInsets{10, 0, 0, 0}));
    // A header already Idle gives nothing back a second time.
    header->endRefreshing();
    EXPECT_EQ(list->contentInset(), (ui::EdgeInsets{10, 0, 0, 0}));
}

TEST_F(RefreshOnScrollViewTest, AReplacedControlGivesBackItsInsetAndNoLongerFollowsTheFinger) {
    auto old = addHeader();
    old->beginRefreshing();
    auto fresh = ui::RefreshHeader::normalHeader();
    int freshRuns = 0;
    fresh->setRefreshingBlock([&] { ++freshRuns; });
    // Replacing a refreshing header gives its 54 points back at once.
    ui::setRefreshHeader(list, fresh);
    EXPECT_DOUBLE_EQ(list->contentInset().top, 0);

    // Ending the detached header leaves the list alone, and the drag below reaches only the new
    // header, whose refresh sets the 54-point top inset.
    old->endRefreshing();
    ASSERT_TRUE(scrollTo(list, {0, -100}));
    EXPECT_EQ(headerRuns, 1) << "only the code's begin";
    EXPECT_EQ(freshRuns, 1);
    EXPECT_DOUBLE_EQ(list->contentInset().top, 54);

    // A control dropped with its list leaves nothing behind.
    std::weak_ptr<ui::RefreshHeader> weak = fresh;
    // With both references dropped the header expires, so the list kept nothing else holding it.
    fresh.reset();
    list.reset();
    EXPECT_TRUE(weak.expired());
}

}  // namespace
