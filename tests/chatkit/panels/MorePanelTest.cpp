/*
 * Tests the chat bar's "more" panel as the toolbar builds it. The fixture's make places each panel
 * at y 46 with a delegate that records every callback, and slot finds a button by its tag of 1000
 * plus its index in the scroll view. The cases cover the grid of four columns, with rows at y 10
 * and 80 and eight slots a page. They also check which fixed buttons each kind gets, how
 * inserting, removing and updating move the slots, the page height and page control, and where the
 * background colour comes from.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chat-kit/panels/ParleChatBarMoreView.h"
#include "support/Harness.h"
#include "support/UiHarness.h"
#include "ui/Appearance.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/PageControl.h"
#include "ui/Window.h"

namespace {

using dravo::ChatToolbarKind;
using dravo::ParleChatBarMoreView;

// Each delegate callback appends one short word to heard, so a test can check both which actions
// fired and their order in one vector comparison.
struct Chat : dravo::ParleChatBarMoreViewDelegate {
    std::vector<std::string> heard;
    void moreViewTakePicAction(ParleChatBarMoreView&) override { heard.push_back("camera"); }
    void moreViewPhotoAction(ParleChatBarMoreView&) override { heard.push_back("photo"); }
    void moreViewLocationAction(ParleChatBarMoreView&) override { heard.push_back("location"); }
    void moreViewAudioCallAction(ParleChatBarMoreView&) override { heard.push_back("audio"); }
    void moreViewVideoCallAction(ParleChatBarMoreView&) override { heard.push_back("video"); }
    // Inserted items report through this callback with their slot index, so tapping slot 3 is
    // heard as "item 3".
    void didItemInMoreViewAtIndex(ParleChatBarMoreView&, long index) override {
        heard.push_back("item " + std::to_string(index));
    }
};

class MorePanelTest : public dravo::test::PlatformTest {
protected:
    // As the toolbar makes it: 80 high at the bottom of its inner view.
    std::shared_ptr<ParleChatBarMoreView> make(ChatToolbarKind kind, double width = 320) {
        // The panel is asked for a height of 80; the cases show it resizes itself to 150 once a
        // button needs the second row.
        auto panel = ParleChatBarMoreView::initWithFrame(ui::Rect(0, 46, width, 80), kind);
        panel->setDelegate(chat);
        return panel;
    }
    static std::shared_ptr<ui::Button> slot(ParleChatBarMoreView& panel, long index) {
        // The cast yields null both when no view carries the tag and when the view is not a
        // button; tests use null to mean the slot is empty.
        return std::dynamic_pointer_cast<ui::Button>(panel.scrollview()->viewWithTag(1000 + index));
    }
    static std::shared_ptr<ui::Image> image(const char* name) { return ui::Image::imageNamed(name); }

    std::shared_ptr<Chat> chat = std::make_shared<Chat>();
};

TEST_F(MorePanelTest, FixedButtonsSitInTheirSlotsAtEveryWidth) {
    struct Case {
        ChatToolbarKind kind;
        double width;
        double inset;
        long buttons;
        double height;
    };
    // The inset is the gap left by four 50-wide buttons shared among five gaps: (320 − 200) / 5 =
    // 24 and (375 − 200) / 5 = 35. Chat has five fixed buttons, so slot 4 opens a second row and a
    // height of 150; Group has three and stays at 80.
    const Case cases[] = {
        {ChatToolbarKind::Chat, 320, 24, 5, 150},
        {ChatToolbarKind::Chat, 375, 35, 5, 150},
        {ChatToolbarKind::Group, 320, 24, 3, 80},
        {ChatToolbarKind::Group, 375, 35, 3, 80},
    };
    // Image suffixes in slot order: photo, location, camera, then the two call buttons that only
    // Chat has.
    const char* images[] = {"photo", "location", "camera", "audioCall", "videoCall"};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<long>(c.kind)) + " at " + std::to_string(c.width));
        auto panel = make(c.kind, c.width);
        EXPECT_EQ(panel->frame(), ui::Rect(0, 46, c.width, c.height));
        EXPECT_EQ(panel->scrollview()->frame(), ui::Rect(0, 0, c.width, c.height));
        // The page control is a 20-high strip along the bottom edge, for example at y 130 when the
        // panel is 150 high.
        EXPECT_EQ(panel->pageControl()->frame(), ui::Rect(0, c.height - 20, c.width, 20));
        EXPECT_TRUE(panel->pageControl()->isHidden());
        EXPECT_EQ(panel->maxIndex(), c.buttons - 1);
        for (long i = 0; i < 5; ++i) {
            auto button = slot(*panel, i);
            // A slot must hold a button exactly when its index is below the kind's button count;
            // Group slots 3 and 4 must be empty.
            ASSERT_EQ(button != nullptr, i < c.buttons) << "slot " << i;
            if (!button) continue;
            // Column is i % 4, and x is one inset per column up to and including it plus 50 per
            // earlier column. At width 320, slot 3 gets 24·4 + 50·3 = 246, and slot 4 wraps to
            // column 0 at x 24.
            const double x = c.inset * static_cast<double>(i % 4 + 1) + 50 * static_cast<double>(i % 4);
            EXPECT_EQ(button->frame(), ui::Rect(x, i < 4 ? 10 : 80, 50, 50)) << "slot " << i;
            EXPECT_EQ(button->imageForState(ui::ControlState::Normal)->name(),
                      std::string("ParlekitResource.bundle/chatBar_colorMore_") + images[i]);
            EXPECT_EQ(button->imageForState(ui::ControlState::Highlighted)->name(),
                      std::string("ParlekitResource.bundle/chatBar_colorMore_") + images[i] + "Selected");
            // The fixed buttons show only images and never a title.
            EXPECT_FALSE(button->titleForState(ui::ControlState::Normal));
        }
    }
}

TEST_F(MorePanelTest, EachFixedButtonTellsTheChat) {
    auto panel = make(ChatToolbarKind::Chat);
    // The taps go in slot order, so the heard list must come out as photo, location, camera,
    // audio, video.
    for (auto button : {panel->photoButton(), panel->locationButton(), panel->takePicButton(),
                        panel->audioCallButton(), panel->videoCallButton()})
        ASSERT_TRUE(dravo::test::tap(button));
    EXPECT_EQ(chat->heard, (std::vector<std::string>{"photo", "location", "camera", "audio", "video"}));
    // A Group panel has no call buttons, so its audio call button is null.
    EXPECT_FALSE(make(ChatToolbarKind::Group)->audioCallButton()) << "no calls in a group";
}

TEST_F(MorePanelTest, AnInsertedButtonTakesTheNextSlotAndReportsIt) {
    auto panel = make(ChatToolbarKind::Group);
    // Group fills slots 0–2, so the new item lands in slot 3 at x 24·4 + 50·3 = 246 on the first
    // row. The panel keeps its height of 80, and the "file" title is never drawn.
    panel->insertItemWithImage(image("loading1"), image("loading2"), "file");
    auto added = slot(*panel, 3);
    ASSERT_TRUE(added);
    EXPECT_EQ(added->frame(), ui::Rect(246, 10, 50, 50)) << "first row, fourth column";
    EXPECT_EQ(added->imageForState(ui::ControlState::Highlighted)->name(), "loading2");
    EXPECT_FALSE(added->titleForState(ui::ControlState::Normal)) << "the title is not shown";
    EXPECT_DOUBLE_EQ(panel->frame().size.height, 80);
    ASSERT_TRUE(dravo::test::tap(added));
    EXPECT_EQ(chat->heard, (std::vector<std::string>{"item 3"}));
}

TEST_F(MorePanelTest, ButtonsFlowOntoASecondPage) {
    auto panel = make(ChatToolbarKind::Chat);
    // Five fixed buttons plus four inserted make nine, indices 0–8. A page holds two rows of four,
    // so index 8 opens page two one full width to the right: 320 + 24 = 344.
    for (int i = 0; i < 4; ++i) panel->insertItemWithImage(image("loading1"), image("loading2"), "");
    EXPECT_EQ(panel->maxIndex(), 8);
    auto first = slot(*panel, 8);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->frame(), ui::Rect(320 + 24, 10, 50, 50));
    // Index 7 is the last slot of page one: column 3, second row.
    EXPECT_EQ(slot(*panel, 7)->frame(), ui::Rect(246, 80, 50, 50));
    EXPECT_EQ(panel->pageControl()->numberOfPages(), 2);
    EXPECT_FALSE(panel->pageControl()->isHidden());
    // The content spans one panel width per page: 2 × 320 = 640.
    EXPECT_EQ(panel->scrollview()->contentSize().width, 640);
    EXPECT_DOUBLE_EQ(panel->frame().size.height, 150);

    // The user swipes to the second page.
    auto scroll = panel->scrollview();
    ASSERT_TRUE(scroll->beginDragging());
    // The current page is read only after deceleration ends. An offset of 300 settles on page 1,
    // and dragging back to 20 settles on page 0.
    scroll->dragTo(ui::Point{300, 0});
    scroll->endDragging(true);
    scroll->endDecelerating();
    EXPECT_EQ(panel->pageControl()->currentPage(), 1);
    scroll->beginDragging();
    scroll->dragTo(ui::Point{20, 0});
    scroll->endDragging(true);
    scroll->endDecelerating();
    EXPECT_EQ(panel->pageControl()->currentPage(), 0);
}

TEST_F(MorePanelTest, RemovingASlotClosesTheGap) {
    auto panel = make(ChatToolbarKind::Chat);
    // Removing slot 1 takes out the location button and moves each later button down one slot.
    // Their tags go from 1002–1004 to 1001–1003, and four buttons fit on one row, so the panel
    // shrinks to 80 with the page control at 80 − 20 = 60.
    panel->removeItematIndex(1);
    EXPECT_FALSE(panel->locationButton()->superview()) << "the removed button leaves the panel";
    const std::shared_ptr<ui::Button> moved[] = {panel->takePicButton(), panel->audioCallButton(),
                                                 panel->videoCallButton()};
    for (long i = 0; i < 3; ++i) {
        EXPECT_EQ(moved[i]->tag(), 1001 + i);
        // The panel's own slotFrame gives the expected position, so the check holds for whatever
        // grid the panel computes.
        EXPECT_EQ(moved[i]->frame(), panel->slotFrame(i + 1));
    }
    EXPECT_EQ(panel->maxIndex(), 3);
    EXPECT_DOUBLE_EQ(panel->frame().size.height, 80);
    EXPECT_EQ(panel->pageControl()->frame(), ui::Rect(0, 60, 320, 20));

    // An index with no button changes nothing; the count stays at four buttons.
    panel->removeItematIndex(9);  // no button there
    EXPECT_EQ(panel->maxIndex(), 3);
}

// A button in slot 4 sits in the second row: the panel must be tall enough to reach it.
TEST_F(MorePanelTest, TheSecondRowIsAlwaysInReach) {
    // Whether the panel is 150 or 80 high depends only on whether slot 4 is filled. Group has 3 +
    // 2 = 5 buttons and Chat 5 + 1 − 1 = 5, so both need 150; Group 3 + 1 and Chat 5 − 1 both
    // leave four and stay at 80.
    struct Case {
        const char* name;
        ChatToolbarKind kind;
        int inserts;
        long remove;  // -1: none
        double height;
    };
    const Case cases[] = {
        {"group after two inserts", ChatToolbarKind::Group, 2, -1, 150},
        {"group after one insert", ChatToolbarKind::Group, 1, -1, 80},
        {"chat after an insert and a remove", ChatToolbarKind::Chat, 1, 0, 150},
        {"chat after a remove", ChatToolbarKind::Chat, 0, 0, 80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto panel = make(c.kind);
        for (int i = 0; i < c.inserts; ++i) panel->insertItemWithImage(image("loading1"), image("loading2"), "");
        if (c.remove >= 0) panel->removeItematIndex(c.remove);
        EXPECT_DOUBLE_EQ(panel->frame().size.height, c.height);
        auto last = slot(*panel, panel->maxIndex());
        ASSERT_TRUE(last);
        // Slot 4's bottom is 80 + 50 = 130, inside 150; without the taller frame it would sit past
        // an 80-high panel.
        EXPECT_LE(last->frame().maxY(), c.height);
    }
}

TEST_F(MorePanelTest, RemovingTheOnlyButtonOfAPageDropsThePage) {
    auto panel = make(ChatToolbarKind::Chat);
    for (int i = 0; i < 4; ++i) panel->insertItemWithImage(image("loading1"), image("loading2"), "");
    // After removing index 8, eight buttons fill page one exactly. The second page goes, the page
    // control hides, and the content width returns to one width of 320.
    panel->removeItematIndex(8);
    EXPECT_EQ(panel->pageControl()->numberOfPages(), 1);
    EXPECT_TRUE(panel->pageControl()->isHidden());
    EXPECT_EQ(panel->scrollview()->contentSize().width, 320);
}

TEST_F(MorePanelTest, UpdatingChangesOnlyAButtonThatIsThere) {
    auto panel = make(ChatToolbarKind::Group);
    // The subview count shows that updating slot 5, which is empty in a Group panel, adds no
    // button and leaves the button count unchanged.
    const auto before = panel->scrollview()->subviews().size();
    panel->updateItemWithImage(image("loading1"), image("loading2"), "none", 5);
    EXPECT_EQ(panel->scrollview()->subviews().size(), before);
    EXPECT_EQ(panel->maxIndex(), 2);

    // Updating a filled slot replaces both its images in place.
    panel->updateItemWithImage(image("loading1"), image("loading2"), "photo", 0);
    EXPECT_EQ(panel->photoButton()->imageForState(ui::ControlState::Normal)->name(), "loading1");
    EXPECT_EQ(panel->photoButton()->imageForState(ui::ControlState::Highlighted)->name(), "loading2");
}

// A colour registered through ui::Appearance replaces the background once the panel joins a
// window, and white is used when none is registered. Each case builds a fresh PlatformEnvironment
// so that a registration cannot carry over into the next case.
TEST(MorePanelAppearance, TheBackgroundComesFromTheAppearanceOnceShown) {
    struct Case {
        const char* name;
        std::optional<ui::Color> registered;
        ui::Color shown;
    };
    // The same 240/242/247 colour that the toolbar layout test expects on the more panel.
    const ui::Color room = ui::Color::colorWithRed(240 / 255.0, 242 / 255.0, 247 / 255.0, 1);
    for (const auto& c : {Case{"default", std::nullopt, ui::Color::whiteColor()}, Case{"the app's", room, room}}) {
        SCOPED_TRACE(c.name);
        dravo::test::PlatformEnvironment fresh;
        if (c.registered)
            ui::Appearance::of<ParleChatBarMoreView>().set("moreViewBackgroundColor", c.registered,
                                                          &ParleChatBarMoreView::setMoreViewBackgroundColor);
        auto panel = ParleChatBarMoreView::initWithFrame(ui::Rect(0, 0, 320, 80), ChatToolbarKind::Chat);
        panel->setBackgroundColor(ui::Color::redColor());  // the toolbar's own colour, until shown
        auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
        window->makeKeyAndVisible();
        window->addSubview(panel);
        EXPECT_EQ(panel->backgroundColor(), c.shown);
        panel->setMoreViewBackgroundColor(std::nullopt);
        EXPECT_EQ(panel->backgroundColor(), c.shown) << "no colour keeps the background";
    }
}

}  // namespace
