/*
 * Tests the construction and delegates of BaseView and BaseCell. A BaseView built from an owner
 * takes the main screen's bounds at the moment it is built, is clear, and holds the owner only
 * weakly. A BaseView built from a frame keeps that frame and has no delegate. A BaseCell takes
 * object, dictionary and empty content without adding subviews, changing its frame or keeping the
 * record, and it also holds its delegate weakly.
 */
#include <gtest/gtest.h>

#include <memory>

#include "common/base/BaseCell.h"
#include "common/base/BaseModel.h"
#include "common/base/BaseView.h"
#include "support/Harness.h"
#include "ui/Screen.h"
#include "ui/ViewController.h"

namespace dravo {
namespace {

class BaseViewTest : public dravo::test::PlatformTest {};

TEST_F(BaseViewTest, ViewWithADelegateFillsTheScreenClearAndDoesNotKeepItsDelegate) {
    ui::Screen::mainScreen().setBoundsSize({375, 667});
    auto owner = std::make_shared<ui::ViewController>();
    auto view = std::make_shared<BaseView>(owner);
    EXPECT_EQ(view->frame(), ui::Rect(0, 0, 375, 667));
    EXPECT_EQ(view->backgroundColor(), ui::Color::clearColor());
    EXPECT_EQ(view->delegate(), owner);
    EXPECT_TRUE(view->isKindOfClass("BaseView"));

    ui::Screen::mainScreen().setBoundsSize({320, 480});
    // A new view picks up the changed screen size, which shows the frame is read from the screen
    // when the view is built.
    EXPECT_EQ(std::make_shared<BaseView>(owner)->frame(), ui::Rect(0, 0, 320, 480));

    owner.reset();
    // Once the owner is released, the view's delegate is null, so the view did not keep the owner
    // alive.
    EXPECT_EQ(view->delegate(), nullptr);

    auto framed = std::make_shared<BaseView>(ui::Rect(0, 64, 375, 44));
    EXPECT_EQ(framed->frame(), ui::Rect(0, 64, 375, 44));
    EXPECT_EQ(framed->delegate(), nullptr);
}

TEST_F(BaseViewTest, CellContentSetterShowsNothingAndTheDelegateIsNotKept) {
    auto cell = std::make_shared<BaseCell>(ui::Rect(0, 0, 375, 80));
    auto record = std::make_shared<BaseModel>();
    cell->setContent(fnd::Value(std::static_pointer_cast<fnd::Object>(record)));
    cell->setContent(fnd::Value(fnd::Dictionary{{"cname", "租赁合同"}}));
    cell->setContent(fnd::Value());
    EXPECT_TRUE(cell->subviews().empty());
    EXPECT_EQ(cell->frame(), ui::Rect(0, 0, 375, 80));
    // A use count of 1 means setContent kept no reference to the record it was given.
    EXPECT_EQ(record.use_count(), 1);

    auto screen = std::make_shared<ui::ViewController>();
    cell->setDelegate(screen);
    EXPECT_EQ(cell->delegate(), screen);
    screen.reset();
    // The cell's delegate is weak as well.
    EXPECT_EQ(cell->delegate(), nullptr);
}

}  // namespace
}  // namespace dravo
