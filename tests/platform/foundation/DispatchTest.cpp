/*
 * Tests the dispatch layer in two modes. Under the harness's virtual time, tasks on the main,
 * global and serial queues run only when advance, runUntilIdle, runOne or the run loop pumps them,
 * ordered by due time and then by submission, with the clock jumping to each task's due time.
 * Those tests also check which queue is current inside a task and that dropping a queue or
 * re-enabling virtual time frees queued tasks. The real-mode tests disable virtual time and check
 * serial exclusivity, hopping from the global queue back to main, real-clock delays and waking the
 * run loop from other threads.
 */
#include "foundation/Dispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/Harness.h"

namespace {

using dravo::test::PlatformEnvironment;
using dravo::test::PlatformTest;

class DispatchTest : public PlatformTest {
protected:
    // Seconds of virtual time since the harness start; a case that re-enables virtual time at
    // kStartTime resets this to zero.
    double elapsed() const { return fnd::Clock::now() - PlatformEnvironment::kStartTime; }
};

// Each case queues tasks (which queue, after how long), moves the clock, and
// expects the tasks that ran in that order, each seeing the clock at its due time.
TEST_F(DispatchTest, TasksRunByDueTimeThenSubmissionAcrossQueues) {
    enum Q { Main, Global, Serial };
    struct Submit {
        Q queue;
        double delay;
        std::string name;
    };
    // One scenario: what to queue, how far to move the clock, which names must run in which order,
    // and how many tasks must still be pending.
    struct Case {
        const char* what;
        std::vector<Submit> submits;
        double advanceBy;
        std::string expected;  // names in run order
        std::size_t left;      // still queued afterwards
    };
    // Traced example, "queues interleave by time": n is due at 0, g at 1, s at 2 and m at 3, all
    // within the advance of 5, so the order is "ngsm". In "not yet due stays queued", a at 1.5
    // lies past the advance of 1, so only b runs and one task is left.
    const Case cases[] = {
        {"async keeps submission order", {{Main, 0, "a"}, {Main, 0, "b"}, {Main, 0, "c"}}, 0, "abc", 0},
        {"earlier due runs first", {{Main, 2, "a"}, {Main, 1, "b"}, {Main, 0, "c"}}, 2, "cba", 0},
        {"same due keeps submission order", {{Main, 1, "a"}, {Serial, 1, "b"}, {Global, 1, "c"}}, 1, "abc", 0},
        {"not yet due stays queued", {{Main, 1.5, "a"}, {Main, 0.5, "b"}}, 1, "b", 1},
        {"negative delay means now", {{Main, 0, "a"}, {Main, -3, "b"}}, 0, "ab", 0},
        {"queues interleave by time", {{Main, 3, "m"}, {Global, 1, "g"}, {Serial, 2, "s"}, {Main, 0, "n"}}, 5,
         "ngsm", 0},
        {"nothing runs without a pump", {{Main, 0.25, "a"}}, 0, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Resets the clock to the start and drops whatever the previous case left queued (as
        // DroppedQueueAndModeSwitchReleaseTheirTasks shows), so each case begins at elapsed zero
        // with nothing pending.
        fnd::VirtualTime::enable(PlatformEnvironment::kStartTime);
        // A fresh serial queue for each case; it is released at the end of the iteration along
        // with any task still on it.
        auto serial = fnd::dispatch::serialQueue("test.order");
        std::string ran;
        std::map<std::string, double> seenAt;
        for (const Submit& s : c.submits) {
            fnd::Queue& q = s.queue == Main ? fnd::dispatch::mainQueue()
                            : s.queue == Global ? fnd::dispatch::globalQueue()
                                                : *serial;
            // The name is copied into the task, while ran and seenAt are shared by reference and
            // outlive the pump in this iteration.
            q.after(s.delay, [&, name = s.name] {
                ran += name;
                seenAt[name] = elapsed();
            });
        }
        // after never runs a task inline, even with a zero or negative delay.
        EXPECT_EQ(ran, "") << "tasks ran before the test pumped";
        advance(c.advanceBy);
        EXPECT_EQ(ran, c.expected);
        EXPECT_EQ(fnd::VirtualTime::pendingCount(), c.left);
        for (const Submit& s : c.submits) {
            if (seenAt.count(s.name)) {
                // A negative delay counts as zero, so "negative delay means now" expects b to see
                // the clock at 0, not at -3.
                EXPECT_DOUBLE_EQ(seenAt[s.name], std::max(0.0, s.delay)) << "clock while " << s.name << " ran";
            }
        }
        // The clock ends at the full advance even when the last task was due earlier, as in
        // "ngsm", where m runs at 3 and the clock stops at 5.
        EXPECT_DOUBLE_EQ(elapsed(), c.advanceBy) << "the clock ends at the advanced time";
    }
}

// runUntilIdle runs tasks that are due now, including ones queued by those tasks, but never moves
// the clock. Here it runs 2 tasks and leaves the 1-second task waiting.
TEST_F(DispatchTest, RunUntilIdleRunsWhatTasksQueueButNotLaterWork) {
    std::vector<std::string> ran;
    auto& main = fnd::dispatch::mainQueue();
    main.async([&] {
        ran.push_back("first");
        main.async([&] { ran.push_back("queued by first"); });
        main.after(1, [&] {
            ran.push_back("one second later");
            main.after(1, [&] { ran.push_back("two seconds later"); });
        });
    });
    EXPECT_EQ(runUntilIdle(), 2u);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "queued by first"}));
    EXPECT_EQ(elapsed(), 0.0);

