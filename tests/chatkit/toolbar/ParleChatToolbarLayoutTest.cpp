// Building the input bar, laying out its items, and its height as the text grows.
#include <string>

#include "chat-kit/emotion/ParleFaceView.h"
#include "chat-kit/panels/ParleRecordView.h"
#include "chatkit/toolbar/ToolbarTestSupport.h"
#include "ui/ImageView.h"

namespace dravo::test {
namespace {

// Groups the layout tests under their own name; makeBar, switchButton and typeText all come from
// ToolbarTest.
class ToolbarLayoutTest : public ToolbarTest {};

TEST_F(ToolbarLayoutTest, BuildsItsControlsForTheWidth) {
    for (double width : {320.0, 375.0}) {
        auto bar = makeBar(width);
        SCOPED_TRACE(width);
        // 621 is 667 less the 46 default height: the bar rests on the bottom edge of a 667-high
        // screen.
        EXPECT_EQ(bar->frame(), ui::Rect(0, 621, width, 46));
        EXPECT_EQ(switchButton(*bar)->frame(), ui::Rect(8, 5, 36, 36));
        // Right items are laid out from the right edge: more at width − 8 − 36 = width − 44, and
        // face one button and gap further left at width − 88.
        EXPECT_EQ(bar->moreButton()->frame(), ui::Rect(width - 44, 5, 36, 36));
        EXPECT_EQ(bar->faceButton()->frame(), ui::Rect(width - 88, 5, 36, 36));
        // The text view runs from 8 + 36 + 8 = 52 to 8 points left of the face button (width −
        // 96), so its width is width − 148, which is 172 at width 320.
        EXPECT_EQ(bar->inputTextView()->frame(), ui::Rect(52, 5, width - 148, 36));
        // The record button takes the text view's frame and stays hidden until the bar switches to
        // voice.
        EXPECT_EQ(bar->recordButton()->frame(), ui::Rect(52, 5, width - 148, 36));
        EXPECT_TRUE(bar->recordButton()->isHidden());
        EXPECT_EQ(bar->toolbarView()->frame(), ui::Rect(0, 0, width, 46));
        EXPECT_EQ(bar->previousTextViewContentHeight(), 36);
        EXPECT_EQ(bar->inputTextView()->placeHolder(), "输入新消息");
        EXPECT_EQ(bar->inputTextView()->returnKeyType(), ui::ReturnKeyType::Send);
        EXPECT_TRUE(bar->inputTextView()->enablesReturnKeyAutomatically());
        EXPECT_EQ(bar->recordButton()->titleForState(ui::ControlState::Normal), "按住 说话");
        EXPECT_EQ(bar->recordButton()->titleForState(ui::ControlState::Highlighted), "松开 发送");

        // The panels wait under the inner view, as wide as the bar.
        auto face = std::dynamic_pointer_cast<ParleFaceView>(bar->faceView());
        ASSERT_TRUE(face);
        // The face panel is 180 high and starts at y 46, just below the inner view.
        EXPECT_EQ(face->frame(), ui::Rect(0, 46, width, 180));
        EXPECT_EQ(face->delegate().get(), static_cast<PKFaceDelegate*>(bar.get()));
        auto more = std::dynamic_pointer_cast<ParleChatBarMoreView>(bar->moreView());
        ASSERT_TRUE(more);
        EXPECT_EQ(more->type(), ChatToolbarKind::Group);
        EXPECT_EQ(more->frame().width(), width);
        EXPECT_EQ(more->frame().minY(), 46);
        EXPECT_EQ(more->backgroundColor(), ui::Color::colorWithRed(240 / 255.0, 242 / 255.0, 247 / 255.0));
        // The record overlay has a fixed frame whatever the bar's width, and has no superview
        // until recording.
        EXPECT_EQ(bar->recordView()->frame(), ui::Rect(90, 130, 140, 140));
        EXPECT_TRUE(std::dynamic_pointer_cast<ParleRecordView>(bar->recordView()));
        EXPECT_EQ(bar->recordView()->superview(), nullptr);
        EXPECT_EQ(bar->activityButtomView(), nullptr);
        bar->removeFromSuperview();
    }
}

TEST_F(ToolbarLayoutTest, SettingsAndKinds) {
    EXPECT_EQ(ParleChatToolbar::defaultHeight(), 46);
    auto plain = ParleChatToolbar::initWithFrame(ui::Rect(0, 600, 320, 30));
    // The minimum is 5 + 36 + 5 = 46, so a requested height of 30 becomes 46.
    EXPECT_EQ(plain->frame(), ui::Rect(0, 600, 320, 46));  // lower than 46: 46
    EXPECT_EQ(plain->chatBarType(), ChatToolbarKind::Group);
    EXPECT_EQ(plain->horizontalPadding(), 8);
    EXPECT_EQ(plain->verticalPadding(), 5);
    EXPECT_EQ(plain->inputViewMinHeight(), 36);
    EXPECT_EQ(plain->inputViewMaxHeight(), 150);

    auto chat = ParleChatToolbar::initWithFrame(ui::Rect(0, 600, 320, 60), ChatToolbarKind::Chat);
    EXPECT_EQ(chat->frame().height(), 60);  // higher stays
    EXPECT_EQ(std::dynamic_pointer_cast<ParleChatBarMoreView>(chat->moreView())->type(), ChatToolbarKind::Chat);

    // With a horizontal padding of 4, a vertical padding of 10 and a minimum input height of 30,
    // the height is 10 + 30 + 10 = 50. The switch sits at (4, 10) and is 30 square, and the text
    // view starts at 4 + 30 + 4 = 38.
    auto custom = ParleChatToolbar::initWithFrame(ui::Rect(0, 0, 320, 10), 4, 10, 30, 90, ChatToolbarKind::Chat);
    EXPECT_EQ(custom->frame().height(), 50);
    EXPECT_EQ(switchButton(*custom)->frame(), ui::Rect(4, 10, 30, 30));
    EXPECT_EQ(custom->inputTextView()->frame().minX(), 38);
}

TEST_F(ToolbarLayoutTest, ItemListsSkipEntriesWithoutAButton) {
    auto bar = makeBar(320);
    auto oldSwitch = switchButton(*bar);
    auto wide = std::make_shared<ui::Button>(ui::Rect(0, 0, 50, 30));
    auto unsized = std::make_shared<ui::Button>();
    auto tall = std::make_shared<ui::Button>(ui::Rect(0, 0, 0, 20));  // no width: a square
    // The plain object and the item without a button get no place in the layout, yet all four
    // entries stay in the stored list.
    bar->setInputViewLeftItems({std::make_shared<fnd::Object>(), std::make_shared<ParleChatToolbarItem>(wide, nullptr),
                                std::make_shared<ParleChatToolbarItem>(nullptr, nullptr),
                                std::make_shared<ParleChatToolbarItem>(unsized, nullptr)});
    EXPECT_EQ(oldSwitch->superview(), nullptr);
    EXPECT_EQ(bar->inputViewLeftItems().size(), 4u);
    // A button that has a size keeps it and is centred vertically: (46 − 30) / 2 = 8.
    EXPECT_EQ(wide->frame(), ui::Rect(8, 8, 50, 30));
    // A button with no size becomes the 36-square default at y 5, placed after the wide one: 8 +
    // 50 + 8 = 66.
    EXPECT_EQ(unsized->frame(), ui::Rect(66, 5, 36, 36));
    EXPECT_EQ(wide->superview(), bar->toolbarView());
    // The text view now starts at 66 + 36 + 8 = 110 and still ends at 320 − 96 = 224, so it is 114
    // wide.
    EXPECT_EQ(bar->inputTextView()->frame(), ui::Rect(110, 5, 114, 36));
    EXPECT_EQ(bar->recordButton()->frame(), ui::Rect(110, 5, 114, 36));

    auto oldFace = bar->faceButton();
    // The null entry in the list is skipped.
    bar->setInputViewRightItems({std::make_shared<ParleChatToolbarItem>(tall, bar->faceView()), nullptr});
    EXPECT_EQ(oldFace->superview(), nullptr);
    // A button with a height but no width becomes a 20 square centred at (46 − 20) / 2 = 13, at x
    // 320 − 8 − 20 = 292. The text view then ends at 284 and is 174 wide.
    EXPECT_EQ(tall->frame(), ui::Rect(292, 13, 20, 20));
    EXPECT_EQ(bar->inputTextView()->frame(), ui::Rect(110, 5, 174, 36));
    EXPECT_EQ(bar->recordButton()->frame(), ui::Rect(110, 5, 174, 36));
}

TEST_F(ToolbarLayoutTest, TheBarGrowsWithTheTextUpToItsMaximum) {
    auto bar = makeBar(320);
    auto delegate = std::make_shared<AnsweringToolbarDelegate>();
    bar->setDelegate(delegate);
    auto field = bar->inputTextView();
    // 172 wide less the line padding: 20 letters of 8 points a line; 19.2 points
    // a line and 16 of insets. The keyboard (216) is under the bar while typing.
    ASSERT_TRUE(typeText(field, std::string(20, 'a')));
    // One line keeps the bar at 46, and the reported height adds the 216-point keyboard: 46 + 216
    // = 262.
    EXPECT_EQ(delegate->heights, (std::vector<double>{262}));
    EXPECT_EQ(bar->toolbarView()->frame().height(), 46);

    // Two lines need 16 + 2 × 19.2 = 54.4, rounded up to 55. The inner view becomes 55 + 10 = 65
    // and the report 65 + 216 = 281.
    ASSERT_TRUE(typeText(field, "b"));  // a second line: 55
    EXPECT_EQ(delegate->heights, (std::vector<double>{262, 281}));
    // The bar spans the inner view plus the keyboard and ends at 667, so it starts at y 667 − 281
    // = 386.
    EXPECT_EQ(bar->frame(), ui::Rect(0, 667 - 281, 320, 281));
    EXPECT_EQ(bar->toolbarView()->frame(), ui::Rect(0, 0, 320, 65));
    EXPECT_EQ(field->frame().height(), 55);
    // The buttons keep a 5-point bottom margin: 65 − 5 − 36 = 24.
    EXPECT_EQ(switchButton(*bar)->frame().minY(), 24);  // the buttons stay at the bottom of the inner view

    // Nineteen letters finish line two and 120 more fill six more lines, eight in all. That needs
    // 16 + 8 × 19.2 = 169.6, so the text view is capped at 150 and the inner view at 160.
    ASSERT_TRUE(typeText(field, std::string(19 + 20 * 6, 'c')));  // eight lines
    EXPECT_EQ(delegate->heights.back(), 160 + 216);
    EXPECT_EQ(bar->toolbarView()->frame().height(), 160);
    EXPECT_EQ(bar->frame().maxY(), 667);
    EXPECT_EQ(bar->previousTextViewContentHeight(), 150);
    // Every height reported once, growing.
    for (std::size_t i = 1; i < delegate->heights.size(); ++i) EXPECT_LT(delegate->heights[i - 1], delegate->heights[i]);
    const std::size_t reports = delegate->heights.size();

    // The text view is already at its 150 maximum, so a ninth line changes no height and no report
    // is sent.
    ASSERT_TRUE(typeText(field, std::string(20, 'd')));  // a ninth line: still 150, no report
    EXPECT_EQ(delegate->heights.size(), reports);
    EXPECT_EQ(bar->toolbarView()->frame().height(), 160);

    // The send key sends the text; the bar falls back to one line, reported once.
    const std::string typed = field->text();
    // typeText answers false for the newline, and the send key hands the whole text to the
    // delegate's sent list.
    EXPECT_FALSE(typeText(field, "\n"));
    ASSERT_EQ(delegate->sent.size(), 1u);
    EXPECT_EQ(delegate->sent[0].text, typed);
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(delegate->heights.size(), reports + 1);
    // The bar drops back to one line, reported once as 46 + 216 = 262.
    EXPECT_EQ(delegate->heights.back(), 46 + 216);
    EXPECT_EQ(bar->toolbarView()->frame().height(), 46);
    EXPECT_EQ(bar->frame().maxY(), 667);
}

}  // namespace
}  // namespace dravo::test
