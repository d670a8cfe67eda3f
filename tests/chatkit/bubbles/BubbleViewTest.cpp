/*
 * Checks how a ParleBubbleView places each kind of message content inside its margins. The fixture
 * pins a bubble by its right edge and top inside a 320 x 300 host, and one of the bubble's setup
 * methods builds that kind's subviews. The case then fills in images, fonts and texts and lays out
 * the host. Frames are read back in the bubble's coordinates and compared with sums of margins and
 * content sizes. The last case checks that a margin update rebuilds the margin constraints only
 * for the bubble's own kind, and only when the value changes.
 */
#include <gtest/gtest.h>

#include <string>

#include "chat-kit/bubbles/ParleBubbleView.h"
#include "support/Harness.h"
#include "support/UiHarness.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"

namespace {

using dravo::ParleBubbleView;
using A = ui::LayoutAttribute;

// Own bubbles in top, left, bottom, right order: 8 above and below, 10 on the left and 15 on the
// right.
const ui::EdgeInsets kOwn{8, 10, 8, 15};
// Received bubbles mirror the own ones, with 15 on the left and 10 on the right.
const ui::EdgeInsets kReceived{8, 15, 8, 10};

// A bubble as a row holds it: by its right edge and top, at most 200 wide,
// its width and height left to its content.
class BubbleViewTest : public dravo::test::PlatformTest {
protected:
    // Each call makes a new host, so a bubble from an earlier call is no longer laid out. The
    // right edge is pinned at 320 - 10 = 310, so a bubble's x is always 310 minus its width.
    std::shared_ptr<ParleBubbleView> bubble(ui::EdgeInsets margin, bool isSender, double maxWidth = 200) {
        host = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 300));
        auto b = std::make_shared<ParleBubbleView>(margin, isSender);
        // Turned off so that only the three constraints added below place the bubble, not ones
        // taken from its frame.
        b->setTranslatesAutoresizingMaskIntoConstraints(false);
        host->addSubview(b);
        host->addConstraints({
            ui::LayoutConstraint::constraintWithItem(b, A::Right, ui::LayoutRelation::Equal, host, A::Right, 1, -10),
            ui::LayoutConstraint::constraintWithItem(b, A::Top, ui::LayoutRelation::Equal, host, A::Top, 1, 10),
            ui::LayoutConstraint::constraintWithItem(b, A::Width, ui::LayoutRelation::LessThanOrEqual, nullptr,
                                                     A::NotAnAttribute, 1, maxWidth),
        });
        return b;
    }
    // Layout runs from the host, so the bubble and every view inside it get their frames in one
    // pass.
    void layout() { host->layoutIfNeeded(); }
    // A view's frame in the bubble's coordinates.
    static ui::Rect inBubble(const std::shared_ptr<ui::View>& view, const std::shared_ptr<ParleBubbleView>& b) {
        // Labels can sit inside the background image view rather than directly in the bubble, so
        // their own frames are converted to get comparable numbers.
        return view->convertRectToView(view->bounds(), b.get());
    }
    static std::shared_ptr<ui::Image> picture(double w, double h) {
        // A plain blue image; only its size matters to the layout.
        return ui::Image::imageWithColor(ui::Color::blueColor(), {w, h});
    }
    std::shared_ptr<ui::View> host;
};

TEST_F(BubbleViewTest, ATextBubbleIsAsWideAsItsTextUpToTheBoundAndWrapsBeyond) {
    struct Case {
        std::string text;
        ui::Rect bubble;
        ui::Rect label;
    };
    // 15 pt text: 7.5 a letter, 18 a line. Own margins: 10 left, 15 right, 8 above and below.
    const Case cases[] = {
        {"hello", ui::Rect(310 - 63, 10, 63, 34), ui::Rect(10, 8, 38, 18)},
        // 175 points of text a line hold 23 letters: 100 letters need 5 lines.
        {std::string(100, 'a'), ui::Rect(110, 10, 200, 106), ui::Rect(10, 8, 175, 90)},
    };
    // "hello" is 5 x 7.5 = 37.5, shown 38 wide, so the bubble is 10 + 38 + 15 = 63 wide and 8 + 18
    // + 8 = 34 high, at x = 310 - 63. The long text hits the 200 bound: 200 - 25 = 175 points of
    // text and 5 lines, so 90 + 16 = 106 high at x 110.
    for (const auto& c : cases) {
        auto b = bubble(kOwn, true);
        b->setupTextBubbleView();
        b->textLabel()->setFont(ui::Font::systemFontOfSize(15));
        b->textLabel()->setText(c.text);
        layout();
        EXPECT_EQ(b->frame(), c.bubble) << c.text << "\n" << dravo::test::describeTree(host);
        EXPECT_EQ(inBubble(b->textLabel(), b), c.label) << c.text;
        // The background image fills the whole bubble whatever its size.
        EXPECT_EQ(b->backgroundImageView()->frame(), ui::Rect(0, 0, c.bubble.width(), c.bubble.height())) << c.text;
        // The text label is a child of the background image, which is why its frame is converted.
        EXPECT_EQ(b->textLabel()->superview(), b->backgroundImageView());
    }
}

