/*
 * Tests the avatar view, a picture with a count badge at its top right corner. The checks cover
 * the badge's visibility and text as the count changes, and the showBadge flag, which acts only
 * when its value changes. They also cover the constraint layout of the picture and badge, and
 * appearance defaults that reach the view once it is shown. Every test gets its view from shown(),
 * which puts it in a window and lays it out, so frames are read after a layout pass.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "chat-screens/avatar/ParleImageView.h"
#include "support/Harness.h"
#include "support/UiHarness.h"
#include "ui/Appearance.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"
#include "ui/Window.h"

namespace dravo {
namespace {

class ParleImageViewTest : public test::PlatformTest {
protected:
    // A 40 x 40 avatar in a window, laid out, with the appearance defaults applied.
    std::shared_ptr<ParleImageView> shown() {
        auto view = ParleImageView::initWithFrame(ui::Rect(100, 100, 40, 40));
        window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 568));
        window->makeKeyAndVisible();
        window->addSubview(view);
        view->layoutIfNeeded();
        return view;
    }
    // Held by the fixture so the window, and the view added to it, stay alive after shown()
    // returns; each call replaces it with a fresh 320 x 568 window.
    std::shared_ptr<ui::Window> window;
};

TEST_F(ParleImageViewTest, TheBadgeShowsCountsAboveZeroAndNPlusFromAHundred) {
    struct Case {
        std::int64_t badge;
        bool hidden;
        const char* text;
    };
    // A count of zero or below hides the badge, 1 to 99 shows the number, and 100 or more shows
    // "N+"; the text is checked only for visible rows.
    const Case cases[] = {
        {0, true, nullptr}, {7, false, "7"}, {99, false, "99"}, {100, false, "N+"}, {250, false, "N+"}, {-1, true, nullptr},
    };
    auto view = shown();
    EXPECT_TRUE(view->badgeView()->isHidden()) << "no badge at creation";
    EXPECT_FALSE(view->showBadge());
    // showBadge is still false throughout this loop, so visibility here follows the count alone.
    for (const auto& c : cases) {
        view->setBadge(c.badge);
        EXPECT_EQ(view->badge(), c.badge);
        EXPECT_EQ(view->badgeView()->isHidden(), c.hidden) << c.badge << ", whatever showBadge says";
        if (c.text) {
            EXPECT_EQ(view->badgeView()->text(), c.text) << c.badge;
        }
    }
}

TEST_F(ParleImageViewTest, ShowBadgeHidesAndShowsOnlyOnAChange) {
    auto view = shown();
    view->setBadge(7);
    // The same value again leaves the badge as setBadge left it.
    view->setShowBadge(false);
    EXPECT_FALSE(view->badgeView()->isHidden());
    // false to true is a change, but the badge is already visible, so nothing moves.
    view->setShowBadge(true);
    EXPECT_FALSE(view->badgeView()->isHidden());
    // true to false is a change, so this call hides the badge.
    view->setShowBadge(false);
    EXPECT_TRUE(view->badgeView()->isHidden());
    view->setShowBadge(true);
    EXPECT_FALSE(view->badgeView()->isHidden());
    view->setBadge(0);
    view->setShowBadge(true);
    EXPECT_TRUE(view->badgeView()->isHidden()) << "an unchanged flag does not bring back a zero badge";
}

TEST_F(ParleImageViewTest, ThePictureFillsTheViewAndTheBadgeSitsBeyondItsCorner) {
    auto view = shown();
    auto badge = view->badgeView();
    auto picture = view->imageView();
    EXPECT_EQ(picture->frame(), ui::Rect(0, 0, 40, 40)) << test::describeTree(view);
    EXPECT_EQ(badge->frame(), ui::Rect(23, -3, 20, 20)) << "20 x 20, 3 pt beyond the top right corner";
    // Half of the 20 pt side, so the badge is a circle.
    EXPECT_EQ(badge->layer().cornerRadius(), 10);
    EXPECT_EQ(badge->backgroundColor(), ui::Color::redColor());
    EXPECT_EQ(badge->textColor(), ui::Color::whiteColor());
    EXPECT_EQ(badge->font(), ui::Font::boldSystemFontOfSize(11));
    EXPECT_EQ(badge->textAlignment(), ui::TextAlignment::Center);
    EXPECT_EQ(picture->backgroundColor(), ui::Color::grayColor());
    EXPECT_TRUE(picture->clipsToBounds());
    EXPECT_FALSE(view->clipsToBounds()) << "the badge reaches outside the view";
    EXPECT_EQ(view->subviews().back(), badge) << "the badge above the picture";

    // A wide view keeps the picture square and centred.
    view->setFrame(ui::Rect(0, 0, 60, 40));
    view->layoutIfNeeded();
    // From the 60 x 40 frame the picture takes the width as its height too, and y = (40 - 60) / 2
    // = -10 centres it vertically.
    EXPECT_EQ(picture->frame(), ui::Rect(0, -10, 60, 60));

    // A new size replaces the width constraint; the height follows it.
    view->setFrame(ui::Rect(0, 0, 40, 40));
    // Kept to show that setBadgeSize swaps in a new width constraint and deactivates this one,
    // rather than editing its constant.
    const auto before = view->badgeWidthConstraint();
    view->setBadgeSize(30);
    view->layoutIfNeeded();
    EXPECT_NE(view->badgeWidthConstraint(), before);
    EXPECT_FALSE(before->isActive());
    EXPECT_EQ(view->badgeWidthConstraint()->constant(), 30);
    // x = 40 - 30 + 3 = 13, the top stays at -3, and the radius follows as 30 / 2 = 15.
    EXPECT_EQ(badge->frame(), ui::Rect(13, -3, 30, 30));
    EXPECT_EQ(badge->layer().cornerRadius(), 15);

    // The corner radius rounds the picture; the badge's offset was fixed at set-up.
    view->setImageCornerRadius(8);
    view->layoutIfNeeded();
    EXPECT_EQ(picture->layer().cornerRadius(), 8);
    EXPECT_EQ(badge->frame(), ui::Rect(13, -3, 30, 30));

    // Building again adds nothing.
    const auto count = view->subviews().size();
    const auto constraints = view->constraints().size();
    // The subview and constraint counts are taken just before this call, so a duplicate from a
    // second setupSubviews would change them.
    view->setupSubviews();
    EXPECT_EQ(view->subviews().size(), count);
    EXPECT_EQ(view->constraints().size(), constraints);
}

TEST_F(ParleImageViewTest, AScreensDefaultsReachTheViewWhenItIsShown) {
    // Defaults set on the class's appearance proxy before the view exists take effect once shown()
    // has put it in a window and laid it out.
    auto& proxy = ui::Appearance::of<ParleImageView>();
    ParleImageView::initialize();
    proxy.set("badgeSize", 16.0, &ParleImageView::setBadgeSize);
    proxy.set("badgeBackgroudColor", ui::Color::blueColor(), &ParleImageView::setBadgeBackgroudColor);
    proxy.set("imageCornerRadius", 20.0, &ParleImageView::setImageCornerRadius);
    auto view = shown();
    // With the 16 pt default, x = 40 - 16 + 3 = 27 and the radius is 16 / 2 = 8.
    EXPECT_EQ(view->badgeView()->frame(), ui::Rect(27, -3, 16, 16));
    EXPECT_EQ(view->badgeView()->layer().cornerRadius(), 8);
    EXPECT_EQ(view->badgeView()->backgroundColor(), ui::Color::blueColor());
    EXPECT_EQ(view->imageView()->layer().cornerRadius(), 20);

    auto picture = ui::Image::imageWithColor(ui::Color::greenColor(), ui::Size{10, 10});
    // setImage passes the picture through to the inner image view; both getters return the same
    // object.
    view->setImage(picture);
    EXPECT_EQ(view->image(), picture);
    EXPECT_EQ(view->imageView()->image(), picture);
}

}  // namespace
}  // namespace dravo
