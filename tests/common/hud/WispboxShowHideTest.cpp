// Showing and hiding in virtual time: hiding by host view, the fade, the
// icon confirmations, grace and minimum-show times, tasks and touches.
#include <atomic>
#include <string>

#include "common/hud/WispboxAdd.h"
#include "common/hud/HudTestSupport.h"
#include "foundation/Dispatch.h"
#include "ui/Animation.h"
#include "ui/Application.h"
#include "ui/ImageView.h"

namespace dravo::test {
namespace {

class WispboxShowHideTest : public HudTest {};

// A message HUD's animated hide fades over 0.3 s. hideHUDForView drops alpha to 0.02 at once and
// keeps the HUD in its view until the fade ends, then removes it and tells the delegate exactly
// once. With no HUD left, a further hideHUDForView returns false and sends no delegate message.
TEST_F(WispboxShowHideTest, MessageHudFadesOutAndLeavesItsViewWhenHiddenByView) {
    auto delegate = std::make_shared<CountingDelegate>();
    auto hud = WispboxAdd::showMessag("加载中...", host);
    hud->setDelegate(delegate);
    runUntilIdle();
    ASSERT_TRUE(inHost(hud));
    EXPECT_EQ(hud->alpha(), 1);
    EXPECT_EQ(hud->label()->text(), "加载中...");
    EXPECT_EQ(Wispbox::HUDForView(host), hud);

    EXPECT_TRUE(Wispbox::hideHUDForView(host, true));
    // Fading: faintly there, still over its view.
    EXPECT_NEAR(hud->alpha(), 0.02, 1e-12);
    // 0.29 s is just short of the 0.3 s fade, so the HUD is still there and no hide has been
    // reported yet.
    advance(0.29);
    EXPECT_TRUE(inHost(hud));
    EXPECT_EQ(delegate->hidden, 0);
    advance(0.01);
    EXPECT_FALSE(inHost(hud));
    EXPECT_EQ(hud->alpha(), 0);
    EXPECT_EQ(delegate->hidden, 1);

    EXPECT_FALSE(Wispbox::hideHUDForView(host, true));
    advance(1);
    EXPECT_EQ(delegate->hidden, 1);
}

// A second hideHUDForView during a running fade still finds the fading HUD and ends it on the
// spot. The delegate and the completion block each fire once, and the first fade's timer adds
// nothing when it later runs out.
TEST_F(WispboxShowHideTest, HidingByViewDuringTheFadeEndsTheHudOnceAndAtOnce) {
    auto delegate = std::make_shared<CountingDelegate>();
    int completions = 0;
    auto hud = WispboxAdd::showMessag("合同审核中...", host);
    hud->setDelegate(delegate);
    hud->setCompletionBlock([&] { ++completions; });
    runUntilIdle();

    EXPECT_TRUE(Wispbox::hideHUDForView(host, true));
    // 0.1 s into the 0.3 s fade, so the HUD is still in its view.
    advance(0.1);
    // The fading HUD is still the view's HUD; hiding it again finishes it now.
    EXPECT_TRUE(Wispbox::hideHUDForView(host, true));
    EXPECT_FALSE(inHost(hud));
    EXPECT_EQ(delegate->hidden, 1);
    EXPECT_EQ(completions, 1);

    // The first fade's end must not report the HUD hidden a second time.
    advance(0.5);
    EXPECT_EQ(delegate->hidden, 1);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(Wispbox::hideHUDForView(host, true));
}

// show(true) 0.1 s into a fade takes the hide back. Alpha returns to 1, showStarted is set again
// and the delegate never hears of a hide.
TEST_F(WispboxShowHideTest, ShowingAgainDuringTheFadeKeepsTheHudVisible) {
    auto delegate = std::make_shared<CountingDelegate>();
    auto hud = Wispbox::showHUDAddedTo(host, true);
    hud->setDelegate(delegate);
    runUntilIdle();
    hud->hide(true);
    advance(0.1);
    hud->show(true);
    advance(1);
    EXPECT_EQ(hud->alpha(), 1);
    EXPECT_TRUE(hud->showStarted().has_value());
    EXPECT_EQ(delegate->hidden, 0);
}

// HUDForView skips plain views and returns the topmost HUD. allHUDsForView lists HUDs bottom to
// top, in subview order.
TEST_F(WispboxShowHideTest, HidesTheTopHudOrAllOfAView) {
    auto below = Wispbox::showHUDAddedTo(host, false);
    auto above = Wispbox::showHUDAddedTo(host, false);
    auto other = std::make_shared<ui::View>(ui::Rect(0, 0, 10, 10));
    host->addSubview(other);  // a plain view on top is not a HUD
    EXPECT_EQ(Wispbox::HUDForView(host), above);
    EXPECT_EQ(Wispbox::allHUDsForView(host), (std::vector<std::shared_ptr<Wispbox>>{below, above}));

    // A non-animated hide removes the top HUD at once and leaves the one beneath.
    EXPECT_TRUE(Wispbox::hideHUDForView(host, false));
    EXPECT_FALSE(inHost(above));
    EXPECT_TRUE(inHost(below));

    auto third = Wispbox::showHUDAddedTo(host, true);
    // Two HUDs remain, below and third, so the count is 2; after the 0.3 s fade only the plain
    // view is left.
    EXPECT_EQ(Wispbox::hideAllHUDsForView(host, true), 2u);
    advance(0.3);
    EXPECT_TRUE(Wispbox::allHUDsForView(host).empty());
    EXPECT_FALSE(inHost(below));
    EXPECT_FALSE(inHost(third));
    EXPECT_EQ(Wispbox::hideAllHUDsForView(host, true), 0u);
    EXPECT_EQ(host->subviews(), (std::vector<std::shared_ptr<ui::View>>{other}));
}

// A null view gives no HUD, false and a count of 0. showHUDAddedTo(nullptr) still returns a HUD,
// with no superview and zero size.
TEST_F(WispboxShowHideTest, ClassOperationsTakeANilViewAsNothing) {
    EXPECT_EQ(Wispbox::HUDForView(nullptr), nullptr);
    EXPECT_FALSE(Wispbox::hideHUDForView(nullptr, true));
    EXPECT_EQ(Wispbox::hideAllHUDsForView(nullptr, true), 0u);
    auto loose = Wispbox::showHUDAddedTo(nullptr, true);
    EXPECT_EQ(loose->superview(), nullptr);
    EXPECT_EQ(loose->bounds().size, (ui::Size{0, 0}));
}

// With a null view the success and error helpers put the HUD on the key window. The icon is a
// 37×37 image view serving as both indicator and custom view. The HUD stays fully shown for 0.7 s,
// then fades for 0.3 s, so it is gone at 1.0 s.
TEST_F(WispboxShowHideTest, IconConfirmationOnTheKeyWindowGoesAfterItsTimeAndFade) {
    struct Case {
        void (*show)(const std::string&, const std::shared_ptr<ui::View>&);
        const char* imageName;
    };
    const Case cases[] = {
        {&WispboxAdd::showSuccess, "Wispbox.bundle/success.png"},
        {&WispboxAdd::showError, "Wispbox.bundle/error.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.imageName);
        // Each case must leave the window without a HUD, because HUDForView(window) below has to
        // find this case's HUD.
        c.show("清理完成!", nullptr);
        auto hud = Wispbox::HUDForView(window);
        ASSERT_TRUE(hud);
        runUntilIdle();
        EXPECT_EQ(hud->label()->text(), "清理完成!");
        EXPECT_EQ(hud->mode(), WispboxMode::WispboxModeCustomView);
        auto icon = std::dynamic_pointer_cast<ui::ImageView>(hud->indicator());
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon, hud->customView());
        EXPECT_EQ(icon->superview(), hud);
        ASSERT_TRUE(icon->image()) << "the icon file is missing";
        EXPECT_NE(icon->image()->name().find(c.imageName), std::string::npos) << icon->image()->name();
        EXPECT_EQ(icon->bounds().size, (ui::Size{37, 37}));

        // 0.69 s is just before the 0.7 s display time ends.
        advance(0.69);
        EXPECT_EQ(hud->alpha(), 1);
        advance(0.01);
        EXPECT_TRUE(hud->superview());  // fading
        EXPECT_LT(hud->alpha(), 0.1);
        // 0.7 s shown + 0.3 s fade = 1.0 s, after which the HUD has left the window.
        advance(0.3);
        EXPECT_EQ(hud->superview(), nullptr);
        EXPECT_EQ(Wispbox::HUDForView(window), nullptr);
    }
}

// With a 1 s grace time, show() only arms graceTimer. When the timer fires at 1.0 s it shows the
// HUD only if a task is still running, and the timer is cleared in both cases.
TEST_F(WispboxShowHideTest, GraceTimeShowsOnlyATaskStillRunning) {
    struct Case {
        const char* name;
        bool taskRunning;
        bool visibleAfterGrace;
    };
    for (const auto& c : {Case{"no task", false, false}, Case{"task running", true, true}}) {
        SCOPED_TRACE(c.name);
        auto hud = Wispbox::initWithView(host);
        host->addSubview(hud);
        hud->setGraceTime(1);
        hud->setTaskInProgress(c.taskRunning);
        hud->show(false);
        EXPECT_TRUE(hud->graceTimer());
        advance(0.99);
        EXPECT_EQ(hud->alpha(), 0);
        advance(0.01);
        EXPECT_EQ(hud->alpha(), c.visibleAfterGrace ? 1 : 0);
        EXPECT_EQ(hud->showStarted().has_value(), c.visibleAfterGrace);
        EXPECT_FALSE(hud->graceTimer());
        hud->removeFromSuperview();
    }
}

// The task ends well within the 1 s grace time. Its end runs the completion and the delegate's
// hide once, and the HUD is never made visible, even 2 s later.
TEST_F(WispboxShowHideTest, ATaskEndingWithinTheGraceTimeNeverShowsTheHud) {
    auto delegate = std::make_shared<CountingDelegate>();
    int completions = 0;
    auto hud = Wispbox::initWithView(host);
    host->addSubview(hud);
    hud->setDelegate(delegate);
    hud->setGraceTime(1);
    hud->showAnimated(true, [] {}, [&] { ++completions; });
    runUntilIdle();  // the task runs and ends at once
    EXPECT_FALSE(hud->taskInProgress());
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(delegate->hidden, 1);
    advance(2);
    EXPECT_EQ(hud->alpha(), 0);
    EXPECT_EQ(delegate->hidden, 1);
}

// minShowTime = 1 holds off an early hide until 1 s after the show. A later hide does not push
// that time back (0.5 s still hides at 1.0 s). A show at 0.6 s cancels the pending hide, and a
// hide at 1.5 s, past the minimum, acts at once.
TEST_F(WispboxShowHideTest, MinimumShowTimeDelaysAnEarlyHide) {
    struct Step {
        double at;  // seconds after the show
        enum { Hide, Show } action;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        double hiddenAt;  // 0: still visible at the end
        int delegateMessages;
    };
    const Case cases[] = {
        {"one early hide", {{0.2, Step::Hide}}, 1.0, 1},
        {"a second hide replaces the first", {{0.2, Step::Hide}, {0.5, Step::Hide}}, 1.0, 1},
        {"a show takes the pending hide back", {{0.2, Step::Hide}, {0.6, Step::Show}}, 0, 0},
        {"a late hide is at once", {{1.5, Step::Hide}}, 1.5, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto delegate = std::make_shared<CountingDelegate>();
        auto hud = Wispbox::initWithView(host);
        host->addSubview(hud);
        hud->setDelegate(delegate);
        hud->setMinShowTime(1);
        hud->show(false);
        double now = 0;
        // Steps give absolute times, so only the difference from the last step is advanced.
        auto moveTo = [&](double t) {
            advance(t - now);
            now = t;
        };
        for (const auto& s : c.steps) {
            moveTo(s.at);
            if (s.action == Step::Hide)
                hud->hide(false);
            else
                hud->show(false);
        }
        // Checks the HUD is still shown 0.01 s before the expected hide. The late-hide case skips
        // this check because now already equals hiddenAt.
        if (c.hiddenAt > now) {
            moveTo(c.hiddenAt - 0.01);
            EXPECT_EQ(hud->alpha(), 1) << "too early";
            moveTo(c.hiddenAt);
        }
        if (c.hiddenAt > 0) {
            EXPECT_EQ(hud->alpha(), 0);
        }
        // By 3 s every pending hide has run, so the final alpha and the delegate count are
        // settled.
        moveTo(3);
        EXPECT_EQ(hud->alpha(), c.hiddenAt > 0 ? 0 : 1);
        EXPECT_EQ(delegate->hidden, c.delegateMessages);
        hud->removeFromSuperview();
    }
}

// The animation type decides the scale applied while hiding: Fade keeps 1, Shrink uses 0.5 and
// Grow uses 1.5. Showing settles the transform back to identity. Exactly two 0.3 s animations are
// recorded, one for the show and one for the hide.
TEST_F(WispboxShowHideTest, ShrinkAndGrowScaleAroundTheRotationWhenHiding) {
    struct Case {
        WispboxAnimation type;
        double hidingScale;
    };
    for (const auto& c : {Case{WispboxAnimation::WispboxAnimationFade, 1}, Case{WispboxAnimation::WispboxAnimationShrink, 0.5},
                          Case{WispboxAnimation::WispboxAnimationGrow, 1.5}}) {
        SCOPED_TRACE(static_cast<int>(c.type));
        auto hud = Wispbox::showHUDAddedTo(host, false);
        hud->setAnimationType(c.type);
        // Records are cleared after the unanimated showHUDAddedTo, so only the show and the hide
        // below are counted.
        ui::Animation::clearRecords();
        hud->show(true);
        EXPECT_TRUE(hud->transform().isIdentity());  // settled at scale 1
        hud->hide(true);
        EXPECT_TRUE(hud->transform().nearlyEquals(ui::AffineTransform::makeScale(c.hidingScale, c.hidingScale)));
        const auto& records = ui::Animation::records();
        ASSERT_EQ(records.size(), 2u);
        EXPECT_DOUBLE_EQ(records[0].duration, 0.3);
        EXPECT_DOUBLE_EQ(records[1].duration, 0.3);
        advance(0.3);
        EXPECT_EQ(hud->alpha(), 0);
        hud->removeFromSuperview();
    }
}

// While shown, and for the whole 0.3 s fade, the HUD is the hit view at the centre and the button
// gets no tap. After the fade the HUD stays in the view at alpha 0, and taps reach the button
// again.
TEST_F(WispboxShowHideTest, TakesTouchesUntilItHasHidden) {
    auto button = addCentreButton();
    const ui::Point centre{187, 333};
    EXPECT_TRUE(tapAt(window, centre));
    EXPECT_EQ(buttonTaps, 1);

    auto hud = Wispbox::showHUDAddedTo(host, true);  // stays in the view when hidden
    runUntilIdle();
    EXPECT_FALSE(tapAt(window, centre));
    auto hit = window->hitTest(centre);
    ASSERT_TRUE(hit);
    EXPECT_TRUE(hit == hud || hit->isDescendantOfView(hud.get()));

    // hide() leaves the HUD in the view, unlike hideHUDForView in the tests above.
    hud->hide(true);
    advance(0.15);
    EXPECT_FALSE(tapAt(window, centre)) << "the fading HUD still covers the button";
    advance(0.15);
    ASSERT_TRUE(inHost(hud));
    EXPECT_EQ(hud->alpha(), 0);
    EXPECT_TRUE(tapAt(window, centre));
    EXPECT_EQ(buttonTaps, 2);
}

// A HUD given a frame keeps that frame even after an orientation change. It covers only what lies
// below the 64-point header (height 667 − 64 = 603), so the back button at y 20–64 still takes
// taps while the centre button does not.
TEST_F(WispboxShowHideTest, AHudWithAFrameLeavesTheTitleBarUsable) {
    auto back = std::make_shared<ui::Button>(ui::Rect(0, 20, 44, 44));
    int backTaps = 0;
    back->addTarget(back.get(), [&](ui::Control&) { ++backTaps; }, ui::ControlEvents::TouchUpInside);
    host->addSubview(back);
    addCentreButton();

    const ui::Rect belowHeader(0, 64, 375, 667 - 64);
    auto hud = WispboxAdd::showMessag("合同起草中...", host, belowHeader);
    runUntilIdle();
    EXPECT_EQ(hud->frame(), belowHeader);
    fnd::NotificationCenter::defaultCenter().post(kDeviceOrientationDidChangeNotification);
    runUntilIdle();
    EXPECT_EQ(hud->frame(), belowHeader);

    EXPECT_TRUE(tap(back));
    EXPECT_EQ(backTaps, 1);
    EXPECT_FALSE(tapAt(window, ui::Point{187, 333}));
    EXPECT_EQ(buttonTaps, 0);
    EXPECT_TRUE(Wispbox::hideHUDForView(host, true));
    advance(0.3);
    EXPECT_FALSE(inHost(hud));
}

// The task block runs off the main thread on the global queue or on a given queue. showAnimated
// sets taskInProgress and alpha 1 at once. When the block ends, an animated 0.3 s hide follows,
// and the completion and every delegate call run on the main thread. The completion block is
// cleared afterwards.
TEST_F(WispboxShowHideTest, BlockTaskRunsOffTheMainThreadAndFinishesOnIt) {
    auto delegate = std::make_shared<CountingDelegate>();
    auto serial = fnd::dispatch::serialQueue("hud.test");
    struct Case {
        const char* name;
        fnd::Queue* queue;  // nullptr: the default (global) queue
    };
    for (const auto& c : {Case{"global queue", nullptr}, Case{"own queue", serial.get()}}) {
        SCOPED_TRACE(c.name);
        // The delegate is shared between cases, so its count is reset for each one.
        delegate->hidden = 0;
        auto hud = Wispbox::initWithView(host);
        host->addSubview(hud);
        hud->setDelegate(delegate);
        bool blockOnMain = true, completionOnMain = false;
        int completions = 0;
        auto block = [&] { blockOnMain = fnd::dispatch::isMainThread(); };
        auto completion = [&] {
            completionOnMain = fnd::dispatch::isMainThread();
            ++completions;
        };
        if (c.queue)
            hud->showAnimated(true, block, *c.queue, completion);
        else
            hud->showAnimated(true, block, completion);
        // Both hold before any queued work runs, so they are set synchronously by showAnimated.
        EXPECT_TRUE(hud->taskInProgress());
        EXPECT_EQ(hud->alpha(), 1);
        runUntilIdle();
        EXPECT_FALSE(blockOnMain);
        EXPECT_FALSE(hud->taskInProgress());
        EXPECT_LT(hud->alpha(), 0.1);  // fading: the show was animated, so is the hide
        advance(0.3);
        EXPECT_EQ(hud->alpha(), 0);
        EXPECT_EQ(completions, 1);
        EXPECT_TRUE(completionOnMain);
        EXPECT_EQ(delegate->hidden, 1);
        EXPECT_EQ(delegate->mainThread, std::vector<bool>(delegate->mainThread.size(), true));
        EXPECT_FALSE(hud->completionBlock());
        hud->removeFromSuperview();
    }
}

// The task function gets the target and the object off the main thread. With
// removeFromSuperViewOnHide set, the HUD leaves its view when the task ends. Afterwards the HUD
// keeps neither argument alive.
TEST_F(WispboxShowHideTest, SelectorTaskSendsTheObjectAndLetsGoOfTargetAndObject) {
    struct Target : fnd::Object {
        std::shared_ptr<fnd::Object> received;
        bool onMain = true;
    };
    auto target = std::make_shared<Target>();
    auto object = std::make_shared<fnd::Object>();
    std::weak_ptr<fnd::Object> weakObject = object;
    std::weak_ptr<Target> weakTarget = target;
    auto hud = Wispbox::initWithView(host);
    host->addSubview(hud);
    hud->setRemoveFromSuperViewOnHide(true);
    hud->showWhileExecuting(
        [](const std::shared_ptr<fnd::Object>& t, const std::shared_ptr<fnd::Object>& o) {
            auto self = std::static_pointer_cast<Target>(t);
            self->received = o;
            self->onMain = fnd::dispatch::isMainThread();
        },
        target, object, false);
    EXPECT_EQ(hud->alpha(), 1);
    EXPECT_TRUE(hud->taskInProgress());
    EXPECT_EQ(target->received, nullptr);
    runUntilIdle();
    EXPECT_EQ(target->received, object);
    EXPECT_FALSE(target->onMain);
    EXPECT_FALSE(hud->taskInProgress());
    EXPECT_FALSE(inHost(hud));
    // received holds the object, so it must be cleared too; otherwise the target alone would keep
    // the object alive and weakObject could not expire.
    target->received.reset();
    target.reset();
    object.reset();
    EXPECT_TRUE(weakTarget.expired()) << "the HUD still holds the target";
    EXPECT_TRUE(weakObject.expired()) << "the HUD still holds the object";
}

// hide(false, 2.5) waits 2.5 s of virtual time. At 2.49 s the HUD is still shown; at 2.5 s it is
// hidden but stays in its view.
TEST_F(WispboxShowHideTest, DelayedHideWaitsOnTheMainRunLoop) {
    auto hud = Wispbox::showHUDAddedTo(host, false);
    hud->hide(false, 2.5);
    advance(2.49);
    EXPECT_EQ(hud->alpha(), 1);
    advance(0.01);
    EXPECT_EQ(hud->alpha(), 0);
    EXPECT_TRUE(inHost(hud));  // not asked to leave
}

// A HUD that was never shown is removed and reported hidden during the hide(true) call itself. The
// delegate records alpha 0 at that moment.
TEST_F(WispboxShowHideTest, HidingAHudNeverShownEndsItAtOnce) {
    auto delegate = std::make_shared<CountingDelegate>();
    auto hud = Wispbox::initWithView(host);
    host->addSubview(hud);
    hud->setDelegate(delegate);
    hud->setRemoveFromSuperViewOnHide(true);
    hud->hide(true);
    EXPECT_FALSE(inHost(hud));
    EXPECT_EQ(delegate->hidden, 1);
    EXPECT_EQ(delegate->hudAlpha, std::vector<double>{0});
}

}  // namespace
}  // namespace dravo::test
