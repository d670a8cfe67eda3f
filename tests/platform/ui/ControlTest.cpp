/*
 * Exercises controls and the test harness's touch helpers. It covers which target actions a tap
 * fires and in what order, what makes a control ignore taps, and how a point tap finds a control
 * under views that let touches through. It also covers weakly held member targets, button content
 * per state and its layout, bar button items, image view animation on the test clock, and the
 * activity indicator's hiding. A second group checks that the harness finders locate views by
 * title, text, tag, class and type, and that a covering view blocks taps until its interaction is
 * switched off.
 */
#include <gtest/gtest.h>

#include "support/Harness.h"
#include "support/UiHarness.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/BarItem.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/ViewQuery.h"
#include "ui/Window.h"

namespace {

using ui::ControlEvents;
using ui::ControlState;

class ControlTest : public dravo::test::PlatformTest {};

TEST_F(ControlTest, ATapFiresTouchDownThenTouchUpInsideForTheirTargets) {
    auto button = std::make_shared<ui::Button>(ui::Rect(0, 0, 50, 50));
    std::vector<std::string> log;
    // For each event, actions run in the order they were added. The control is already highlighted
    // while TouchDown actions run but no longer while TouchUpInside actions run, as the expected
    // log shows.
    button->addTarget(nullptr, [&](ui::Control& c) { log.push_back(c.isHighlighted() ? "down(highlighted)" : "down"); },
                      ControlEvents::TouchDown);
    button->addTarget(nullptr, [&](ui::Control& c) { log.push_back(c.isHighlighted() ? "up(highlighted)" : "up"); },
                      ControlEvents::TouchUpInside);
    button->addTarget(nullptr, [&](ui::Control&) { log.push_back("outside"); }, ControlEvents::TouchUpOutside);
    // One action registered for two events fires once per matching event: after touch down, and
    // again after touch up outside.
    button->addTarget(nullptr, [&](ui::Control&) { log.push_back("any touch"); },
                      ControlEvents::TouchDown | ControlEvents::TouchUpOutside);
    // tap() sends touch down and then touch up inside, and returns true when the control took the
    // touch.
    EXPECT_TRUE(dravo::test::tap(button));
    EXPECT_EQ(log, (std::vector<std::string>{"down(highlighted)", "any touch", "up"}));

    log.clear();
    // Calling the phases by hand with touch up outside keeps the TouchUpInside action from
    // running.
    button->touchDown();
    button->touchUpOutside();
    EXPECT_EQ(log, (std::vector<std::string>{"down(highlighted)", "any touch", "outside", "any touch"}));
}

TEST_F(ControlTest, ControlsThatCannotBeTouchedIgnoreTaps) {
    struct Case {
        const char* what;
        std::function<void(ui::Control&, ui::View&)> setUp;
    };
    // Each setup on its own must make tap() return false and keep even an AllEvents action from
    // running; an alpha of 0.001 counts as untouchable.
    const Case cases[] = {
        {"disabled", [](ui::Control& c, ui::View&) { c.setEnabled(false); }},
        {"hidden superview", [](ui::Control&, ui::View& parent) { parent.setHidden(true); }},
        {"superview without interaction", [](ui::Control&, ui::View& parent) { parent.setUserInteractionEnabled(false); }},
        {"transparent", [](ui::Control& c, ui::View&) { c.setAlpha(0.001); }},
    };
    for (const auto& c : cases) {
        auto parent = std::make_shared<ui::View>(ui::Rect(0, 0, 100, 100));
        auto button = std::make_shared<ui::Button>(ui::Rect(0, 0, 50, 50));
        parent->addSubview(button);
        int taps = 0;
        button->addTarget(nullptr, [&](ui::Control&) { ++taps; }, ControlEvents::AllEvents);
        c.setUp(*button, *parent);
        EXPECT_FALSE(dravo::test::tap(button)) << c.what;
        EXPECT_EQ(taps, 0) << c.what;
    }
}

TEST_F(ControlTest, AFingerOnAPointTapsTheControlUnderWhatLetsTouchesThrough) {
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 200, 200));
    auto button = std::make_shared<ui::Button>(ui::Rect(100, 0, 50, 50));
    // The picture is a sibling drawn above the button, yet taps on it still reach the button, so
    // the image view lets touches through here while the plain cover view does not.
    auto picture = std::make_shared<ui::ImageView>(ui::Rect(110, 10, 20, 20));  // over the button, not in it
    auto cover = std::make_shared<ui::View>(ui::Rect(0, 100, 200, 100));
    window->addSubview(button);
    window->addSubview(picture);
    window->addSubview(cover);
    window->makeKeyAndVisible();
    int taps = 0;
    button->addTarget(nullptr, [&](ui::Control&) { ++taps; }, ControlEvents::TouchUpInside);
    struct Case {
        ui::Point point;
        bool taken;
    };
    // (120,20) falls on the picture over the button, (140,40) on the button alone, (20,20) on the
    // bare window and (120,150) on the cover; only the first two fire the action.
    for (const auto& c : {Case{{120, 20}, true}, Case{{140, 40}, true}, Case{{20, 20}, false}, Case{{120, 150}, false}}) {
        const int before = taps;
        EXPECT_EQ(ui::tapAt(window, c.point), c.taken) << c.point.x << "," << c.point.y;
        EXPECT_EQ(taps, before + (c.taken ? 1 : 0));
    }
    // A null window takes no tap.
    EXPECT_FALSE(ui::tapAt(nullptr, {120, 20}));
}

