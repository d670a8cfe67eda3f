/*
 * Drives the pull-to-refresh header and footer controls on a plain 320×480 view, calling pull,
 * release, pullToRefresh, beginRefreshing and endRefreshing directly instead of scrolling.
 * setRefreshHeader and setRefreshFooter attach a control, giving it the host as superview and
 * scroll view and a frame sized to the host's width; attaching another control or null detaches
 * the old one. Each test counts how often the refreshing block runs, which happens only on entry
 * into the Refreshing state, and checks the state, labels, images and alpha that follow from it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/Harness.h"
#include "ui/Image.h"
#include "ui/RefreshControl.h"
#include "ui/View.h"

namespace {

using ui::RefreshState;

class RefreshControlTest : public dravo::test::PlatformTest {
protected:
    // The expected frames below come from these numbers: the 54-point header sits just above the
    // top (y = -54) and the 44-point footer starts at the host's bottom edge (y = 480).
    std::shared_ptr<ui::View> host = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 480));
};

TEST_F(RefreshControlTest, AttachesAboveAndBelowTheHostAndReplacesTheOldControl) {
    auto header = ui::RefreshHeader::normalHeader();
    auto footer = ui::RefreshFooter::autoNormalFooter();
    ui::setRefreshHeader(host, header);
    ui::setRefreshFooter(host, footer);
    EXPECT_EQ(ui::refreshHeader(*host), header);
    EXPECT_EQ(ui::refreshFooter(*host), footer);
    EXPECT_EQ(header->superview(), host);
    EXPECT_EQ(header->scrollView(), host);
    EXPECT_EQ(header->frame(), ui::Rect(0, -54, 320, 54));
    EXPECT_EQ(footer->frame(), ui::Rect(0, 480, 320, 44));

    // Replacing the header detaches the first one fully, with both superview and scroll view null,
    // so the old control keeps no path back to the host.
    auto second = ui::RefreshHeader::normalHeader();
    ui::setRefreshHeader(host, second);
    EXPECT_EQ(ui::refreshHeader(*host), second);
    EXPECT_EQ(header->superview(), nullptr);
    EXPECT_EQ(header->scrollView(), nullptr);

    // Null removes the footer and attaches nothing in its place.
    ui::setRefreshFooter(host, nullptr);
    EXPECT_EQ(ui::refreshFooter(*host), nullptr);
    EXPECT_EQ(footer->superview(), nullptr);
}

TEST_F(RefreshControlTest, BeginningWhileRefreshingRunsNothing) {
    int runs = 0;
    std::shared_ptr<ui::RefreshHeader> header;
    // As a table screen's hook does: the block asks its own control to begin.
    header = ui::RefreshHeader::normalHeader([&] {
        ++runs;
        // The header is already Refreshing when its block runs, so this nested begin must do
        // nothing; if it re-entered, the block would call itself without end.
        header->beginRefreshing();
    });
    ui::setRefreshHeader(host, header);

    header->beginRefreshing();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(header->isRefreshing());
    // While refreshing, neither a second begin nor a pull from the finger reaches the block, so
    // runs stays 1.
    header->beginRefreshing();
    header->pullToRefresh();
    EXPECT_EQ(runs, 1);

    // Only a return to Idle lets the next begin run the block again, giving runs = 2.
    header->endRefreshing();
    EXPECT_EQ(header->state(), RefreshState::Idle);
    header->beginRefreshing();
    EXPECT_EQ(runs, 2);
}

TEST_F(RefreshControlTest, HeaderRefreshesOnlyWhenReleasedPastItsHeight) {
    struct Case {
        double distance;
        RefreshState whilePulling;
        bool refreshes;
    };
    // The threshold is the header's 54-point height: 53.9 stays Idle and 54 turns Pulling. The
    // block waits for release, and only a release from Pulling starts refreshing.
    for (auto c : {Case{0, RefreshState::Idle, false}, Case{30, RefreshState::Idle, false},
                   Case{53.9, RefreshState::Idle, false}, Case{54, RefreshState::Pulling, true},
                   Case{200, RefreshState::Pulling, true}}) {
        int runs = 0;
        // A fresh header per case replaces the previous one on the same host, so no case inherits
        // another's Refreshing state.
        auto header = ui::RefreshHeader::normalHeader([&] { ++runs; });
        ui::setRefreshHeader(host, header);
        header->pull(c.distance);
        EXPECT_EQ(header->state(), c.whilePulling) << c.distance;
        EXPECT_EQ(runs, 0) << "nothing before the finger lets go, " << c.distance;
        header->release();
        EXPECT_EQ(runs, c.refreshes ? 1 : 0) << c.distance;
        EXPECT_EQ(header->isRefreshing(), c.refreshes) << c.distance;
    }
}

TEST_F(RefreshControlTest, HiddenOrDetachedControlsIgnoreTheFingerButNotCode) {
    int runs = 0;
    auto header = ui::RefreshHeader::normalHeader([&] { ++runs; });
    // A header not yet attached ignores the finger's pull.
    header->pullToRefresh();
    EXPECT_EQ(runs, 0);

    ui::setRefreshHeader(host, header);
    header->setHidden(true);
    header->pullToRefresh();
    EXPECT_EQ(runs, 0);
    // Code still begins a hidden header; only input from the finger is ignored.
    header->beginRefreshing();
    EXPECT_EQ(runs, 1);

    int footerRuns = 0;
    auto footer = ui::RefreshFooter::autoNormalFooter([&] { ++footerRuns; });
    ui::setRefreshFooter(host, footer);
    footer->setHidden(true);
    // The automatic footer loads on any visible pull, so 10 is enough once it is shown again.
    footer->pull(10);
    EXPECT_EQ(footerRuns, 0);
    footer->setHidden(false);
    footer->pull(10);
    EXPECT_EQ(footerRuns, 1);
}

TEST_F(RefreshControlTest, FooterKindsAndTheNoMoreDataState) {
    int autoRuns = 0, backRuns = 0;
    auto autoFooter = ui::RefreshFooter::autoNormalFooter([&] { ++autoRuns; });
    auto backFooter = ui::RefreshFooter::backNormalFooter([&] { ++backRuns; });
    auto other = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 200));
    ui::setRefreshFooter(host, autoFooter);
    ui::setRefreshFooter(other, backFooter);

    // The automatic kind loads as soon as the end shows; the other needs a full pull and a release.
    autoFooter->pull(1);
    // A released pull of 20 falls short for this kind; pullToRefresh below counts as a full pull.
    backFooter->pull(20);
    backFooter->release();
    EXPECT_EQ(autoRuns, 1);
    EXPECT_EQ(backRuns, 0);
    backFooter->pullToRefresh();
    EXPECT_EQ(backRuns, 1);

    // Ends the load and parks the footer in NoMoreData, whose title the label then shows.
    autoFooter->endRefreshingWithNoMoreData();
    EXPECT_EQ(autoFooter->state(), RefreshState::NoMoreData);
    EXPECT_EQ(autoFooter->stateLabel()->text(), autoFooter->titleForState(RefreshState::NoMoreData));
    // In NoMoreData even a long pull and release load nothing and keep the state.
    autoFooter->pull(100);
    autoFooter->release();
    EXPECT_EQ(autoRuns, 1) << "no more data: the finger loads nothing";
    EXPECT_EQ(autoFooter->state(), RefreshState::NoMoreData);

    // Back to Idle, the next 1-point pull loads again, bringing autoRuns to 2.
    autoFooter->resetNoMoreData();
    EXPECT_EQ(autoFooter->state(), RefreshState::Idle);
    autoFooter->pull(1);
    EXPECT_EQ(autoRuns, 2);
    autoFooter->resetNoMoreData();  // only leaves the no-more-data state
    EXPECT_TRUE(autoFooter->isRefreshing());
}

// With automatic alpha, alpha follows pullingPercent, the pull over the header height: 27 of 54
// gives 0.5, while 108 gives alpha 1, no higher.
TEST_F(RefreshControlTest, FadingHeaderFollowsThePull) {
    auto header = ui::RefreshHeader::gifHeader([] {});
    header->setAutomaticallyChangeAlpha(true);
    ui::setRefreshHeader(host, header);
    EXPECT_DOUBLE_EQ(header->alpha(), 0);
    header->pull(27);
    EXPECT_DOUBLE_EQ(header->alpha(), 0.5);
    EXPECT_DOUBLE_EQ(header->pullingPercent(), 0.5);
    header->pull(108);
    EXPECT_DOUBLE_EQ(header->alpha(), 1);
    // Alpha stays 1 while refreshing and drops to 0 once refreshing ends.
    header->release();
    EXPECT_DOUBLE_EQ(header->alpha(), 1);
    header->endRefreshing();
    EXPECT_DOUBLE_EQ(header->alpha(), 0);

    // Without automatic alpha the header is fully opaque at any pull.
    auto plain = ui::RefreshHeader::normalHeader();
    ui::setRefreshHeader(host, plain);
    plain->pull(10);
    EXPECT_DOUBLE_EQ(plain->alpha(), 1);
}

TEST_F(RefreshControlTest, TextsAndImagesFollowTheState) {
    auto header = ui::RefreshHeader::gifHeader([] {});
    ui::setRefreshHeader(host, header);
    auto a = ui::Image::imageWithColor(ui::Color::redColor(), {10, 10});
    auto b = ui::Image::imageWithColor(ui::Color::greenColor(), {10, 10});
    auto c = ui::Image::imageWithColor(ui::Color::blueColor(), {10, 10});
    header->setImages({a}, RefreshState::Idle);
    // Refreshing gets a two-image sequence that animates; Idle has one still image.
    header->setImages({b, c}, RefreshState::Refreshing, 0.4);

    // One label text is captured per state; comparing them with titleForState and with each other
    // fails if the label misses a change.
    std::vector<std::string> texts;
    texts.push_back(header->stateLabel()->text());
    EXPECT_EQ(header->animationView()->displayedImage(), a);
    header->pull(60);
    texts.push_back(header->stateLabel()->text());
    EXPECT_EQ(header->animationView()->displayedImage(), a) << "Pulling has no images of its own";
    header->release();
    texts.push_back(header->stateLabel()->text());
    EXPECT_TRUE(header->animationView()->isAnimating());
    EXPECT_EQ(header->animationView()->animationImages(), (std::vector<std::shared_ptr<ui::Image>>{b, c}));
    header->endRefreshing();
    EXPECT_FALSE(header->animationView()->isAnimating());

    EXPECT_EQ(texts, (std::vector<std::string>{header->titleForState(RefreshState::Idle),
                                               header->titleForState(RefreshState::Pulling),
                                               header->titleForState(RefreshState::Refreshing)}));
    EXPECT_NE(texts[0], texts[1]);
    EXPECT_NE(texts[1], texts[2]);

    // A title set for the current state shows at once.
    header->setTitle("拉我", RefreshState::Idle);
    EXPECT_EQ(header->stateLabel()->text(), "拉我");
}

TEST_F(RefreshControlTest, ABlockThatReplacesItsOwnControlIsSafe) {
    int runs = 0;
    auto header = ui::RefreshHeader::normalHeader();
    // The block swaps its own header out of the host while that header is running it.
    header->setRefreshingBlock([&] {
        ++runs;
        ui::setRefreshHeader(host, ui::RefreshHeader::normalHeader());
    });
    ui::setRefreshHeader(host, header);
    std::weak_ptr<ui::RefreshHeader> weak = header;
    // After this, the host holds the only strong reference; the temporary from lock() keeps the
    // header alive through the call, and once it goes the header expires, so nothing the swap left
    // behind still owns it.
    header.reset();
    weak.lock()->beginRefreshing();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(weak.expired());
}

TEST_F(RefreshControlTest, ATargetIsHeldWeakly) {
    struct Screen {
        int loads = 0;
        void load() { ++loads; }
    };
    auto screen = std::make_shared<Screen>();
    auto footer = ui::RefreshFooter::autoGifFooter();
    // The footer is attached to no host; a begin from code still calls the target's member.
    footer->setRefreshingTarget(screen, &Screen::load);
    footer->beginRefreshing();
    EXPECT_EQ(screen->loads, 1);
    std::weak_ptr<Screen> weak = screen;
    screen.reset();
    // Expired here, so the footer holds the target only weakly.
    EXPECT_TRUE(weak.expired());
    footer->endRefreshing();
    footer->beginRefreshing();  // the target is gone: nothing runs, nothing breaks
    EXPECT_TRUE(footer->isRefreshing());
}

}  // namespace