TEST_F(BubbleViewTest, AReceivedVoiceBubbleShowsItsDotHalfOutsideTheRightEdge) {
    // Both sides get the same content, so only the margins, the order of speaker and label, and
    // the dot differ.
    for (bool isSender : {false, true}) {
        auto b = bubble(isSender ? kOwn : kReceived, isSender);
        b->setupVoiceBubbleView();
        b->voiceImageView()->setImage(picture(20, 20));
        b->voiceDurationLabel()->setFont(ui::Font::systemFontOfSize(12));
        b->voiceDurationLabel()->setText("3''");  // 18 x 15
        layout();
        // Own: 10 + 18 label + 10 gap + 20 speaker + 15. Received: 15 + 20 speaker + 10 gap + 18
        // label + 10. Both sum to 73.
        const double width = 10 + 15 + 20 + 10 + 18;
        // 8 + 20 + 8: the 15-high duration label is stretched to the speaker's 20.
        EXPECT_EQ(b->frame().size, ui::Size(width, 36)) << isSender;
        EXPECT_DOUBLE_EQ(b->voiceImageView()->animationDuration(), 1);
        if (isSender) {
            EXPECT_TRUE(b->isReadView()->isHidden());
            // On own bubbles the speaker sits against the 15 right margin: 73 - 15 - 20 = 38.
            EXPECT_EQ(inBubble(b->voiceImageView(), b), ui::Rect(width - 15 - 20, 8, 20, 20));
            EXPECT_EQ(inBubble(b->voiceDurationLabel(), b), ui::Rect(10, 8, 18, 20));
        } else {
            EXPECT_FALSE(b->isReadView()->isHidden());
            // The 10 x 10 dot starts at 73 - 5 = 68, so it spans 68 to 78 and its middle lies on
            // the bubble's right edge. A corner radius of half its side makes it round.
            EXPECT_EQ(inBubble(b->isReadView(), b), ui::Rect(width - 5, 0, 10, 10));
            EXPECT_EQ(b->isReadView()->backgroundColor(), ui::Color::redColor());
            EXPECT_DOUBLE_EQ(b->isReadView()->layer().cornerRadius(), 5);
            // The received speaker sits at the left margin of 15, and the label follows after the
            // 10 gap: 15 + 20 + 10 = 45.
            EXPECT_EQ(inBubble(b->voiceImageView(), b), ui::Rect(15, 8, 20, 20));
            EXPECT_EQ(inBubble(b->voiceDurationLabel(), b), ui::Rect(45, 8, 18, 20));
        }
    }
}

