/*
 * Tests ETUIUtil's view factories. Buttons, labels, image views and bar items are built with the
 * given frames, fonts, colours and tags, added to a host view when one is given, and wired to a
 * target and action so taps can be counted. Receiver records each call. The fixture gives every
 * test a 375 by 667 host and a new receiver held by shared_ptr. Expected sizes come from the
 * platform system font, whose character widths the comments state.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/util/ETUIUtil.h"
#include "foundation/Object.h"
#include "support/Harness.h"
#include "ui/Image.h"

namespace dravo {
namespace {

// Action target: pressed counts actions that take no argument, and pressedBy keeps each sender so
// a test can check which control fired.
class Receiver : public fnd::Object {
public:
    void pressed() { ++presses; }
    void pressedBy(ui::Control& sender) { senders.push_back(&sender); }
    int presses = 0;
    std::vector<ui::Control*> senders;
};

class ETUIUtilTest : public dravo::test::PlatformTest {
protected:
    std::shared_ptr<ui::View> host = std::make_shared<ui::View>(ui::Rect(0, 0, 375, 667));
    std::shared_ptr<Receiver> receiver = std::make_shared<Receiver>();
};

TEST_F(ETUIUtilTest, TitledButtonIsAddedAndSendsItsActionToALiveTargetOnly) {
    // The target is the receiver paired with a member function. The button is added to host and
    // keeps its title and title colour for both the normal and highlighted states.
    auto button = ETUIUtil::drawButtonInView(host, ui::Rect(100, 50, 175, 50), "微信支付", ui::Color::blueColor(),
                                             {receiver, &Receiver::pressed});
    ASSERT_TRUE(button);
    EXPECT_EQ(button->superview(), host);
    EXPECT_EQ(button->frame(), ui::Rect(100, 50, 175, 50));
    EXPECT_EQ(button->buttonType(), ui::ButtonType::Custom);
    for (auto state : {ui::ControlState::Normal, ui::ControlState::Highlighted}) {
        EXPECT_EQ(button->titleForState(state), "微信支付");
        EXPECT_EQ(button->titleColorForState(state), ui::Color::blueColor());
    }
    EXPECT_EQ(button->titleLabel()->font(), ui::Font::systemFontOfSize(14));

    // tap reports true and delivers one touch-up-inside action.
    EXPECT_TRUE(button->tap());
    EXPECT_EQ(receiver->presses, 1);
    button->touchDown();
    button->touchUpOutside();
    EXPECT_EQ(receiver->presses, 1);  // only touch-up-inside counts

    receiver.reset();  // the button does not keep its target alive
    EXPECT_TRUE(button->tap());
}

TEST_F(ETUIUtilTest, IconButtonsAndImageViewsCarryTagsAndNoImageForAMissingName) {
    // std::nullopt as the image name gives a button with no image and the default tag 0. The
    // action that takes a sender receives this very button.
    auto plain = ETUIUtil::drawButtonInView(host, ui::Rect(0, 20, 50, 44), std::nullopt, {receiver, &Receiver::pressedBy});
    EXPECT_EQ(plain->imageForState(ui::ControlState::Normal), nullptr);
    EXPECT_EQ(plain->tag(), 0);
    plain->tap();
    ASSERT_EQ(receiver->senders.size(), 1u);
    EXPECT_EQ(receiver->senders.front(), plain.get());

    // An image name that does not resolve also leaves the image empty, and a null target adds no
    // action at all.
    auto tagged = ETUIUtil::drawButtonInView(host, ui::Rect(0, 2, 125, 42), "no-such-image", nullptr, 3);
    EXPECT_EQ(tagged->tag(), 3);
    EXPECT_EQ(tagged->imageForState(ui::ControlState::Normal), nullptr);
    EXPECT_EQ(tagged->actionCount(ui::ControlEvents::AllEvents), 0u);

    auto image = ETUIUtil::drawCustomImgViewInView(host, ui::Rect(16, 34, 12, 18), "no-such-image", 9);
    EXPECT_EQ(image->frame(), ui::Rect(16, 34, 12, 18));
    EXPECT_EQ(image->image(), nullptr);
    EXPECT_EQ(image->tag(), 9);
    EXPECT_EQ(host->viewWithTag(9), image);
    // The three subviews are plain, tagged and image; the loose view made below is not among them.
    EXPECT_EQ(host->subviews().size(), 3u);

    // Nothing to add to: the view is still made.
    auto loose = ETUIUtil::drawButtonInView(nullptr, ui::Rect(0, 0, 1, 1), std::nullopt, {});
    ASSERT_TRUE(loose);
    EXPECT_EQ(loose->superview(), nullptr);
}

TEST_F(ETUIUtilTest, LabelsAreLeftAlignedWithTheirFontTextTagAndColour) {
    ui::Font font = ui::Font::systemFontOfSize(12);
    // Labels default to a clear background and left alignment. A nullopt text reads as empty, and
    // the trailing argument sets a tag (as a long) or a text colour.
    auto label = ETUIUtil::drawLabelInView(host, ui::Rect(12, 10, 46, 46), font, "合同");
    EXPECT_EQ(label->superview(), host);
    EXPECT_EQ(label->backgroundColor(), ui::Color::clearColor());
    EXPECT_EQ(label->textAlignment(), ui::TextAlignment::Left);
    EXPECT_EQ(label->font(), font);
    EXPECT_EQ(label->text(), "合同");

    EXPECT_EQ(ETUIUtil::drawLabelInView(host, ui::Rect(), font, std::nullopt)->text(), "");
    EXPECT_EQ(ETUIUtil::drawLabelInView(host, ui::Rect(), font, "a", 77L)->tag(), 77);
    auto coloured = ETUIUtil::drawLabelInView(host, ui::Rect(), font, "a", ui::Color::redColor());
    EXPECT_EQ(coloured->textColor(), ui::Color::redColor());
    EXPECT_EQ(coloured->textAlignment(), ui::TextAlignment::Left);
}

TEST_F(ETUIUtilTest, MultiLineLabelTakesTheHeightItsTextNeeds) {
    ui::Font font = ui::Font::systemFontOfSize(10);  // CJK 10 pt wide, lines 12 pt high
    const std::string text = "服务内容包括合同审核与起草";   // 13 characters: 5 + 5 + 3 at 50 pt
    // Only the frame's width is kept. The height of 5 is replaced by what the text needs, and
    // numberOfLines 0 lets every line show. With false the frame stays as given, with one line,
    // and an empty text gets height 0.
    auto multi = ETUIUtil::drawLabelInViewIsMutiLine(host, ui::Rect(10, 10, 50, 5), font, text, true);
    EXPECT_EQ(multi->frame(), ui::Rect(10, 10, 50, 36));
    EXPECT_EQ(multi->numberOfLines(), 0);
    EXPECT_EQ(multi->textColor(), ui::Color::grayColor());
    EXPECT_EQ(multi->textAlignment(), ui::TextAlignment::Left);
    EXPECT_EQ(multi->displayedLines().size(), 3u);

    auto single = ETUIUtil::drawLabelInViewIsMutiLine(host, ui::Rect(10, 10, 50, 5), font, text, false);
    EXPECT_EQ(single->frame(), ui::Rect(10, 10, 50, 5));
    EXPECT_EQ(single->numberOfLines(), 1);
    EXPECT_EQ(single->textColor(), ui::Color::grayColor());

    auto empty = ETUIUtil::drawLabelInViewIsMutiLine(host, ui::Rect(10, 10, 50, 5), font, "", true);
    EXPECT_EQ(empty->frame().size.height, 0);
}

TEST_F(ETUIUtilTest, DefaultTextButtonsAreSizedToTheirTitle) {
    // System 14: a Chinese character is 14 pt wide, an ASCII one 7.
    auto ok = ETUIUtil::createDefaultButtonWithText("确定", {receiver, &Receiver::pressed});
    // The width is the title width plus 20 and the height is 30: two 14-pt characters give 28, and
    // 28 + 20 = 48. The title is white on a clear background.
    EXPECT_EQ(ok->frame(), ui::Rect(0, 0, 48, 30));
    EXPECT_EQ(ok->titleForState(ui::ControlState::Normal), "确定");
    EXPECT_EQ(ok->titleColorForState(ui::ControlState::Normal), ui::Color::whiteColor());
    EXPECT_EQ(ok->backgroundColor(), ui::Color::clearColor());
    ok->tap();
    EXPECT_EQ(receiver->presses, 1);

    // The title is measured within 70 x 15, so a long one does not widen the button past 90.
    auto longTitle = ETUIUtil::createDefaultButtonWithText("abcdefghijklmnopqrstuvwxyz", {});
    EXPECT_LE(longTitle->frame().size.width, 90);
    // 26 letters at 7 pt would need 182 pt. A width above 70 and at most 90 therefore shows the
    // title is capped at 70 before the 20 of padding is added.
    EXPECT_GT(longTitle->frame().size.width, 70);
    EXPECT_EQ(longTitle->actionCount(ui::ControlEvents::AllEvents), 0u);

    auto item = ETUIUtil::createBarButtonItemWithText("确定", {});
    auto custom = std::dynamic_pointer_cast<ui::Button>(item->customView());
    ASSERT_TRUE(custom);
    // The bar item wraps the same 48 by 30 button as its custom view.
    EXPECT_EQ(custom->frame(), ui::Rect(0, 0, 48, 30));

    auto arrow = ETUIUtil::createArrowBarButtonItemWithText("返回", {receiver, &Receiver::pressed});
    auto arrowButton = std::dynamic_pointer_cast<ui::Button>(arrow->customView());
    ASSERT_TRUE(arrowButton);
    // For the same two-character title the arrow variant is 5 pt wider than the plain text button,
    // 53 against 48. Pressing the item fires the button's action.
    EXPECT_EQ(arrowButton->frame(), ui::Rect(0, 0, 53, 30));
    arrow->press();
    EXPECT_EQ(receiver->presses, 2);
}

TEST_F(ETUIUtilTest, ImageButtonsTakeTheImageSizeOrTheFixedOverseaSize) {
    auto normal = ui::Image::imageWithColor(ui::Color::redColor(), ui::Size{30, 20});
    auto highlighted = ui::Image::imageWithColor(ui::Color::blueColor(), ui::Size{30, 20});

    auto button = ETUIUtil::createDefaultButtonWithImage(normal, highlighted, {receiver, &Receiver::pressed});
    // The button takes the normal image's size, 30 by 20; with no images it is 0 by 0.
    EXPECT_EQ(button->frame(), ui::Rect(0, 0, 30, 20));
    EXPECT_EQ(button->imageForState(ui::ControlState::Normal), normal);
    EXPECT_EQ(button->imageForState(ui::ControlState::Highlighted), highlighted);
    button->tap();
    EXPECT_EQ(receiver->presses, 1);

    auto oversea = ETUIUtil::createOverSeaDefaultButtonWithImage(normal, highlighted, {});
    // The oversea variant is 24 by 14 although both images are 30 by 20.
    EXPECT_EQ(oversea->frame(), ui::Rect(0, 0, 24, 14));
    EXPECT_EQ(oversea->actionCount(ui::ControlEvents::AllEvents), 0u);

    EXPECT_EQ(ETUIUtil::createDefaultButtonWithImage(nullptr, nullptr, {})->frame(), ui::Rect(0, 0, 0, 0));
    EXPECT_EQ(ETUIUtil::createBarButtonWithImage(normal, highlighted, {})->customView()->frame(),
              ui::Rect(0, 0, 30, 20));
    EXPECT_EQ(ETUIUtil::createOverSeaBarButtonWithImage(normal, highlighted, {})->customView()->frame(),
              ui::Rect(0, 0, 24, 14));
}

TEST_F(ETUIUtilTest, ButtonWithTextUsesTheGivenBackgroundsAndPlainViewsAreNotAdded) {
    auto normal = ui::Image::imageWithColor(ui::Color::redColor(), ui::Size{4, 4});
    auto select = ui::Image::imageWithColor(ui::Color::blueColor(), ui::Size{4, 4});
    auto button = ETUIUtil::createButtonWithText("提交", normal, select, ui::Color::blackColor(), {},
                                                 ui::Rect(1, 2, 3, 4));
    // The two images become background images, not foreground ones. The button, like the view from
    // drawViewWithFrame, is not added to any view.
    EXPECT_EQ(button->frame(), ui::Rect(1, 2, 3, 4));
    EXPECT_EQ(button->backgroundImageForState(ui::ControlState::Normal), normal);
    EXPECT_EQ(button->backgroundImageForState(ui::ControlState::Highlighted), select);
    EXPECT_EQ(button->titleColorForState(ui::ControlState::Normal), ui::Color::blackColor());
    EXPECT_EQ(button->superview(), nullptr);

    auto plain = ETUIUtil::drawViewWithFrame(ui::Rect(0, 64, 375, 603), ui::Color::whiteColor());
    EXPECT_EQ(plain->frame(), ui::Rect(0, 64, 375, 603));
    EXPECT_EQ(plain->backgroundColor(), ui::Color::whiteColor());
    EXPECT_EQ(plain->superview(), nullptr);
}

TEST_F(ETUIUtilTest, TextSizeWrapsAndTruncatesWithinTheBox) {
    ui::Font font = ui::Font::systemFontOfSize(10);
    EXPECT_EQ(ETUIUtil::text("abcd", ui::Size{100, 100}, font), (ui::Size{20, 12}));
    EXPECT_EQ(ETUIUtil::text("abcd", ui::Size{10, 100}, font), (ui::Size{10, 24}));
    // The box caps the height: two lines would need 24, but only one 12-pt line fits, so the
    // result is 12 high.
    EXPECT_EQ(ETUIUtil::text("abcd", ui::Size{10, 12}, font).height, 12);  // one line fits
}

}  // namespace
}  // namespace dravo