    // The task due at 1 queues another due at 2, and advance runs both within the 5-second span,
    // so it returns 2.
    EXPECT_EQ(advance(5), 2u);
    EXPECT_EQ(ran.back(), "two seconds later");
    EXPECT_EQ(fnd::VirtualTime::pendingCount(), 0u);
    EXPECT_DOUBLE_EQ(elapsed(), 5.0);
}

// runOne runs at most one due task, and only from the queue it is given. The main queue's task and
// the serial task due at 10 stay pending, which gives the count of 2.
TEST_F(DispatchTest, RunOneRunsOnlyTheFirstDueTaskOfThatQueue) {
    auto serial = fnd::dispatch::serialQueue("test.one");
    std::string ran;
    fnd::dispatch::mainQueue().async([&] { ran += "m"; });
    serial->async([&] { ran += "1"; });
    serial->async([&] { ran += "2"; });
    serial->after(10, [&] { ran += "later"; });

    EXPECT_TRUE(fnd::VirtualTime::runOne(*serial));
    EXPECT_EQ(ran, "1");
    EXPECT_TRUE(fnd::VirtualTime::runOne(*serial));
    EXPECT_FALSE(fnd::VirtualTime::runOne(*serial)) << "the remaining task is not due";
    EXPECT_EQ(ran, "12");
    EXPECT_EQ(fnd::VirtualTime::pendingCount(), 2u);
}

// Each queue reports itself as current only inside its own tasks. The tasks of the global and
// serial queues are expected to see isMainThread false, even under virtual time.
TEST_F(DispatchTest, KnowsWhichQueueIsCurrent) {
    auto serial = fnd::dispatch::serialQueue("test.current");
    auto& main = fnd::dispatch::mainQueue();
    auto& global = fnd::dispatch::globalQueue();
    EXPECT_TRUE(main.isCurrent()) << "the test's thread is the main thread";
    EXPECT_TRUE(fnd::dispatch::isMainThread());

    struct Seen {
        bool main, global, serial, mainThread;
    };
    std::map<std::string, Seen> seen;
    auto record = [&](const std::string& where) {
        seen[where] = {main.isCurrent(), global.isCurrent(), serial->isCurrent(), fnd::dispatch::isMainThread()};
    };
    main.async([&] { record("main"); });
    global.async([&] { record("global"); });
    serial->async([&] {
        record("serial");
        // A task queued onto the main queue from a serial task still sees the main queue as
        // current when it runs.
        main.async([&] { record("main from serial"); });
    });
    runUntilIdle();

    struct Expect {
        const char* where;
        Seen expected;
    };
    for (const Expect& e : {Expect{"main", {true, false, false, true}}, Expect{"global", {false, true, false, false}},
                            Expect{"serial", {false, false, true, false}},
                            Expect{"main from serial", {true, false, false, true}}}) {
        ASSERT_TRUE(seen.count(e.where)) << e.where;
        const Seen& s = seen[e.where];
        EXPECT_EQ(s.main, e.expected.main) << e.where;
        EXPECT_EQ(s.global, e.expected.global) << e.where;
        EXPECT_EQ(s.serial, e.expected.serial) << e.where;
        EXPECT_EQ(s.mainThread, e.expected.mainThread) << e.where;
    }
    EXPECT_FALSE(serial->isCurrent()) << "outside its tasks";
}

// Tasks posted from another thread do not run on their own; all 50 wait for the pump and then run
// in posting order.
TEST_F(DispatchTest, TasksFromOtherThreadsWaitForThePump) {
    std::vector<int> ran;
    std::thread other([&] {
        for (int i = 0; i < 50; ++i) fnd::dispatch::mainQueue().async([&ran, i] { ran.push_back(i); });
    });
    other.join();
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(fnd::VirtualTime::pendingCount(), 50u);
    EXPECT_EQ(runUntilIdle(), 50u);
    std::vector<int> expected(50);
    for (int i = 0; i < 50; ++i) expected[i] = i;
    EXPECT_EQ(ran, expected);
}

