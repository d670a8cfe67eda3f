/*
 * Shows a document viewer pushed over a room whose navigation bar is hidden. The fixture builds
 * that stack and writes a small text file under Documents for each test, then pushes a viewer
 * pointed at it. The first test checks that the viewer offers one preview item, its path, whatever
 * index is asked for. The second test checks that the bar is shown while the viewer is up and
 * hidden again after the pop, both times without animation. The third test checks the back-button
 * look that a later bar item picks up once a viewer has been shown.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>

#include "consultation-pages/contracts/WordController.h"
#include "foundation/Data.h"
#include "foundation/Paths.h"
#include "support/Harness.h"
#include "support/UiHarness.h"
#include "ui/BarItem.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/Window.h"

namespace dravo {
namespace {

class WordControllerTest : public test::PlatformTest {
protected:
    // The room's stack: its bar hidden, as the room hides it.
    void SetUp() override {
        room = std::make_shared<ui::ViewController>();
        navigation = std::make_shared<ui::NavigationController>(room);
        // Hidden without animation, so the bar starts hidden before any test records are compared.
        navigation->setNavigationBarHidden(true, false);
        window = std::make_shared<ui::Window>(ui::Screen::mainScreen().bounds());
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        // Lets the initial presentation finish, so each test starts from a settled stack.
        runUntilIdle();
    }

    // A downloaded document in Documents, shown as the room shows it.
    std::shared_ptr<WordController> showDocument(const std::string& name) {
        const std::string path = fnd::paths::join(fnd::paths::documents(), name);
        // The file contents are plain text despite the .docx name. The tests only compare paths,
        // never rendered content.
        EXPECT_TRUE(fnd::files::write(path, std::string("Contract 1001: 房屋租赁合同\n")));
        auto viewer = std::make_shared<WordController>();
        viewer->setPath(fnd::URL::fileURLWithPath(path));
        navigation->pushViewController(viewer, true);
        runUntilIdle();
        return viewer;
    }

    std::shared_ptr<ui::ViewController> room;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<ui::Window> window;
};

TEST_F(WordControllerTest, ShowsTheOneDocumentAtItsPath) {
    auto viewer = showDocument("contract-1001.docx");
    EXPECT_EQ(viewer->numberOfItems(), 1);
    ASSERT_TRUE(viewer->currentPreviewItem());
    EXPECT_EQ(*viewer->currentPreviewItem(), *viewer->path());
    EXPECT_TRUE(viewer->isShowingDocument());
    // Out-of-range indices, 7 and −1, still return the one path, so the viewer never bounds-checks
    // the index.
    for (long index : {0L, 1L, 7L, -1L}) {
        auto item = viewer->previewItemAtIndex(*viewer, index);
        ASSERT_TRUE(item) << index;
        EXPECT_EQ(*item, *viewer->path()) << index;
    }
}

TEST_F(WordControllerTest, TheBarShowsOnlyWhileTheDocumentIsOnScreen) {
    // The record count is taken before the push, because SetUp has already logged its own hide.
    auto before = navigation->navigationBarHiddenRecords().size();
    auto viewer = showDocument("contract-1002.docx");
    EXPECT_FALSE(navigation->isNavigationBarHidden());

    auto bar = navigation->navigationBar();
    EXPECT_EQ(bar->tintColor(), ui::Color::whiteColor());
    ASSERT_TRUE(bar->titleTextAttributes());
    EXPECT_EQ(bar->titleTextAttributes()->font, ui::Font::fontWithName("Helvetica-Bold", 18));
    EXPECT_EQ(bar->titleTextAttributes()->foregroundColor, ui::Color::whiteColor());

    navigation->popViewControllerAnimated(true);
    runUntilIdle();
    EXPECT_TRUE(navigation->isNavigationBarHidden()) << "back in the room, the bar is hidden again";
    const auto& records = navigation->navigationBarHiddenRecords();
    // Exactly two records are expected: shown on push, hidden on pop, and neither animated, even
    // though the push and pop themselves are animated.
    ASSERT_EQ(records.size(), before + 2);
    EXPECT_FALSE(records[before].hidden);
    EXPECT_FALSE(records[before].animated);
    EXPECT_TRUE(records[before + 1].hidden);
    EXPECT_FALSE(records[before + 1].animated);
}

TEST_F(WordControllerTest, BackButtonsShownAfterwardsWearTheArrowWithoutATitle) {
    showDocument("contract-1003.docx");

    // A later screen's bar, with a back item below its top item.
    auto below = std::make_shared<ui::NavigationItem>();
    // This item is created only after the viewer has appeared. Its back image and title offset
    // must therefore come from appearance settings that apply to items made later.
    auto back = std::make_shared<ui::BarButtonItem>("聊天室", ui::BarButtonItemStyle::Plain, nullptr);
    below->setBackBarButtonItem(back);
    auto top = std::make_shared<ui::NavigationItem>();
    auto laterBar = std::make_shared<ui::NavigationBar>(ui::Rect(0, 20, 375, 44));
    laterBar->setItems({below, top});

    auto image = back->backButtonBackgroundImage(ui::ControlState::Normal, ui::BarMetrics::DefaultPrompt);
    ASSERT_TRUE(image);
    // Cap insets of 10 top and 20 left keep the arrow part of the image from stretching.
    EXPECT_EQ(image->capInsets(), (ui::EdgeInsets{10, 20, 0, 0}));
    EXPECT_EQ(image->rgba(), ui::Image::imageNamed("backarrow")->rgba());
    // Only the DefaultPrompt metrics receive the image, so Compact has none.
    EXPECT_FALSE(back->backButtonBackgroundImage(ui::ControlState::Normal, ui::BarMetrics::Compact));

    // The title offset is long's minimum converted to double, about −9.22e18. That pushes the back
    // title far off screen, which is why the check against −1e18 holds.
    const double outOfSight = static_cast<double>(std::numeric_limits<long>::min());
    EXPECT_EQ(back->backButtonTitlePositionAdjustment(ui::BarMetrics::Default), (ui::Point{outOfSight, outOfSight}));
    EXPECT_LT(outOfSight, -1e18);
}

}  // namespace
}  // namespace dravo