// Target object for member-function actions: tapped takes no arguments, and tappedFrom records the
// control that sent the action.
struct TapTarget {
    int taps = 0;
    ui::Control* sender = nullptr;
    void tapped() { ++taps; }
    void tappedFrom(ui::Control& c) { sender = &c; }
};

TEST_F(ControlTest, MemberTargetsAreHeldWeaklyAndCanBeRemoved) {
    auto button = std::make_shared<ui::Button>();
    auto screen = std::make_shared<TapTarget>();
    // The target is passed as a shared pointer but held weakly, as the reset further down shows.
    button->addTarget(screen, &TapTarget::tapped, ControlEvents::TouchUpInside);
    button->addTarget(screen, &TapTarget::tappedFrom, ControlEvents::TouchUpInside);
    button->tap();
    EXPECT_EQ(screen->taps, 1);
    EXPECT_EQ(screen->sender, button.get());

    // Removing by raw pointer and event drops both member actions at once, leaving none on any
    // event.
    button->removeTarget(screen.get(), ControlEvents::TouchUpInside);
    button->tap();
    EXPECT_EQ(screen->taps, 1);
    EXPECT_EQ(button->actionCount(ControlEvents::AllEvents), 0u);

    button->addTarget(screen, &TapTarget::tapped, ControlEvents::TouchUpInside);
    // Once the target is destroyed its weak link expires, so the tap still returns true but no
    // action runs.
    screen.reset();
    EXPECT_TRUE(button->tap());  // the target is gone: nothing runs, nothing breaks
}

TEST_F(ControlTest, ButtonContentFollowsTheStateWithTheNormalStateAsFallback) {
    auto button = std::make_shared<ui::Button>(ui::Rect(0, 0, 100, 40));
    auto normal = ui::Image::imageWithColor(ui::Color::redColor(), {10, 10});
    auto selected = ui::Image::imageWithColor(ui::Color::blueColor(), {10, 10});
    button->setTitle("A", ControlState::Normal);
    button->setTitle("B", ControlState::Highlighted);
    // Only the normal state has a title color, so every case below reports gray.
    button->setTitleColor(ui::Color::grayColor(), ControlState::Normal);
    button->setImage(normal, ControlState::Normal);
    button->setImage(selected, ControlState::Selected);

    struct Case { bool selected, highlighted, enabled; const char* title; std::shared_ptr<ui::Image> image; };
    const Case cases[] = {
        {false, false, true, "A", normal},
        {false, true, true, "B", normal},
        {true, false, true, "A", selected},
        {true, true, true, "A", normal},  // a combined state without values shows the normal ones
        {false, false, false, "A", normal},
    };
    // For each case the setters run in selected, highlighted, enabled order, and both the current
    // values and the subviews' contents must follow the state. Selected plus highlighted has no
    // values of its own and falls back to normal rather than to selected, and the disabled state
    // has none either.
    for (const auto& c : cases) {
        button->setSelected(c.selected);
        button->setHighlighted(c.highlighted);
        button->setEnabled(c.enabled);
        EXPECT_EQ(button->currentTitle(), c.title);
        EXPECT_EQ(button->currentImage(), c.image);
        EXPECT_EQ(button->titleLabel()->text(), c.title);
        EXPECT_EQ(button->imageView()->image(), c.image);
        EXPECT_EQ(button->currentTitleColor(), ui::Color::grayColor());
    }
}