// The token's use count shows who still holds the task. The serial queue is the only owner of its
// task, so when it goes out of scope the captured token is freed, and advancing past the due time
// runs nothing.
TEST_F(DispatchTest, DroppedQueueAndModeSwitchReleaseTheirTasks) {
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> watch = token;
    bool ran = false;
    {
        auto serial = fnd::dispatch::serialQueue("test.dropped");
        serial->after(1, [token, &ran] { ran = true; });
    }
    token.reset();
    EXPECT_TRUE(watch.expired()) << "the queue's last reference went, and its task with it";
    advance(2);
    EXPECT_FALSE(ran);

    token = std::make_shared<int>(0);
    watch = token;
    // The main queue outlives the scope, so this task keeps the token alive until re-enabling
    // virtual time discards every queued task.
    fnd::dispatch::mainQueue().after(1, [token, &ran] { ran = true; });
    token.reset();
    EXPECT_FALSE(watch.expired());
    fnd::VirtualTime::enable(PlatformEnvironment::kStartTime);
    EXPECT_TRUE(watch.expired()) << "enabling virtual time drops every queued task";
    EXPECT_EQ(fnd::VirtualTime::pendingCount(), 0u);
}

// runUntil checks the predicate as it moves the clock. It stops at 100, when the task sets done,
// instead of going on to the 120 limit. A predicate that never holds uses the full 120 and returns
// false, leaving the clock at 100 + 120 = 220.
TEST_F(DispatchTest, RunUntilMovesTheVirtualClockUpToItsTimeout) {
    bool done = false;
    fnd::dispatch::globalQueue().after(100, [&] { done = true; });
    EXPECT_TRUE(fnd::RunLoop::main().runUntil([&] { return done; }, 120));
    EXPECT_DOUBLE_EQ(elapsed(), 100.0);

    EXPECT_FALSE(fnd::RunLoop::main().runUntil([] { return false; }, 120));
    EXPECT_DOUBLE_EQ(elapsed(), 220.0);
}

TEST_F(DispatchTest, RunReturnsOnStopOrWhenNothingIsLeft) {
    int ticks = 0;
    // tick queues itself again each second, so the loop never runs out of work. The stop on the
    // third tick ends run after that task, with the clock at 3 and a fourth tick still queued.
    std::function<void()> tick = [&] {
        if (++ticks == 3) fnd::RunLoop::main().stop();
        fnd::dispatch::mainQueue().after(1, tick);
    };
    fnd::dispatch::mainQueue().after(1, tick);
    fnd::RunLoop::main().run();
    EXPECT_EQ(ticks, 3);
    EXPECT_DOUBLE_EQ(elapsed(), 3.0);

    // Re-enabling drops the queued fourth tick. run then moves the clock to the 4-second task,
    // which sets ticks back from 3 to 0, and returns once nothing is left.
    fnd::VirtualTime::enable(PlatformEnvironment::kStartTime);
    fnd::dispatch::mainQueue().after(4, [&] { ticks = 0; });
    fnd::RunLoop::main().run();
    EXPECT_EQ(ticks, 0);
    fnd::RunLoop::main().stop();  // with no loop running: no effect on the next run
    bool ran = false;
    fnd::dispatch::mainQueue().async([&] { ran = true; });
    fnd::RunLoop::main().run();
    EXPECT_TRUE(ran);
}

// Real threads and the real clock: no harness, no sleeping.
class DispatchRealModeTest : public ::testing::Test {
protected:
    // Turns virtual time off, so tasks run on real threads against the real clock.
    void SetUp() override { fnd::VirtualTime::disable(); }
};

// Waits (without a time limit on the outcome) until `count` reaches `n`.
struct Latch {
    std::mutex m;
    std::condition_variable cv;
    int count = 0;
    void arrive() {
        std::lock_guard<std::mutex> lk(m);
        ++count;
        cv.notify_all();
    }
    void wait(int n) {
        std::unique_lock<std::mutex> lk(m);
        cv.wait(lk, [&] { return count >= n; });
    }
};

