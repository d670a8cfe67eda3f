/*
 * Exercises fnd::Timer against a virtual clock that the harness's advance and runUntilIdle drive,
 * and once against the real main run loop. A timer's handler runs on the main queue while the
 * timer is still valid. The run loop keeps a scheduled timer alive until it is invalidated, from
 * outside or from its own handler, and invalidation then releases the handler. Tests that change
 * the clock mode call VirtualTime::enable or disable before scheduling.
 */
#include "foundation/Timer.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/Dispatch.h"
#include "support/Harness.h"

namespace {

using dravo::test::PlatformEnvironment;
using dravo::test::PlatformTest;

class TimerTest : public PlatformTest {
protected:
    // Seconds since the harness start time; every expected firing time in this file is measured
    // this way.
    double elapsed() const { return fnd::Clock::now() - PlatformEnvironment::kStartTime; }
};

TEST_F(TimerTest, FiresOnScheduleByTheClock) {
    struct Case {
        const char* what;
        double interval;
        bool repeats;
        double advanceBy;
        std::vector<double> firedAt;
        bool validAfter;
    };
    const Case cases[] = {
        {"one-shot before its time", 2, false, 1.999, {}, true},
        {"one-shot at its time", 2, false, 2, {2}, false},
        {"one-shot fires once", 2, false, 10, {2}, false},
        {"repeating", 1, true, 3.5, {1, 2, 3}, true},
        {"level meter at 0.05 s", 0.05, true, 0.2, {0.05, 0.1, 0.15, 0.2}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Restarts virtual time at the start time for each case, so each case's firing times count
        // from zero and not from where the previous case left the clock.
        fnd::VirtualTime::enable(PlatformEnvironment::kStartTime);
        std::vector<double> firedAt;
        auto timer = fnd::Timer::scheduledTimer(c.interval, c.repeats, [&](fnd::Timer& t) {
            EXPECT_TRUE(fnd::dispatch::mainQueue().isCurrent());
            EXPECT_TRUE(t.isValid());
            // Records when the handler ran; with interval 1, repeats true and an advance of 3.5,
            // the times recorded are 1, 2 and 3.
            firedAt.push_back(elapsed());
        });
        advance(c.advanceBy);
        ASSERT_EQ(firedAt.size(), c.firedAt.size());
        // The tolerance absorbs floating-point drift, since 0.05 added four times does not land
        // exactly on 0.2.
        for (std::size_t i = 0; i < firedAt.size(); ++i) EXPECT_NEAR(firedAt[i], c.firedAt[i], 1e-6) << i;
        EXPECT_EQ(timer->isValid(), c.validAfter);
        // Stops a repeating timer so that it cannot fire while the next case runs.
        timer->invalidate();
    }
}

TEST_F(TimerTest, InvalidateStopsItFromOutsideAndFromItsOwnHandler) {
    int outside = 0;
    auto a = fnd::Timer::scheduledTimer(1, true, [&](fnd::Timer&) { ++outside; });
    advance(2);
    // After the firings at 1 and 2, invalidating stops all later ones, so the count stays 2 while
    // the clock moves on by 5 seconds.
    a->invalidate();
    EXPECT_FALSE(a->isValid());
    advance(5);
    EXPECT_EQ(outside, 2);

    int inside = 0;
    auto b = fnd::Timer::scheduledTimer(1, true, [&](fnd::Timer& t) {
        // Invalidating inside the handler on the third call takes effect at once, so advancing 10
        // seconds gives exactly 3 calls.
        if (++inside == 3) t.invalidate();
    });
    advance(10);
    EXPECT_EQ(inside, 3);
    EXPECT_FALSE(b->isValid());
    EXPECT_EQ(fnd::VirtualTime::pendingCount(), 0u) << "nothing left on the run loop";

    a->invalidate();  // a second invalidate does nothing
    EXPECT_FALSE(a->isValid());
}

TEST_F(TimerTest, RunLoopKeepsTheTimerUntilItIsInvalidated) {
    int ticks = 0;
    // Only weak references are kept, so whether each timer stays alive depends on the run loop
    // alone.
    std::weak_ptr<fnd::Timer> repeating = fnd::Timer::scheduledTimer(1, true, [&](fnd::Timer& t) {
        if (++ticks == 2) t.invalidate();
    });
    std::weak_ptr<fnd::Timer> oneShot = fnd::Timer::scheduledTimer(1, false, [](fnd::Timer&) {});
    auto captured = std::make_shared<int>(0);
    std::weak_ptr<int> capturedWatch = captured;
    std::weak_ptr<fnd::Timer> cancelled =
        fnd::Timer::scheduledTimer(5, false, [captured](fnd::Timer&) { (void)captured; });
    captured.reset();

    EXPECT_FALSE(repeating.expired()) << "nobody but the run loop holds it, and it stays scheduled";
    advance(1);
    EXPECT_TRUE(oneShot.expired()) << "a one-shot timer is let go once it has fired";
    EXPECT_FALSE(repeating.expired());
    advance(1);
    EXPECT_TRUE(repeating.expired()) << "invalidated inside its handler, then let go";

    ASSERT_FALSE(cancelled.expired());
    // lock() makes a temporary strong reference that ends with the statement, so no owner is left
    // once the run loop lets the timer go.
    cancelled.lock()->invalidate();
    EXPECT_TRUE(cancelled.expired());
    EXPECT_TRUE(capturedWatch.expired()) << "an invalidated timer drops its handler";
}

TEST_F(TimerTest, FireRunsNowAndKeepsARepeatingSchedule) {
    std::vector<double> repeatingAt;
    auto repeating = fnd::Timer::scheduledTimer(1, true, [&](fnd::Timer&) { repeatingAt.push_back(elapsed()); });
    int oneShotFired = 0;
    auto oneShot = fnd::Timer::scheduledTimer(1, false, [&](fnd::Timer&) { ++oneShotFired; });

    advance(0.5);
    // The manual firing at 0.5 is recorded but does not move the repeating schedule, so the
    // regular firings still come at 1.0 and 2.0 during the next 1.5 seconds.
    repeating->fire();
    oneShot->fire();
    EXPECT_FALSE(oneShot->isValid()) << "firing a one-shot timer uses it up";
    advance(1.5);
    EXPECT_EQ(oneShotFired, 1);
    ASSERT_EQ(repeatingAt.size(), 3u);
    EXPECT_DOUBLE_EQ(repeatingAt[0], 0.5);
    EXPECT_DOUBLE_EQ(repeatingAt[1], 1.0);
    EXPECT_DOUBLE_EQ(repeatingAt[2], 2.0);
    repeating->invalidate();
    repeating->fire();
    EXPECT_EQ(repeatingAt.size(), 3u) << "an invalidated timer does not fire";
}

TEST_F(TimerTest, ZeroIntervalDoesNotSpinTheRunLoop) {
    int ticks = 0;
    auto timer = fnd::Timer::scheduledTimer(0, true, [&](fnd::Timer&) { ++ticks; });
    runUntilIdle();
    EXPECT_EQ(ticks, 0) << "the first firing is still ahead";
    advance(0.001);
    // The bounds expect about 0.1 ms between firings, so an interval of zero is raised to a small
    // floor instead of firing in a tight loop.
    EXPECT_GE(ticks, 9);
    EXPECT_LE(ticks, 10);
    timer->invalidate();
}

// The real run loop: a repeating timer stops the loop from its own handler.
TEST(TimerRealModeTest, RepeatingTimerTicksOnTheRealRunLoop) {
    // Switches back to the real clock; run below blocks until the handler calls stop on its third
    // tick.
    fnd::VirtualTime::disable();
    int ticks = 0;
    bool onMain = true;
    auto timer = fnd::Timer::scheduledTimer(0.005, true, [&](fnd::Timer& t) {
        onMain = onMain && fnd::dispatch::mainQueue().isCurrent();
        if (++ticks == 3) {
            t.invalidate();
            fnd::RunLoop::main().stop();
        }
    });
    fnd::RunLoop::main().run();
    EXPECT_EQ(ticks, 3);
    EXPECT_TRUE(onMain);
    EXPECT_FALSE(timer->isValid());
}

}  // namespace