TEST_F(ControlTest, ButtonLaysOutImageAndTitleCentredWithInsets) {
    auto button = std::make_shared<ui::Button>(ui::Rect(0, 0, 100, 40));
    button->setImage(ui::Image::imageWithColor(ui::Color::redColor(), {20, 20}), ControlState::Normal);
    button->setTitle("abcd", ControlState::Normal);
    button->titleLabel()->setFont(ui::Font::systemFontOfSize(10));  // 20 x 12
    button->layoutIfNeeded();
    // The 20-point image and the 20-point title make a 40-wide block centred in 100, so the image
    // starts at 30 and the title at 50; vertically they sit at (40 − 20) / 2 = 10 and (40 − 12) /
    // 2 = 14.
    EXPECT_EQ(button->imageView()->frame(), ui::Rect(30, 10, 20, 20));
    EXPECT_EQ(button->titleLabel()->frame(), ui::Rect(50, 14, 20, 12));

    // A left content inset of 10 centres the block in the remaining 90, so the image starts at 10
    // + (90 − 40) / 2 = 35. The title would then start at 55, and 58 is 55 plus half of the
    // 6-point title inset.
    button->setContentEdgeInsets({0, 10, 0, 0});
    button->setTitleEdgeInsets({0, 6, 0, 0});
    button->layoutIfNeeded();
    EXPECT_EQ(button->imageView()->frame().origin.x, 35);
    EXPECT_EQ(button->titleLabel()->frame().origin.x, 58);
    // The fitting size is image plus title plus the content inset, 20 + 20 + 10 = 50, and the
    // taller of the two heights, 20; the title inset adds nothing.
    EXPECT_EQ(button->sizeThatFits({}), (ui::Size{50, 20}));
}

TEST_F(ControlTest, BarButtonItemPressRunsItsActionOrTapsItsCustomControl) {
    int pressed = 0;
    auto item = std::make_shared<ui::BarButtonItem>("Done", ui::BarButtonItemStyle::Done, [&](ui::BarButtonItem&) { ++pressed; });
    // press runs the action only while the item is enabled, so the second press leaves the count
    // at 1.
    item->press();
    item->setEnabled(false);
    item->press();
    EXPECT_EQ(pressed, 1);

    auto button = std::make_shared<ui::Button>();
    button->addTarget(nullptr, [&](ui::Control&) { pressed += 10; }, ControlEvents::TouchUpInside);
    // An item made from a custom control has no action of its own; press taps the control instead,
    // adding 10.
    ui::BarButtonItem custom(button);
    custom.press();
    EXPECT_EQ(pressed, 11);
}

TEST_F(ControlTest, ImageViewAnimationStopsAfterItsRepeatsOnTheClock) {
    std::vector<std::shared_ptr<ui::Image>> frames;
    for (int i = 0; i < 5; ++i) frames.push_back(ui::Image::imageWithColor(ui::Color::colorWithWhite(i / 5.0), {1, 1}));
    auto view = std::make_shared<ui::ImageView>(ui::Rect(0, 0, 70, 40));
    view->setAnimationImages(frames);
    // 0.7 s over 5 frames gives 0.14 s per frame, so at 0.3 s frame index 2 shows. Two repeats
    // last 1.4 s, so the animation still runs at 1.39 s and has stopped by 1.41 s.
    view->setAnimationDuration(0.7);
    view->setAnimationRepeatCount(2);
    view->startAnimating();
    EXPECT_TRUE(view->isAnimating());
    EXPECT_EQ(view->displayedImage(), frames[0]);
    advance(0.3);  // 0.14 s per frame
    EXPECT_EQ(view->displayedImage(), frames[2]);
    advance(1.09);
    EXPECT_TRUE(view->isAnimating());
    advance(0.02);
    EXPECT_FALSE(view->isAnimating());

    view->setAnimationRepeatCount(0);  // until stopped
    view->startAnimating();
    advance(100);
    EXPECT_TRUE(view->isAnimating());
    view->stopAnimating();
    EXPECT_FALSE(view->isAnimating());
}

