/*
 * Tests the chat time-row cell by building it at 320 x 30 inside a visible, laid-out window and
 * checking what its title label shows and where it sits. The label fills the cell's content view
 * minus 5 points on every side, and it follows the cell when the frame changes. Font and text
 * colour come from appearance defaults unless an appearance proxy value was set before the cell
 * was made. Setters must reach the label straight away.
 */
#include <gtest/gtest.h>

#include "chat-kit/cells/ParleMessageTimeCell.h"
#include "support/Harness.h"
#include "support/UiHarness.h"
#include "ui/Appearance.h"
#include "ui/Window.h"

namespace {

using dravo::ParleMessageTimeCell;

class MessageTimeCellTest : public dravo::test::PlatformTest {
protected:
    // A 320 x 30 row shown in a window, laid out.
    std::shared_ptr<ParleMessageTimeCell> shownRow(const std::string& title) {
        // Each call makes a new cell and a new window, and the fixture keeps only the latest
        // window, so a test that calls this twice is left holding the second window.
        auto cell = std::make_shared<ParleMessageTimeCell>(ui::TableViewCellStyle::Default,
                                                           ParleMessageTimeCell::cellIdentifier());
        cell->setFrame(ui::Rect(0, 0, 320, 30));
        cell->setTitle(title);
        // The window is stored in the fixture so the cell stays attached to a live, key window
        // while the test's checks run.
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        window->addSubview(cell);
        // The window is laid out first and then the cell, so the label's frame is final before the
        // caller reads it.
        window->layoutIfNeeded();
        cell->layoutIfNeeded();
        return cell;
    }
    std::shared_ptr<ui::Window> window;
};

TEST_F(MessageTimeCellTest, ShowsItsTitleCentredFivePointsInsideTheRow) {
    // The static identifier is also the reuse identifier the cell reports, which is checked again
    // below.
    EXPECT_EQ(ParleMessageTimeCell::cellIdentifier(), "MessageTimeCell");
    auto cell = shownRow("昨天 12:30");
    auto label = cell->titleLabel();
    EXPECT_EQ(cell->reuseIdentifier(), "MessageTimeCell");
    EXPECT_EQ(label->superview(), cell->contentView());
    EXPECT_EQ(label->text(), "昨天 12:30");
    EXPECT_EQ(cell->title(), "昨天 12:30");
    EXPECT_EQ(label->textAlignment(), ui::TextAlignment::Center);
    EXPECT_EQ(cell->contentView()->bounds(), ui::Rect(0, 0, 320, 30));
    // The inset works out as 320 - 2 x 5 = 310 wide and 30 - 2 x 5 = 20 high, at (5, 5). On
    // failure, describeTree prints the view hierarchy.
    EXPECT_EQ(label->frame(), ui::Rect(5, 5, 310, 20)) << dravo::test::describeTree(cell);
    EXPECT_EQ(label->backgroundColor(), ui::Color::clearColor());
    EXPECT_EQ(cell->backgroundColor(), ui::Color::clearColor());

    // After a resize and relayout the inset still holds: 200 - 10 = 190 and 50 - 10 = 40. This
    // shows the label tracks the cell's bounds rather than a fixed size.
    cell->setFrame(ui::Rect(0, 0, 200, 50));
    cell->layoutIfNeeded();
    EXPECT_EQ(label->frame(), ui::Rect(5, 5, 190, 40));
}

TEST_F(MessageTimeCellTest, TakesItsFontAndColourFromTheAppearanceDefaults) {
    auto cell = shownRow("12:30");
    EXPECT_EQ(cell->titleLabel()->font(), ui::Font::systemFontOfSize(12));
    EXPECT_EQ(cell->titleLabel()->textColor(), ui::Color::grayColor());
    EXPECT_EQ(cell->titleLabelFont(), ui::Font::systemFontOfSize(12));

    // A screen's own value stays: the defaults go only where nothing is set.
    auto& proxy = ui::Appearance::of<ParleMessageTimeCell>();
    // The proxy value is set before the themed cell is built, so that cell picks up red when it is
    // created. The font was never set on the proxy, so it keeps the 12-point default.
    proxy.set("titleLabelColor", ui::Color::redColor(), &ParleMessageTimeCell::setTitleLabelColor);
    auto themed = shownRow("12:31");
    EXPECT_EQ(themed->titleLabel()->textColor(), ui::Color::redColor());
    EXPECT_EQ(themed->titleLabel()->font(), ui::Font::systemFontOfSize(12));
    EXPECT_EQ(proxy.get<ui::Color>("titleLabelColor"), ui::Color::redColor());

    // Setters reach the label at once.
    themed->setTitleLabelFont(ui::Font::boldSystemFontOfSize(15));
    EXPECT_EQ(themed->titleLabel()->font(), ui::Font::boldSystemFontOfSize(15));
}

}  // namespace