// Four senders each post 250 tasks at the same time. exchange on inside catches two tasks running
// at once, and lastSeen catches any task of a sender running before that sender's earlier task.
TEST_F(DispatchRealModeTest, SerialQueueNeverOverlapsAndKeepsEachSendersOrder) {
    auto serial = fnd::dispatch::serialQueue("test.real.serial");
    constexpr int kSenders = 4, kEach = 250;
    std::atomic<bool> inside{false};
    std::atomic<int> overlaps{0}, wrongQueue{0};
    std::vector<int> lastSeen(kSenders, -1);  // touched only by the queue's tasks
    int outOfOrder = 0;
    Latch done;

    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s) {
        senders.emplace_back([&, s] {
            for (int i = 0; i < kEach; ++i) {
                serial->async([&, s, i] {
                    if (inside.exchange(true)) ++overlaps;
                    if (!serial->isCurrent() || fnd::dispatch::mainQueue().isCurrent()) ++wrongQueue;
                    if (lastSeen[s] != i - 1) ++outOfOrder;
                    lastSeen[s] = i;
                    std::this_thread::yield();  // widen the window for a second task to slip in
                    inside = false;
                    done.arrive();
                });
            }
        });
    }
    for (auto& t : senders) t.join();
    // Waits for all 4 × 250 = 1000 tasks. The latch's mutex orders their writes to outOfOrder
    // before the check below reads it.
    done.wait(kSenders * kEach);
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(wrongQueue.load(), 0);
    EXPECT_EQ(outOfOrder, 0);
}

// A task on the global queue posts 100 tasks back to the main queue. The main run loop runs them
// until the last one stops it, and they must arrive in posting order, each seeing the main queue
// as current.
TEST_F(DispatchRealModeTest, GlobalWorkComesBackToTheMainQueueInOrder) {
    std::vector<int> order;  // touched only on the main queue
    std::atomic<int> offMain{0};
    bool onMainEachTime = true;
    fnd::dispatch::globalQueue().async([&] {
        if (fnd::dispatch::isMainThread() || !fnd::dispatch::globalQueue().isCurrent()) ++offMain;
        for (int i = 0; i < 100; ++i) {
            fnd::dispatch::mainQueue().async([&, i] {
                onMainEachTime = onMainEachTime && fnd::dispatch::mainQueue().isCurrent();
                order.push_back(i);
                if (i == 99) fnd::RunLoop::main().stop();
            });
        }
    });
    fnd::RunLoop::main().run();
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
    EXPECT_TRUE(onMainEachTime);
    EXPECT_EQ(offMain.load(), 0);
}

// The tasks are queued out of order. The immediate a runs first, then b at 0.01 s, and then c at
// 0.03 s stops the loop, giving "abc".
TEST_F(DispatchRealModeTest, MainQueueRunsDelayedTasksByTheirDueTime) {
    std::string ran;
    auto& main = fnd::dispatch::mainQueue();
    main.after(0.03, [&] {
        ran += "c";
        fnd::RunLoop::main().stop();
    });
    main.after(0.01, [&] { ran += "b"; });
    main.async([&] { ran += "a"; });
    fnd::RunLoop::main().run();
    EXPECT_EQ(ran, "abc");
}

// The other thread sets the flag without waking the loop, so runUntil must notice it by checking
// again on its own within the 60-second limit.
TEST_F(DispatchRealModeTest, RunUntilSeesWorkDoneOnAnotherThread) {
    std::atomic<bool> flag{false};
    std::thread other([&] { flag = true; });
    EXPECT_TRUE(fnd::RunLoop::main().runUntil([&] { return flag.load(); }, 60));
    other.join();
}

// Runs `act` on another thread once the loop has looked and found `done`
// false, so the loop is asleep or about to sleep when it acts, and waits with
// runUntilWoken until `done`. A wait at its time-out looks once more and would
// pass, so the time-out is beyond any run: a lost wake-up hangs the test.
bool wokenAfterALook(const std::function<bool()>& done, const std::function<void()>& act) {
    // Set by the predicate the first time it finds done false; the other thread blocks on it, so
    // act never runs before the loop has looked once.
    std::atomic<bool> looked{false};
    std::thread other([&] {
        looked.wait(false);
        act();
    });
    // The 1e6-second time-out is never reached in a passing run. If a wake-up were lost, the loop
    // would sleep and the test would hang instead of passing on the check made at the time-out.
    const bool seen = fnd::RunLoop::main().runUntilWoken(
        [&] {
            if (done()) return true;
            looked = true;
            looked.notify_one();
            return false;
        },
        1e6);
    // Joined before returning because the other thread uses looked, done and act by reference.
    other.join();
    return seen;
}

// The loop that sleeps between tasks sees another thread's work once that
// thread wakes it, and a task of the main queue as it comes.
TEST_F(DispatchRealModeTest, RunUntilWokenSeesWhatItIsWokenFor) {
    // The first wait relies on an explicit wakeUp after the flag is set. The second relies on
    // posting to the main queue alone to wake the sleeping loop.
    std::atomic<bool> flag{false};
    EXPECT_TRUE(wokenAfterALook([&] { return flag.load(); },
                                [&] {
                                    flag = true;
                                    fnd::RunLoop::main().wakeUp();
                                }));
    std::atomic<bool> ran{false};
    EXPECT_TRUE(wokenAfterALook([&] { return ran.load(); },
                                [&] { fnd::dispatch::mainQueue().async([&] { ran = true; }); }));
}

}  // namespace