TEST_F(ControlTest, ActivityIndicatorHidesWhenStopped) {
    // The indicator starts hidden and shows while animating; with hidesWhenStopped off, stopping
    // leaves it visible.
    ui::ActivityIndicatorView spinner(ui::ActivityIndicatorViewStyle::Gray);
    EXPECT_TRUE(spinner.isHidden());
    spinner.startAnimating();
    EXPECT_FALSE(spinner.isHidden());
    spinner.setHidesWhenStopped(false);
    spinner.stopAnimating();
    EXPECT_FALSE(spinner.isHidden());
    EXPECT_FALSE(spinner.isAnimating());
}

}  // namespace

namespace {

// Fixture for the harness finders and tap helpers, sharing the platform setup.
class HarnessTest : public dravo::test::PlatformTest {};

TEST_F(HarnessTest, FindsViewsByClassTagTitleAndTextAndTapsLikeAFinger) {
    auto window = std::make_shared<ui::Window>();
    window->makeKeyAndVisible();
    auto panel = std::make_shared<ui::View>(ui::Rect(0, 100, 375, 200));
    auto title = std::make_shared<ui::Label>(ui::Rect(0, 0, 200, 20));
    title->setText("分享");
    auto hiddenLabel = std::make_shared<ui::Label>(ui::Rect(0, 0, 200, 20));
    hiddenLabel->setText("secret");
    hiddenLabel->setHidden(true);
    auto ok = std::make_shared<ui::Button>(ui::Rect(100, 50, 80, 40));
    ok->setTitle("确定", ui::ControlState::Normal);
    ok->setTag(2);
    int taps = 0;
    ok->addTarget(nullptr, [&](ui::Control&) { ++taps; }, ui::ControlEvents::TouchUpInside);
    window->addSubview(panel);
    for (auto& v : std::vector<std::shared_ptr<ui::View>>{title, hiddenLabel, ok}) panel->addSubview(v);

    // The finders take a null root and still reach the views under the window made key above.
    EXPECT_EQ(dravo::test::findButtonByTitle(nullptr, "确定"), ok);
    EXPECT_EQ(dravo::test::findViewByText(nullptr, "确定"), ok);  // the button, not its title label
    EXPECT_EQ(dravo::test::findViewByText(nullptr, "分享"), title);
    EXPECT_EQ(dravo::test::findViewByTag(nullptr, 2), ok);
    // Only the button matches the control class name given.
    EXPECT_EQ(dravo::test::findViewsByClass(nullptr, "UIControl").size(), 1u);
    // The option passed leaves out the hidden label.
    EXPECT_EQ(dravo::test::findViewsOfType<ui::Label>(nullptr, {true}).size(), 2u);  // the title and the button's label
    // The texts skip the hidden label and report the button's title only once.
    EXPECT_EQ(dravo::test::visibleTexts(nullptr), (std::vector<std::string>{"分享", "确定"}));

    runUntilIdle();  // lays the button out
    EXPECT_TRUE(dravo::test::tap(ok));
    EXPECT_TRUE(dravo::test::tap(ok->titleLabel()));  // a tap on the title is a tap on the button
    EXPECT_EQ(taps, 2);

    // A cover that takes touches (like a progress HUD) keeps the button from reacting;
    // with its interaction off the touches pass through.
    auto cover = std::make_shared<ui::View>(window->bounds());
    // The cover spans the window and is added last, so it sits above the panel and the button.
    window->addSubview(cover);
    EXPECT_FALSE(dravo::test::tap(ok));
    EXPECT_EQ(taps, 2);
    cover->setUserInteractionEnabled(false);
    // The panel starts at y = 100, so the button covers x 100 to 180 and y 150 to 190 in window
    // coordinates; (140,170) therefore reaches it through the cover.
    EXPECT_TRUE(dravo::test::tapAt(window, {140, 170}));
    EXPECT_EQ(taps, 3);
}

}  // namespace
