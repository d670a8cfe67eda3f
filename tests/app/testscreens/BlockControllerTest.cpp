/*
 * Checks the block-callback test screen and the ShowBtnColor helper. The screen's button is laid
 * out from the main screen's width, keeps a non-yellow background until tapped, and turns yellow
 * through the callback. ShowBtnColor calls a given block once, before returning, with green, and
 * accepts an empty block.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/testscreens/BlockController.h"
#include "app/testscreens/ShowBtnColor.h"
#include "support/Harness.h"
#include "ui/Screen.h"

namespace dravo {
namespace {

class BlockControllerTest : public test::PlatformTest {};

TEST_F(BlockControllerTest, TheCallbackTurnsTheButtonYellow) {
    // Two widths show that the button's width follows the screen: 375 gives 175 and 320 gives 120.
    for (double width : {375.0, 320.0}) {
        ui::Screen::mainScreen().setBoundsSize({width, 667});
        auto screen = std::make_shared<BlockController>();
        auto view = screen->view();
        EXPECT_EQ(view->backgroundColor(), ui::Color::whiteColor());
        auto button = screen->gotoBlock();
        ASSERT_TRUE(button);
        EXPECT_EQ(button->superview(), view);
        EXPECT_EQ(button->frame(), ui::Rect(100, 200, width - 200, 50));
        EXPECT_EQ(button->currentTitle(), "点我回调");
        EXPECT_EQ(button->currentTitleColor(), ui::Color::blueColor());
        EXPECT_NE(button->backgroundColor(), ui::Color::yellowColor());

        EXPECT_TRUE(button->tap());
        EXPECT_EQ(button->backgroundColor(), ui::Color::yellowColor()) << width;
    }
}

TEST_F(BlockControllerTest, ShowBtnColorHandsOverGreenOnceAndAtOnce) {
    std::vector<ui::Color> colours;
    ShowBtnColor::ChangeRootViewBtnRect(ui::Rect(1, 2, 3, 4), [&](const ui::Color& c) { colours.push_back(c); });
    // The vector is checked as soon as the call returns, so the block must already have run, and
    // exactly once.
    EXPECT_EQ(colours, (std::vector<ui::Color>{ui::Color::greenColor()}));
    ShowBtnColor::ChangeRootViewBtnRect(ui::Rect(), {});  // no block: nothing to call
}

}  // namespace
}  // namespace dravo
