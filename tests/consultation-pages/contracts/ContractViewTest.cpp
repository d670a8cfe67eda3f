/*
 * Checks the bar at the foot of the contract page on two screen sizes, then checks how it reports
 * touches to its delegate. The first test compares every frame against worked numbers, all in the
 * bar's own coordinates. The second test puts the bar in a key window and taps the centre of each
 * icon, label and button. It expects the listener to get tag 0 for the left half and tag 1 for the
 * right half. It also checks that the bar holds its delegate only weakly.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/util/ETColor.h"
#include "consultation-pages/contracts/ContractsTestSupport.h"
#include "support/Harness.h"
#include "support/UiHarness.h"
#include "ui/ImageView.h"
#include "ui/Screen.h"
#include "ui/Window.h"

namespace dravo {
namespace {

using ContractViewTest = test::PlatformTest;

// In both cases the bar's bottom edge sits 64 pt above the screen's bottom: 460 + 44 = 504 on a
// 568 pt screen, and 559 + 44 = 603 on a 667 pt screen.
TEST_F(ContractViewTest, TheBarCoversTheFootOfThePageAndCentresEachHalf) {
    struct Case {
        double width, height;
        ui::Rect bar, separator, checkIcon, checkLabel, penIcon, penLabel, checkButton, penButton;
    };
    // Each half is (width − 2) / 2 wide, with the 2 pt separator between them. On 320 that gives
    // 159, so the pen half starts at 161. A 100 pt group (20 icon, 10 gap, 70 label) centred in
    // 159 starts at (159 − 100) / 2 = 29.5. The pen group starts at 161 + 29.5 = 190.5. On 375 the
    // half is 186.5, which gives 43.25 and 231.75.
    const Case cases[] = {
        {320, 568, {0, 460, 320, 44}, {159, 12, 2, 20}, {29.5, 12, 20, 20}, {59.5, 12, 70, 20},
         {190.5, 13, 20, 18}, {220.5, 12, 70, 20}, {0, 0, 159, 44}, {161, 0, 159, 44}},
        {375, 667, {0, 559, 375, 44}, {186.5, 12, 2, 20}, {43.25, 12, 20, 20}, {73.25, 12, 70, 20},
         {231.75, 13, 20, 18}, {261.75, 12, 70, 20}, {0, 0, 186.5, 44}, {188.5, 0, 186.5, 44}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        // The screen size must be set before the bar is built, because initWithDelegate takes its
        // frame from the current screen.
        test::setScreenSize(c.width, c.height);
        auto listener = std::make_shared<test::ContractPageListener>();
        auto bar = ContractView::initWithDelegate(listener);
        EXPECT_EQ(bar->frame(), c.bar);
        EXPECT_EQ(bar->backgroundColor(), ui::Color::whiteColor());

        // The separator is found by its expected frame, so a second view with that same frame
        // would fail the count.
        auto separator = test::findViews(bar, [&](ui::View& v) { return v.frame() == c.separator; });
        ASSERT_EQ(separator.size(), 1u);
        EXPECT_EQ(separator[0]->backgroundColor(), ETColor::colorWithHex(0xDDDDDD, 1));

        // The check icon comes before the pen icon in the returned order. The pen icon is 2 pt
        // shorter and 1 pt lower than the check icon.
        auto icons = test::findViewsOfType<ui::ImageView>(bar);
        ASSERT_EQ(icons.size(), 2u);
        EXPECT_EQ(icons[0]->frame(), c.checkIcon);
        EXPECT_EQ(icons[1]->frame(), c.penIcon);
        for (auto& icon : icons) EXPECT_TRUE(icon->image()) << "drawn into the resources";

        auto checkLabel = std::dynamic_pointer_cast<ui::Label>(test::findViewByText(bar, "我要审合同"));
        auto penLabel = std::dynamic_pointer_cast<ui::Label>(test::findViewByText(bar, "我要写合同"));
        ASSERT_TRUE(checkLabel && penLabel);
        EXPECT_EQ(checkLabel->frame(), c.checkLabel);
        EXPECT_EQ(penLabel->frame(), c.penLabel);
        for (auto& label : {checkLabel, penLabel}) {
            EXPECT_EQ(label->textColor(), ETColor::colorWithHex(0x23C0B1, 1));
            EXPECT_EQ(label->font(), ui::Font::systemFontOfSize(14));
        }
        // Icon, gap and label make one 100 pt group in the middle of each half.
        EXPECT_DOUBLE_EQ((icons[0]->frame().minX() + checkLabel->frame().maxX()) / 2, bar->checkButton()->frame().midX());
        EXPECT_DOUBLE_EQ((icons[1]->frame().minX() + penLabel->frame().maxX()) / 2, bar->penButton()->frame().midX());

        EXPECT_EQ(bar->checkButton()->frame(), c.checkButton);
        EXPECT_EQ(bar->penButton()->frame(), c.penButton);
    }
}

// The bar is added to a real key window here, so taps go through hit testing rather than straight
// to a control.
TEST_F(ContractViewTest, EachHalfReportsItsTagWhereverItIsTouched) {
    auto listener = std::make_shared<test::ContractPageListener>();
    auto bar = ContractView::initWithDelegate(listener);
    auto window = std::make_shared<ui::Window>(ui::Screen::mainScreen().bounds());
    window->makeKeyAndVisible();
    window->addSubview(bar);
    window->layoutIfNeeded();

    auto icons = test::findViewsOfType<ui::ImageView>(bar);
    ASSERT_EQ(icons.size(), 2u);
    const std::shared_ptr<ui::View> touched[] = {icons[0], test::findViewByText(bar, "我要审合同"), bar->checkButton(),
                                                 icons[1], test::findViewByText(bar, "我要写合同"), bar->penButton()};
    // A finger on the icon or the label lands on the transparent button above them.
    for (const auto& view : touched) {
        // Each view's centre is converted into window coordinates, so the tap lands where that
        // view appears on screen.
        const ui::Point centre = view->convertPointToView(view->bounds().center(), window.get());
        EXPECT_TRUE(test::tapAt(window, centre)) << test::describeTree(view);
    }
    // Three taps per half: the icon, the label and the button itself each land on the same button.
    // That gives three 0s and then three 1s.
    EXPECT_EQ(listener->barTags, (std::vector<long>{0, 0, 0, 1, 1, 1}));

    // Once the only strong reference is dropped the listener must expire. A later tap must still
    // be handled, with no delegate left to receive it.
    std::weak_ptr<test::ContractPageListener> room = listener;
    listener.reset();
    EXPECT_TRUE(room.expired()) << "the bar does not keep the room alive";
    EXPECT_TRUE(test::tap(bar->penButton()));
}

}  // namespace
}  // namespace dravo
