/*
 * Checks that a PlaceholderTextView shows its hint label exactly while the user has left the box
 * empty, and that hint text, font and colour given to the box reach that label. Before each test
 * the fixture puts one 347 by 135 box into a key, visible window. hintShown reads only the label's
 * hidden flag, so every expectation here is about visibility and never about the box's own text.
 */
#include <gtest/gtest.h>

#include <memory>

#include "common/util/ETColor.h"
#include "consultation-pages/forms/PlaceholderTextView.h"
#include "support/Harness.h"
#include "support/UiHarness.h"
#include "ui/Screen.h"
#include "ui/Window.h"

namespace dravo {
namespace {

class PlaceholderTextViewTest : public test::PlatformTest {
protected:
    void SetUp() override {
        window = std::make_shared<ui::Window>(ui::Screen::mainScreen().bounds());
        window->makeKeyAndVisible();
        box = PlaceholderTextView::initWithFrame(ui::Rect(14, 142, 347, 135));
        window->addSubview(box);
    }
    bool hintShown() { return !box->PlaceholderLabel()->isHidden(); }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<PlaceholderTextView> box;
};

TEST_F(PlaceholderTextViewTest, TheHintShowsExactlyWhileTheUserLeftNoText) {
    box->setPlaceholder("请添加备注");
    auto label = box->PlaceholderLabel();
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "请添加备注");
    // The label is inset 5 from the left and 2 from the top, so its width is 347 - 2 × 5 = 337.
    EXPECT_EQ(label->frame(), ui::Rect(5, 2, 337, 30));
    EXPECT_EQ(label->textColor(), ETColor::colorWithHex(0xC0C0C0, 1));
    EXPECT_EQ(label->font(), box->font()) << "without a font of its own, the box's";
    EXPECT_TRUE(hintShown());

    ASSERT_TRUE(test::typeText(box, "加"));
    EXPECT_FALSE(hintShown());
    ASSERT_TRUE(test::deleteBackward(box));
    EXPECT_TRUE(hintShown()) << "emptied by the user";

    // Text from code tells no one: the hint stays until the next edit.
    box->setText("草稿");
    EXPECT_TRUE(hintShown());
    ASSERT_TRUE(test::typeText(box, "。"));
    EXPECT_FALSE(hintShown());

    // Another box's edits are not this one's.
    auto other = PlaceholderTextView::initWithFrame(ui::Rect(0, 0, 100, 40));
    window->addSubview(other);
    // Three backward deletes remove the two-character draft and the typed mark, so the box is
    // emptied by an edit and the hint returns.
    ASSERT_TRUE(test::deleteBackward(box, 3));
    EXPECT_TRUE(hintShown());
    ASSERT_TRUE(test::typeText(other, "x"));
    EXPECT_TRUE(hintShown());
}

TEST_F(PlaceholderTextViewTest, AnEmptyPlaceholderHidesTheHintAndLookChangesApplyAtOnce) {
    box->setPlaceholder("请添加备注");
    box->setPlaceholder("");
    EXPECT_FALSE(hintShown());
    EXPECT_EQ(box->PlaceholderLabel()->text(), "请添加备注") << "the label keeps its last text";
    box->setPlaceholder("另一个提示");
    EXPECT_FALSE(hintShown()) << "a new placeholder does not show a hidden hint";
    EXPECT_EQ(box->PlaceholderLabel()->text(), "另一个提示");

    // Font and colour set later are copied onto the existing label straight away, with no edit
    // needed to apply them.
    box->setPlaceholderFont(ui::Font::boldSystemFontOfSize(15));
    box->setPlaceholderColor(ui::Color::redColor());
    EXPECT_EQ(box->PlaceholderLabel()->font(), ui::Font::boldSystemFontOfSize(15));
    EXPECT_EQ(box->PlaceholderLabel()->textColor(), ui::Color::redColor());
}

}  // namespace
}  // namespace dravo
