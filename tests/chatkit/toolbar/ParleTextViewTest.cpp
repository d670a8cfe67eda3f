// The input field: placeholder cutting and drawing, line estimates, defaults.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "chat-kit/toolbar/ParleTextView.h"
#include "foundation/Utf16.h"
#include "media/Device.h"
#include "support/Harness.h"
#include "support/UiHarness.h"
#include "ui/GraphicsContext.h"
#include "ui/Label.h"
#include "ui/TextMetrics.h"
#include "ui/Window.h"

namespace dravo::test {
namespace {

// Each test gets a 172 × 36 field at (52, 5) inside a visible key window.
class ParleTextViewTest : public PlatformTest {
protected:
    void SetUp() override {
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        field = std::make_shared<ParleTextView>(ui::Rect(52, 5, 172, 36));
        window->addSubview(field);
        runUntilIdle();
    }
    // The device idiom changes the placeholder limit and the line estimates, so cases set it
    // before they act.
    static void setIdiom(media::UserInterfaceIdiom idiom) { media::Device::currentDevice().setUserInterfaceIdiom(idiom); }
    // The placeholder texts drawn by a fresh drawing of the field.
    std::vector<ui::TextDrawOperation> drawnPlaceholders() { return field->renderDrawing()->texts(); }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ParleTextView> field;
};

// Returns n copies of s; a zero or negative n gives an empty string.
std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

TEST_F(ParleTextViewTest, LongPlaceholdersAreCutToALineLessEightCharacters) {
    struct Case {
        media::UserInterfaceIdiom idiom;
        std::string placeHolder;
        std::string stored;
    };
    const std::string letters = "abcdefghijklmnopqrstuvwxyz";
    // On a phone, a placeholder of up to 33 UTF-16 units is kept whole; a longer one keeps 25
    // units, trims its spaces and adds "...". A pad keeps 109 and cuts to 101. In the first case,
    // 24 letters, a space and 15 x make 40 units; the cut at 25 keeps the letters and the space,
    // and the space is trimmed.
    const Case cases[] = {
        {media::UserInterfaceIdiom::Phone, letters.substr(0, 24) + " " + repeat("x", 15),  // 40: cut at 25, trimmed
         letters.substr(0, 24) + "..."},
        {media::UserInterfaceIdiom::Phone, repeat("y", 40), repeat("y", 25) + "..."},
        {media::UserInterfaceIdiom::Phone, repeat("z", 33), repeat("z", 33)},
        {media::UserInterfaceIdiom::Phone, repeat("z", 34), repeat("z", 25) + "..."},
        {media::UserInterfaceIdiom::Phone, repeat("输", 40), repeat("输", 25) + "..."},
        // Characters are UTF-16 units; a cut never splits an emoji's halves.
        {media::UserInterfaceIdiom::Phone, repeat("a", 24) + repeat("\U0001F600", 8), repeat("a", 24) + "..."},
        {media::UserInterfaceIdiom::Phone, "  " + repeat("w", 38), repeat("w", 23) + "..."},
        {media::UserInterfaceIdiom::Pad, repeat("q", 109), repeat("q", 109)},
        {media::UserInterfaceIdiom::Pad, repeat("q", 110), repeat("q", 101) + "..."},
        {media::UserInterfaceIdiom::Phone, "", ""},
    };
    for (const auto& c : cases) {
        setIdiom(c.idiom);
        // A new view for each case, built after the idiom is set.
        auto view = std::make_shared<ParleTextView>(ui::Rect(0, 0, 100, 36));
        view->setPlaceHolder(c.placeHolder);
        EXPECT_EQ(view->placeHolder(), c.stored) << c.placeHolder;
    }
}

TEST_F(ParleTextViewTest, TheSamePlaceholderOrColourIsNotRedrawn) {
    field->setPlaceHolder("输入新消息");
    // Counts redraw requests from here on, so only the setters that follow are measured.
    const long afterFirst = field->setNeedsDisplayCount();
    field->setPlaceHolder("输入新消息");
    EXPECT_EQ(field->setNeedsDisplayCount(), afterFirst);
    field->setPlaceHolder("说点什么");
    EXPECT_EQ(field->setNeedsDisplayCount(), afterFirst + 1);

    field->setPlaceHolderTextColor(ui::Color::lightGrayColor());  // the default
    EXPECT_EQ(field->setNeedsDisplayCount(), afterFirst + 1);
    field->setPlaceHolderTextColor(ui::Color::redColor());
    EXPECT_EQ(field->setNeedsDisplayCount(), afterFirst + 2);
}

TEST_F(ParleTextViewTest, LineEstimates) {
    struct Case {
        media::UserInterfaceIdiom idiom;
        std::string text;
        long lines;
    };
    const Case cases[] = {
        {media::UserInterfaceIdiom::Phone, "", 1},
        {media::UserInterfaceIdiom::Phone, repeat("a", 32), 1},
        {media::UserInterfaceIdiom::Phone, repeat("a", 33), 2},
        {media::UserInterfaceIdiom::Phone, repeat("a", 66), 3},
        {media::UserInterfaceIdiom::Phone, repeat("\U0001F600", 17), 2},  // 34 units
        {media::UserInterfaceIdiom::Pad, repeat("a", 108), 1},
        {media::UserInterfaceIdiom::Pad, repeat("a", 109), 2},
        {media::UserInterfaceIdiom::Unspecified, repeat("a", 109), 2},  // not a phone: a tablet's lines
    };
    for (const auto& c : cases) {
        setIdiom(c.idiom);
        EXPECT_EQ(ParleTextView::numberOfLinesForMessage(c.text), c.lines) << c.text.size();
    }
    setIdiom(media::UserInterfaceIdiom::Phone);
    field->setText(repeat("b", 40));
    // The instance method estimates from the field's own text: 40 units on a phone are two lines.
    EXPECT_EQ(field->numberOfLinesOfText(), 2);
}

TEST_F(ParleTextViewTest, ThePlaceholderShowsOnlyWhileTheFieldIsEmpty) {
    field->setPlaceHolder("输入新消息");
    field->setTextAlignment(ui::TextAlignment::Center);
    auto drawn = drawnPlaceholders();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].text, "输入新消息");
    // The placeholder is drawn at (10, 7) in the field's 172 × 36 size, in the field's font and
    // alignment, light grey, truncated at the tail.
    EXPECT_EQ(drawn[0].rect, ui::Rect(10, 7, 172, 36));
    EXPECT_EQ(drawn[0].font, ui::Font::systemFontOfSize(16));
    EXPECT_EQ(drawn[0].color, ui::Color::lightGrayColor());
    EXPECT_EQ(drawn[0].alignment, ui::TextAlignment::Center);
    EXPECT_EQ(drawn[0].lineBreakMode, ui::LineBreakMode::TruncatingTail);

