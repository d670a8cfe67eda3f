/*
 * Checks that constraint layout sizes views from their content. A box pinned only at its top-right
 * corner and capped in width takes its size from the wrapping label inside it. Views whose size
 * comes from an image keep that size while the views linked to them stretch to match. Each case
 * builds a fresh view tree, adds constraints to the view that holds them, runs layoutIfNeeded once
 * and compares frames, printing the whole tree when a frame differs.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/Harness.h"
#include "support/UiHarness.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"

namespace {

using A = ui::LayoutAttribute;
using R = ui::LayoutRelation;

class ConstraintContentSizeTest : public dravo::test::PlatformTest {};

// Builds a constraint with multiplier 1, so every relation here reads a.attribute relation
// b.attribute + constant.
std::shared_ptr<ui::LayoutConstraint> c(const std::shared_ptr<ui::View>& a, A aa, R r, const std::shared_ptr<ui::View>& b,
                                        A ba, double constant) {
    return ui::LayoutConstraint::constraintWithItem(a, aa, r, b, ba, 1, constant);
}

// Creates a V and switches off autoresizing-mask translation so that only added constraints place
// it, then adds it under parent; the caller still has to add those constraints.
template <class V> std::shared_ptr<V> inside(const std::shared_ptr<ui::View>& parent) {
    auto v = std::make_shared<V>();
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    parent->addSubview(v);
    return v;
}

// Pins `view` inside `box` by `inset` on every side; the box holds the constraints.
void pinInside(const std::shared_ptr<ui::View>& view, const std::shared_ptr<ui::View>& box, double inset) {
    // Bottom and right take -inset because those constants are measured from the box's far edges,
    // so a negative value moves the view inward.
    box->addConstraints({c(view, A::Top, R::Equal, box, A::Top, inset), c(view, A::Bottom, R::Equal, box, A::Bottom, -inset),
                         c(view, A::Left, R::Equal, box, A::Left, inset), c(view, A::Right, R::Equal, box, A::Right, -inset)});
}

TEST_F(ConstraintContentSizeTest, ABoxHeldByOneEdgeTakesItsSizeFromTheLabelItHoldsUnderAWidthBound) {
    struct Case {
        std::string text;
        ui::Rect box, label;
    };
    // 10 pt text: 5 a letter, 12 a line; the box keeps 10 around it and is at most 120 wide.
    const Case cases[] = {
        {"hello", ui::Rect(300 - 45, 20, 45, 32), ui::Rect(10, 10, 25, 12)},
        // 100 points a line hold 20 letters: 50 letters wrap onto 3 lines.
        {std::string(50, 'x'), ui::Rect(180, 20, 120, 56), ui::Rect(10, 10, 100, 36)},
        {"", ui::Rect(280, 20, 20, 20), ui::Rect(10, 10, 0, 0)},
    };
    // Each case gets a new host, box and label, so no constraints or sizes carry over from one
    // text to the next.
    for (const auto& k : cases) {
        auto host = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 200));
        auto box = inside<ui::View>(host);
        auto label = inside<ui::Label>(box);
        // Zero lines lets the text wrap without a line limit, which the 50-letter case needs in
        // order to reach three lines.
        label->setNumberOfLines(0);
        label->setFont(ui::Font::systemFontOfSize(10));
        label->setText(k.text);
        pinInside(label, box, 10);
        // Only the right and top edges and a width cap tie the box to the host, so its size must
        // come from the label: for "hello", 5 × 5 = 25 plus 2 × 10 gives 45 wide, placed at 300 −
        // 45 = 255, and 12 + 20 gives 32 high.
        host->addConstraints({c(box, A::Right, R::Equal, host, A::Right, -20), c(box, A::Top, R::Equal, host, A::Top, 20),
                              ui::LayoutConstraint::constraintWithItem(box, A::Width, R::LessThanOrEqual, nullptr,
                                                                       A::NotAnAttribute, 1, 120)});
        host->layoutIfNeeded();
        EXPECT_EQ(box->frame(), k.box) << k.text << "\n" << dravo::test::describeTree(host);
        EXPECT_EQ(label->frame(), k.label) << k.text;
    }
}

TEST_F(ConstraintContentSizeTest, AViewSqueezedBelowItsIntrinsicSizeHoldsItAgainstOnlyClingingOnes) {
    // A picture wider than the label it holds stays its own size; the label spreads.
    auto host = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 200));
    auto picture = inside<ui::ImageView>(host);
    // The image's 150 × 100 is the picture's intrinsic size and the label's is only 10 × 12, so
    // the picture keeps its size. The label's left and right pins stretch it to 150, and its
    // bottom pin puts it at y = 100 − 12 = 88.
    picture->setImage(ui::Image::imageWithColor(ui::Color::redColor(), {150, 100}));
    auto label = inside<ui::Label>(picture);
    label->setFont(ui::Font::systemFontOfSize(10));
    label->setText("hi");  // 10 x 12
    picture->addConstraints({c(label, A::Left, R::Equal, picture, A::Left, 0), c(label, A::Right, R::Equal, picture, A::Right, 0),
                             c(label, A::Bottom, R::Equal, picture, A::Bottom, 0)});
    host->addConstraints({c(picture, A::Left, R::Equal, host, A::Left, 5), c(picture, A::Top, R::Equal, host, A::Top, 5)});
    host->layoutIfNeeded();
    EXPECT_EQ(picture->frame(), ui::Rect(5, 5, 150, 100)) << dravo::test::describeTree(host);
    EXPECT_EQ(label->frame(), ui::Rect(0, 88, 150, 12));

    // Two views tied to one height: the taller one holds, the shorter one stretches.
    auto row = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 200));
    auto small = inside<ui::Label>(row);
    small->setFont(ui::Font::systemFontOfSize(10));
    small->setText("a");
    auto tall = inside<ui::ImageView>(row);
    tall->setImage(ui::Image::imageWithColor(ui::Color::redColor(), {20, 30}));
    // The row gives neither view a height. The label's 12 and the image's 30 meet in one
    // equal-height constraint and both end up 30 high, while small keeps its 5-point width, which
    // places tall at x = 5.
    row->addConstraints({c(small, A::Top, R::Equal, row, A::Top, 0), c(tall, A::Top, R::Equal, row, A::Top, 0),
                         c(small, A::Left, R::Equal, row, A::Left, 0), c(tall, A::Left, R::Equal, small, A::Right, 0),
                         c(small, A::Height, R::Equal, tall, A::Height, 0)});
    row->layoutIfNeeded();
    EXPECT_EQ(small->frame(), ui::Rect(0, 0, 5, 30));
    EXPECT_EQ(tall->frame(), ui::Rect(5, 0, 20, 30));
}

}  // namespace