TEST_F(BubbleViewTest, PictureKindsPlaceTheirViewsInsideThePicture) {
    // A 120-wide video picture carries a 60 x 60 play mark in its middle.
    auto video = bubble(kOwn, true);
    video->setupVideoBubbleView();
    video->videoImageView()->setImage(picture(120, 90));
    layout();
    EXPECT_EQ(inBubble(video->videoImageView(), video), ui::Rect(10, 8, 120, 90));
    // The play mark is in the picture's own coordinates and centered: (120 - 60) / 2 = 30 and (90
    // - 60) / 2 = 15.
    EXPECT_EQ(video->videoTagView()->frame(), ui::Rect(30, 15, 60, 60));
    EXPECT_EQ(video->videoTagView()->superview(), video->videoImageView());

    // The address takes the lowest 0.3 of the map, across its width.
    auto location = bubble(kReceived, false);
    location->setupLocationBubbleView();
    location->locationImageView()->setImage(picture(150, 100));
    location->locationLabel()->setText("北京市朝阳区");
    layout();
    EXPECT_EQ(inBubble(location->locationImageView(), location), ui::Rect(15, 8, 150, 100));
    // In the map's coordinates: 0.3 x 100 = 30 high, starting at 100 - 30 = 70 and spanning all
    // 150 points.
    EXPECT_EQ(location->locationLabel()->frame(), ui::Rect(0, 70, 150, 30));
    EXPECT_EQ(location->locationLabel()->numberOfLines(), 2);
    EXPECT_TRUE(location->locationImageView()->clipsToBounds());
    EXPECT_EQ(location->locationLabel()->backgroundColor(), ui::Color::colorWithWhite(0.3, 0.8));

    // A file: a square icon the height of the two texts, the size text under the name.
    auto file = bubble(kReceived, false);
    file->setupFileBubbleView();
    file->fileIconView()->setImage(picture(40, 40));
    file->fileNameLabel()->setFont(ui::Font::systemFontOfSize(13));
    file->fileNameLabel()->setText("contract.pdf");
    file->fileSizeLabel()->setFont(ui::Font::systemFontOfSize(11));
    file->fileSizeLabel()->setText("2.00kB");
    layout();
    // Received margins apply, so the icon starts at 15 and the name label ends 10 short of the
    // bubble's right edge.
    const ui::Rect icon = inBubble(file->fileIconView(), file), name = inBubble(file->fileNameLabel(), file),
                   size = inBubble(file->fileSizeLabel(), file);
    const ui::Rect all = file->bounds();
    EXPECT_EQ(icon.width(), icon.height());
    EXPECT_EQ(icon.minX(), 15);
    EXPECT_EQ(icon.minY(), 8);
    // The icon spans from the top margin to the bottom margin, and being square its width follows
    // from that height.
    EXPECT_EQ(icon.maxY(), all.height() - 8);
    EXPECT_EQ(name.minX(), icon.maxX() + 10);
    EXPECT_EQ(name.minY(), 8);
    EXPECT_EQ(name.maxX(), all.width() - 10);
    // The size label starts where the name label ends, so the two texts stack with no gap between
    // them.
    EXPECT_EQ(size.minY(), name.maxY());
    EXPECT_EQ(size.maxY(), all.height() - 8);
    EXPECT_EQ(size.minX(), name.minX());
    EXPECT_EQ(size.width(), name.width());
    EXPECT_GE(name.width(), 78);  // "contract.pdf" is not cut
    EXPECT_EQ(file->fileIconView()->contentMode(), ui::ContentMode::ScaleAspectFit);
}

TEST_F(BubbleViewTest, AnAnimatedPictureBubbleIsAtMost100WideWithoutItsBubblePicture) {
    // 60 gives 60 + 10 = 70, under the 100 bound; 150 gives 160, which is capped at 100, so the
    // picture shrinks to 90 wide but keeps its 50 height.
    for (double w : {60.0, 150.0}) {
        auto b = bubble(ui::EdgeInsets{5, 5, 5, 5}, false);
        b->setupGifBubbleView();
        b->imageView()->setImage(picture(w, 50));
        // The background image is set but stays hidden for this kind.
        b->backgroundImageView()->setImage(picture(30, 30));
        layout();
        EXPECT_TRUE(b->backgroundImageView()->isHidden());
        // The picture sits directly on the bubble, not inside the background image as text does.
        EXPECT_EQ(b->imageView()->superview(), b);
        EXPECT_EQ(b->frame().width(), std::min(w + 10, 100.0)) << w;
        EXPECT_EQ(b->imageView()->frame(), ui::Rect(5, 5, b->frame().width() - 10, 50)) << w;
    }
}

TEST_F(BubbleViewTest, OnlyAChangedMarginRebuildsTheKindsMarginConstraints) {
    auto b = bubble(kReceived, false);
    b->setupVoiceBubbleView();
    const auto before = b->marginConstraints();
    ASSERT_EQ(before.size(), 11u);  // speaker and label above and below, their sides and the gap, the dot's four
    // The same value keeps the very same constraint objects.
    b->updateVoiceMargin(kReceived);
    EXPECT_EQ(b->marginConstraints(), before);
    b->updateTextMargin(ui::EdgeInsets{1, 1, 1, 1});  // not this bubble's kind
    EXPECT_EQ(b->marginConstraints(), before);

    ui::EdgeInsets lower = kReceived;
    lower.bottom = 12;
    // Only the bottom changes, yet all 11 constraints are replaced.
    b->updateVoiceMargin(lower);
    EXPECT_EQ(b->margin(), lower);
    ASSERT_EQ(b->marginConstraints().size(), before.size());
    for (const auto& c : b->marginConstraints()) {
        EXPECT_TRUE(std::find(before.begin(), before.end(), c) == before.end());
        // The new constraints are held by the bubble itself.
        EXPECT_EQ(c->holder(), b);
    }
    // The old constraints are turned off, so they no longer pull against the new ones.
    for (const auto& c : before) EXPECT_FALSE(c->isActive());
    b->voiceImageView()->setImage(picture(20, 20));
    layout();
    EXPECT_EQ(inBubble(b->voiceImageView(), b), ui::Rect(15, 8, 20, 20));
    // 8 + 20 + 12: the new bottom margin of 12 takes effect at the next layout.
    EXPECT_EQ(b->frame().height(), 8 + 20 + 12);
}

}  // namespace