    // Typing the first character asks for a redraw at once, which draws no placeholder.
    runUntilIdle();
    // Read after runUntilIdle, so only the redraws caused by typing are counted.
    long before = field->setNeedsDisplayCount();
    ASSERT_TRUE(typeText(field, "h"));
    EXPECT_GT(field->setNeedsDisplayCount(), before);
    EXPECT_TRUE(drawnPlaceholders().empty());

    before = field->setNeedsDisplayCount();
    // Deleting back to empty asks for a redraw, and the placeholder returns.
    ASSERT_TRUE(deleteBackward(field));
    EXPECT_GT(field->setNeedsDisplayCount(), before);
    EXPECT_EQ(drawnPlaceholders().size(), 1u);

    // Every setter counts, from the base class too.
    ui::TextView& base = *field;
    // Setters reached through the ui::TextView base must update the placeholder as well.
    base.setAttributedText(ui::AttributedString("x"));
    EXPECT_TRUE(drawnPlaceholders().empty());
    base.setText("");
    EXPECT_EQ(drawnPlaceholders().size(), 1u);
    // An empty placeholder draws nothing, even on an empty field.
    field->setPlaceHolder("");
    EXPECT_TRUE(drawnPlaceholders().empty());
}

TEST_F(ParleTextViewTest, Defaults) {
    EXPECT_EQ(field->font(), ui::Font::systemFontOfSize(16));
    EXPECT_EQ(field->textColor(), ui::Color::blackColor());
    EXPECT_EQ(field->backgroundColor(), ui::Color::whiteColor());
    EXPECT_EQ(field->placeHolderTextColor(), ui::Color::lightGrayColor());
    EXPECT_EQ(field->autoresizingMask(), ui::Autoresizing::FlexibleWidth);
    EXPECT_EQ(field->scrollIndicatorInsets(), (ui::EdgeInsets{10, 0, 10, 8}));
    EXPECT_EQ(field->contentInset(), (ui::EdgeInsets{0, 0, 0, 0}));
    EXPECT_TRUE(field->isScrollEnabled());
    EXPECT_FALSE(field->scrollsToTop());
    EXPECT_EQ(field->returnKeyType(), ui::ReturnKeyType::Default);
    EXPECT_EQ(field->textAlignment(), ui::TextAlignment::Left);
}

}  // namespace
}  // namespace dravo::test
