// The header's page selector on its own: its layout, and what a tap marks,
// moves and reports.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "consultation/room/ChatSelectView.h"
#include "support/Harness.h"
#include "support/UiHarness.h"
#include "ui/Animation.h"
#include "ui/Screen.h"

namespace dravo::test {
namespace {

// Records the tag of each button the selector reports, in order, so tests can check both the
// latest report and the whole sequence.
class SelectListener : public fnd::Object, public ChatSelectViewDelegate {
public:
    void chatSelectButtonClickWithTag(ui::Button& button) override { tags.push_back(button.tag()); }
    std::vector<long> tags;
};

class ChatSelectViewTest : public PlatformTest {
protected:
    void SetUp() override {
        setScreenSize(375, 667);
        listener = std::make_shared<SelectListener>();
        // The selector is handed only a weak pointer, so the fixture's shared pointer is what
        // keeps the listener alive.
        selector = ChatSelectView::initWithDelegate(std::weak_ptr<fnd::Object>(listener));
    }
    // Point sizes in contract, consultation, service order; the marked title is 20 and the others
    // are 18.
    std::vector<double> fontSizes() const {
        std::vector<double> sizes;
        for (const auto& b : {selector->contractButton(), selector->consultationButton(), selector->serviceButton()})
            sizes.push_back(b->titleLabel()->font().pointSize);
        return sizes;
    }
    // The underline's x position, which shows which button is marked.
    double underline() const { return selector->moveView()->frame().origin.x; }

    std::shared_ptr<SelectListener> listener;
    std::shared_ptr<ChatSelectView> selector;
};

TEST_F(ChatSelectViewTest, SitsBetweenTheHeaderButtonsWithTheChatMarked) {
    // On a 375 screen the selector spans 60 to 315, leaving 60 on each side for the header
    // buttons, and it splits its 255 width into three 85-wide buttons.
    EXPECT_EQ(selector->frame(), ui::Rect(60, 20, 255, 44));
    EXPECT_EQ(selector->contractButton()->frame(), ui::Rect(0, 2, 85, 42));
    EXPECT_EQ(selector->consultationButton()->frame(), ui::Rect(85, 2, 85, 42));
    EXPECT_EQ(selector->serviceButton()->frame(), ui::Rect(170, 2, 85, 42));
    EXPECT_EQ(selector->contractButton()->currentTitle(), "合同");
    EXPECT_EQ(selector->consultationButton()->currentTitle(), "咨询");
    EXPECT_EQ(selector->serviceButton()->currentTitle(), "服务");
    EXPECT_EQ(fontSizes(), (std::vector<double>{18, 20, 18}));
    // The underline is inset 16 on each side of the marked button: x = 85 + 16 = 101 and width 85
    // - 32 = 53, at y 42 under the 42-high buttons.
    EXPECT_EQ(selector->moveView()->frame(), ui::Rect(85 + 16, 42, 85 - 32, 2));
    EXPECT_EQ(selector->moveView()->backgroundColor(), ui::Color::whiteColor());
    // It is the last subview, so it is drawn above the buttons.
    EXPECT_EQ(selector->subviews().back(), selector->moveView());
}

TEST_F(ChatSelectViewTest, ATapMarksItsTitleSlidesTheUnderlineAndReportsTheButton) {
    struct Case {
        std::shared_ptr<ui::Button> (ChatSelectView::*button)() const;
        std::vector<double> fonts;
        double underline;
        bool slides;
    };
    // The cases run in order on one selector, so each starts from the previous tap's state, and
    // the second contract tap finds the underline already in place.
    const Case cases[] = {
        {&ChatSelectView::contractButton, {20, 18, 18}, 16, true},
        {&ChatSelectView::contractButton, {20, 18, 18}, 16, false},  // already there: no slide, still reported
        {&ChatSelectView::serviceButton, {18, 18, 20}, 170 + 16, true},
        {&ChatSelectView::consultationButton, {18, 20, 18}, 85 + 16, true},
    };
    long expectedTag = 0;
    for (const auto& c : cases) {
        const auto animations = ui::Animation::records().size();
        auto button = (selector.get()->*c.button)();
        expectedTag = button->tag();
        ASSERT_TRUE(tap(button));
        EXPECT_EQ(fontSizes(), c.fonts);
        EXPECT_EQ(underline(), c.underline);
        // A slide adds one animation record of 0.2 seconds; a tap on the marked button adds none.
        ASSERT_EQ(ui::Animation::records().size(), animations + (c.slides ? 1 : 0));
        if (c.slides) {
            EXPECT_EQ(ui::Animation::records().back().duration, 0.2);
        }
        ASSERT_FALSE(listener->tags.empty());
        EXPECT_EQ(listener->tags.back(), expectedTag);
    }
    // The tags are 0 for contract, 1 for consultation and 2 for service, and every tap is
    // reported.
    EXPECT_EQ(listener->tags, (std::vector<long>{0, 0, 2, 1}));
}

TEST_F(ChatSelectViewTest, TheRoomMovesTheUnderlineAtOnce) {
    const auto animations = ui::Animation::records().size();
    // The room's setters move the underline without animating and without telling the delegate.
    selector->setMoveVIewRight();
    EXPECT_EQ(underline(), 170 + 16);
    selector->setMoveVIewLeft();
    EXPECT_EQ(underline(), 16);
    selector->setMoveVIewMiddle();
    EXPECT_EQ(underline(), 85 + 16);
    EXPECT_EQ(ui::Animation::records().size(), animations);
    EXPECT_TRUE(listener->tags.empty());
}

}  // namespace
}  // namespace dravo::test
