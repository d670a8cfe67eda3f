/*
 * Checks the constraint engine and the visual format parser against concrete frames. The cases are
 * a table cell row whose left edges are swapped at run time, border lines built from visual
 * formats, formats that fail to parse, width caps on labels, and changes that take effect only in
 * the next layout pass. Tests build views with autoresizing translation off, add constraints to a
 * holder view, lay out and compare frames. Replacement constraints are added only after the ones
 * they replace are removed, so required constraints never contradict each other.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/Harness.h"
#include "support/UiHarness.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"
#include "ui/TableViewCell.h"
#include "ui/Window.h"

namespace {

using ui::LayoutAttribute;
using ui::LayoutConstraint;
using ui::LayoutRelation;
using A = LayoutAttribute;

class ConstraintsTest : public dravo::test::PlatformTest {};

// Equality constraint a.aa = m × b.ba + c; the m argument carries the half-height rules in the row
// test.
std::shared_ptr<LayoutConstraint> eq(const std::shared_ptr<ui::View>& a, A aa, const std::shared_ptr<ui::View>& b, A ba,
                                     double m, double c) {
    return LayoutConstraint::constraintWithItem(a, aa, LayoutRelation::Equal, b, ba, m, c);
}

std::shared_ptr<ui::Label> autoLabel(const std::string& text) {
    auto l = std::make_shared<ui::Label>();
    l->setTranslatesAutoresizingMaskIntoConstraints(false);
    l->setFont(ui::Font::systemFontOfSize(13));
    l->setText(text);
    return l;
}

// A conversation row: avatar, time, title and summary laid out against the
// content view, with the title's and summary's left edges switching with the avatar.
TEST_F(ConstraintsTest, AConversationRowsConstraintsSolveToTheExpectedFrames) {
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "ParleConversationCell");
    cell->setFrame(ui::Rect(0, 0, 320, 60));
    auto content = cell->contentView();
    auto avatar = std::make_shared<ui::View>();
    avatar->setTranslatesAutoresizingMaskIntoConstraints(false);
    auto time = autoLabel("12:30");  // 5 x 6.5 = 32.5, a label's size rounds up: 33
    auto title = autoLabel("张律师");
    auto summary = autoLabel("合同已经发送");
    for (auto v : std::vector<std::shared_ptr<ui::View>>{avatar, time, title, summary}) content->addSubview(v);

    // With the content as tall as the 60-point cell, the avatar sits 10 from the top and 10 from
    // the bottom, so it is 40 high and, being square, 40 wide. Time is half the content's height
    // (30) and ends at 310, so with its 33-point width it starts at 277. Title is 0.5 × 60 − 10 =
    // 20 high and ends at 277 − 10 = 267, and summary runs from title's bottom at 30 down to 50.
    // The CenterY rule agrees with the top and bottom pins.
    cell->addConstraints({
        eq(avatar, A::Top, content, A::Top, 1, 10), eq(avatar, A::Bottom, content, A::Bottom, 1, -10),
        eq(avatar, A::Left, content, A::Left, 1, 10), eq(avatar, A::CenterY, content, A::CenterY, 1, 0),
        eq(avatar, A::Width, avatar, A::Height, 1, 0),
        eq(time, A::Top, content, A::Top, 1, 10), eq(time, A::Right, content, A::Right, 1, -10),
        eq(time, A::Height, content, A::Height, 0.5, 0),
        eq(title, A::Top, content, A::Top, 1, 10), eq(title, A::Height, content, A::Height, 0.5, -10),
        eq(title, A::Right, time, A::Left, 1, -10),
        eq(summary, A::Top, title, A::Bottom, 1, 0), eq(summary, A::Bottom, content, A::Bottom, 1, -10),
        eq(summary, A::Right, content, A::Right, 1, -10),
    });
    // All four left-edge alternatives are built here but only the avatar pair is added; adding
    // both pairs would pin each text's left edge to two positions at once.
    auto titleWithAvatar = eq(title, A::Left, avatar, A::Right, 1, 10);
    auto detailWithAvatar = eq(summary, A::Left, avatar, A::Right, 1, 10);
    auto titleWithoutAvatar = eq(title, A::Left, content, A::Left, 1, 10);
    auto detailWithoutAvatar = eq(summary, A::Left, content, A::Left, 1, 10);
    cell->addConstraints({titleWithAvatar, detailWithAvatar});
    cell->layoutIfNeeded();

    struct Expect {
        const char* what;
        std::shared_ptr<ui::View> view;
        ui::Rect frame;
    };
    const Expect withAvatar[] = {
        {"avatar", avatar, ui::Rect(10, 10, 40, 40)},
        {"time", time, ui::Rect(277, 10, 33, 30)},
        {"title", title, ui::Rect(60, 10, 207, 20)},
        {"summary", summary, ui::Rect(60, 30, 250, 20)},
    };
    // With the avatar, the texts start at its right edge plus 10, that is 10 + 40 + 10 = 60, so
    // title is 267 − 60 = 207 wide and summary is 310 − 60 = 250 wide.
    for (const auto& e : withAvatar) EXPECT_EQ(e.view->frame(), e.frame) << e.what << "\n" << dravo::test::describeTree(cell);

    // Without the avatar the texts move to the content's edge; a taller row grows with it.
    cell->removeConstraints({titleWithAvatar, detailWithAvatar});
    cell->addConstraints({titleWithoutAvatar, detailWithoutAvatar});
    // At 80 points every height rule rescales: the avatar becomes 60 square, time 40 high, title
    // 0.5 × 80 − 10 = 30, and summary runs from 40 to 70. The title still ends at 267 because time
    // keeps its 33-point width.
    cell->setFrame(ui::Rect(0, 0, 320, 80));
    cell->layoutIfNeeded();
    EXPECT_EQ(title->frame(), ui::Rect(10, 10, 257, 30));
    EXPECT_EQ(summary->frame(), ui::Rect(10, 40, 300, 30));
    EXPECT_EQ(avatar->frame(), ui::Rect(10, 10, 60, 60));
}

TEST_F(ConstraintsTest, TheBorderHelpersVisualFormatsPlaceALineOnEachSide) {
    struct Case {
        const char* h;
        const char* v;
        ui::Rect frame;
    };
    // A 100 x 40 view with a 2 pt line; metrics as the helpers pass them.
    const Case cases[] = {
        {"H:|-0-[line]-0-|", "V:|-0-[line(==w)]", ui::Rect(0, 0, 100, 2)},
        {"H:|-0-[line(==w)]", "V:|-0-[line]-0-|", ui::Rect(0, 0, 2, 40)},
        {"H:|-0-[line]-0-|", "V:[line(==w)]-0-|", ui::Rect(0, 38, 100, 2)},
        {"H:[line(==w)]-0-|", "V:|-0-[line]-0-|", ui::Rect(98, 0, 2, 40)},
        {"H:|-15-[line]-15-|", "V:[line(==w)]-0-|", ui::Rect(15, 38, 70, 2)},
        {"H:|-[line]-|", "V:|-(y)-[line]", ui::Rect(20, 38, 60, 0)},
    };
    // Each case parses both axes with the same metrics and views; w sets the line's thickness and
    // y sets a top gap.
    for (const auto& c : cases) {
        auto view = std::make_shared<ui::View>(ui::Rect(0, 0, 100, 40));
        auto line = std::make_shared<ui::View>();
        line->setTranslatesAutoresizingMaskIntoConstraints(false);
        view->addSubview(line);
        // The last case shows the defaults. A bare dash leaves 20 points to each edge (100 − 2 ×
        // 20 = 60 wide), and with no height given the plain line stays 0 high at the y = 38 gap.
        const fnd::Dictionary metrics{{"w", 2}, {"y", 38}, {"x", 98}};
        const LayoutConstraint::Views views{{"line", line}};
        auto hs = LayoutConstraint::constraintsWithVisualFormat(c.h, 0, metrics, views);
        auto vs = LayoutConstraint::constraintsWithVisualFormat(c.v, 0, metrics, views);
        // ASSERT stops the test here when a format fails to parse, because an empty list would
        // leave the frame check with nothing to test.
        ASSERT_FALSE(hs.empty()) << c.h;
        ASSERT_FALSE(vs.empty()) << c.v;
        view->addConstraints(hs);
        view->addConstraints(vs);
        view->layoutIfNeeded();
        EXPECT_EQ(line->frame(), c.frame) << c.h << " " << c.v;
    }
}

TEST_F(ConstraintsTest, UnreadableFormatsMakeNoConstraints) {
    auto view = std::make_shared<ui::View>(ui::Rect(0, 0, 100, 40));
    auto line = std::make_shared<ui::View>();
    view->addSubview(line);
    // Each format breaks one rule: an unclosed bracket, a name missing from the views, a metric
    // missing from the empty metrics, a trailing dash with no edge, and text after the last view.
    // Every one must yield an empty list.
    for (const char* bad : {"H:|-0-[line", "H:|-0-[nobody]-0-|", "V:[line(==missing)]", "H:|-0-[line]-0-", "H:[line]junk"})
        EXPECT_TRUE(LayoutConstraint::constraintsWithVisualFormat(bad, 0, {}, {{"line", line}}).empty()) << bad;
}

TEST_F(ConstraintsTest, AnUpperBoundHoldsAnIntrinsicWidthAndMultiLineLabelsTakeTheirHeight) {
    struct Case {
        std::string text;
        double width;
    };
    // 13 pt letters are 6.5 wide: 10 make 65, 40 would make 260 but are held to 100.
    for (auto c : {Case{std::string(10, 'a'), 65}, Case{std::string(40, 'a'), 100}}) {
        auto content = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 60));
        auto bubble = autoLabel(c.text);
        content->addSubview(bubble);
        // The cap is a size constraint with no second item: below 100 the label's own width
        // stands, above it the cap wins.
        auto maxWidth = LayoutConstraint::constraintWithItem(bubble, A::Width, LayoutRelation::LessThanOrEqual, nullptr,
                                                             A::NotAnAttribute, 1, 100);
        // Trailing −10 and bottom −10 put the far corner at (310, 50) in the 320 × 60 view;
        // nothing fixes the height, so it comes from the label.
        content->addConstraints({eq(bubble, A::Trailing, content, A::Trailing, 1, -10),
                                 eq(bubble, A::Bottom, content, A::Bottom, 1, -10), maxWidth});
        content->layoutIfNeeded();
        EXPECT_EQ(bubble->frame().width(), c.width) << c.text.size();
        EXPECT_EQ(bubble->frame().maxX(), 310);
        EXPECT_EQ(bubble->frame().maxY(), 50) << "the height is the label's own";
        // A new bound replaces the old one, as the cells' setters do.
        content->removeConstraint(maxWidth);
        // Lowering the cap to 50 squeezes both texts, including the 65-point one.
        content->addConstraint(LayoutConstraint::constraintWithItem(bubble, A::Width, LayoutRelation::LessThanOrEqual,
                                                                    nullptr, A::NotAnAttribute, 1, 50));
        content->layoutIfNeeded();
        EXPECT_EQ(bubble->frame().width(), 50);
    }

    // The 220-wide view less 10 leading and 110 trailing leaves 100 points, so 30 letters at 6.5
    // each (195 points) must wrap. The height must then match what sizeThatFits reports for that
    // width.
    auto content = std::make_shared<ui::View>(ui::Rect(0, 0, 220, 300));
    auto text = autoLabel(std::string(30, 'b'));
    text->setNumberOfLines(0);
    content->addSubview(text);
    content->addConstraints({eq(text, A::Leading, content, A::Leading, 1, 10), eq(text, A::Trailing, content, A::Trailing, 1, -110),
                             eq(text, A::Top, content, A::Top, 1, 5)});
    content->layoutIfNeeded();
    EXPECT_EQ(text->frame().width(), 100);
    EXPECT_EQ(text->frame().height(), text->sizeThatFits({100, 0}).height);
    EXPECT_GT(text->frame().height(), text->font().lineHeight()) << "wrapped over several lines";
}

// Activated constraints take effect only when runUntilIdle runs the layout pass; the expected
// frames use the window's 375 × 667 size.
TEST_F(ConstraintsTest, ChangingAConstantLaysOutAgainInTheNextPass) {
    auto window = std::make_shared<ui::Window>();
    window->makeKeyAndVisible();
    auto box = std::make_shared<ui::View>();
    box->setTranslatesAutoresizingMaskIntoConstraints(false);
    window->addSubview(box);
    auto width = LayoutConstraint::constraintWithItem(box, A::Width, LayoutRelation::Equal, nullptr, A::NotAnAttribute, 1, 30);
    // activateConstraints picks each constraint's holder. The width and the height-equals-width
    // rule involve only box, so they go on box, while the two centring rules go on the window,
    // which therefore holds exactly 2.
    LayoutConstraint::activateConstraints({width, eq(box, A::Height, box, A::Width, 1, 0),
                                           eq(box, A::CenterX, window, A::CenterX, 1, 0),
                                           eq(box, A::CenterY, window, A::CenterY, 1, 0)});
    EXPECT_EQ(width->holder(), box) << "a size alone belongs to its own view";
    EXPECT_EQ(window->constraints().size(), 2u);
    runUntilIdle();
    // A centred 30 × 30 box starts at 375 / 2 − 15 and 667 / 2 − 15.
    EXPECT_EQ(box->frame(), ui::Rect(375 / 2.0 - 15, 667 / 2.0 - 15, 30, 30));
    // setConstant changes the constraint only; the frame keeps its old size until the next
    // runUntilIdle.
    width->setConstant(50);
    EXPECT_EQ(box->frame().width(), 30) << "not before the layout pass";
    runUntilIdle();
    EXPECT_EQ(box->frame(), ui::Rect(375 / 2.0 - 25, 667 / 2.0 - 25, 50, 50));

    // A contradicting required constraint is left out; the layout keeps the first.
    box->addConstraint(LayoutConstraint::constraintWithItem(box, A::Width, LayoutRelation::Equal, nullptr,
                                                           A::NotAnAttribute, 1, 80));
    runUntilIdle();
    EXPECT_EQ(box->frame().width(), 50);
    // Deactivating the first width leaves the 80-point rule without a rival, so the next pass
    // applies it.
    width->setActive(false);
    runUntilIdle();
    EXPECT_EQ(box->frame().width(), 80);
}

}  // namespace
