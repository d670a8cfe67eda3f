#pragma once
// Queues, the run loop and the clock.
//
// Two modes. In the app (real mode) the main queue runs on the thread that runs
// RunLoop::main().run(), the global queue on a pool of threads, and each serial
// queue on a thread of its own, on the real clock.
//
// Under the test harness (virtual mode, VirtualTime::enable) the clock is virtual
// and every queue is manual: nothing runs until the test pumps with
// runUntilIdle(), advance(seconds) or runOne(queue), all on the test's own thread.
// Tasks become due at their time; due tasks run in the order of their due time,
// then of submission. A serial queue never runs two tasks at once in either mode.
//
// "The main thread" is the thread that runs the main queue: the thread that runs
// RunLoop::main(), or in virtual mode the test's thread. While a task of another
// queue runs on the test's thread (virtual mode), that code is not on the main
// thread: isMainThread() and mainQueue().isCurrent() answer false, as they would
// on a worker thread in the app.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace fnd {

using Task = std::function<void()>;

class Queue {
public:
    virtual ~Queue() = default;
    virtual const std::string& label() const = 0;
    virtual bool isSerial() const = 0;
    virtual void async(Task task) = 0;
    // Runs the task after the given number of seconds (now when <= 0).
    virtual void after(double seconds, Task task) = 0;
    // True when the calling code runs as a task of this queue (the main queue:
    // on the main thread).
    virtual bool isCurrent() const = 0;
};

namespace dispatch {
Queue& mainQueue();
Queue& globalQueue();
// A new serial queue. Tasks still queued when the last reference goes are dropped.
std::shared_ptr<Queue> serialQueue(const std::string& label);
// True on the main thread (the thread that runs the main queue).
bool isMainThread();

// For the platform's own timers: tasks at an absolute clock time that can be
// taken back before they run.
namespace detail {
using TaskId = std::uint64_t;  // 0 means "not queued"
// Queues `task` to run when Clock::now() reaches `clockTime`.
TaskId at(Queue& queue, double clockTime, Task task);
// Drops a queued task that has not started; true when it was dropped.
bool cancel(Queue& queue, TaskId id);
}  // namespace detail
}  // namespace dispatch

// The clock in seconds since 1970: real, or virtual under VirtualTime.
class Clock {
public:
    static double now();
};

// The main run loop. run() processes the main queue and timers until stop().
// In virtual mode it runs the tasks of every queue, moving the clock from one due
// time to the next, and also returns once nothing is queued any more.
class RunLoop {
public:
    static RunLoop& main();
    void run();
    // Runs until the predicate holds or the timeout (real seconds; virtual seconds
    // in virtual mode) passes; true if it held. The predicate is checked after each
    // task and, in real mode, at least every 10 ms.
    bool runUntil(const std::function<bool()>& predicate, double timeoutSeconds);
    // The same, but in real mode the loop sleeps between tasks: the predicate
    // is checked after each task and after each wakeUp(). For a predicate
    // that only tasks of the main queue change, or whose writers on other
    // threads call wakeUp().
    bool runUntilWoken(const std::function<bool()>& predicate, double timeoutSeconds);
    // Makes a waiting runUntil() or runUntilWoken() check its predicate again.
    // Any thread may call it.
    void wakeUp();
    // Makes the innermost run() or runUntil() return; does nothing when none runs.
    void stop();
};

// Test control of the virtual mode. Everything here is for the test's own thread.
class VirtualTime {
public:
    // Switches the process to virtual mode with the clock at `start` seconds since
    // 1970, dropping every queued task. The calling thread becomes the main thread.
    static void enable(double start = 1'700'000'000.0);
    static void disable();
    static bool enabled();

    // Runs every task that is due now, including tasks they queue, until none is
    // due. The clock does not move. Returns the number of tasks run.
    static std::size_t runUntilIdle();
    // Moves the clock forward by `seconds`, running each task when its time comes
    // (the clock stands at the task's due time while it runs), then runs what is due.
    static std::size_t advance(double seconds);
    // Runs the first due task of the given queue, if any.
    static bool runOne(Queue& queue);
    // Number of tasks queued (due or not) across all queues.
    static std::size_t pendingCount();
    static void setNow(double secondsSince1970);
};

}  // namespace fnd
