/*
 * Runs a handler on the main dispatch queue at clock times fixed from the moment the timer was
 * scheduled. scheduledTimer records the start and calls schedule, which queues tick at the next
 * due time; tick counts the firing, runs the handler, then either ends a one-shot timer or
 * reschedules. Shared State holds the handler, counters and pending task id under one mutex.
 * Handlers are copied out and run with the mutex released, so a handler may call invalidate,
 * isValid or fire on its own timer.
 */
#include "foundation/Timer.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "foundation/Dispatch.h"

namespace fnd {

// All fields are guarded by m; pending is 0 while no firing is queued.
struct Timer::State {
    std::mutex m;
    Handler handler;
    bool repeats = false;
    bool valid = true;
    double start = 0;  // clock time when scheduled
    long fired = 0;    // scheduled firings so far
    dispatch::detail::TaskId pending = 0;
};

namespace {
// Floor used for intervals of zero or less.
constexpr double kShortestInterval = 0.0001;
}

Timer::Timer(double interval, bool repeats, Handler handler)
    : state_(std::make_shared<State>()), interval_(interval > 0 ? interval : kShortestInterval) {
    state_->handler = std::move(handler);
    state_->repeats = repeats;
}

Timer::~Timer() = default;

std::shared_ptr<Timer> Timer::scheduledTimer(double interval, bool repeats, Handler handler) {
    // Plain new because the constructor is private; schedule needs the timer owned by a shared_ptr
    // before it calls shared_from_this.
    std::shared_ptr<Timer> timer(new Timer(interval, repeats, std::move(handler)));
    timer->state_->start = Clock::now();
    timer->schedule();
    return timer;
}

void Timer::schedule() {
    auto self = std::static_pointer_cast<Timer>(shared_from_this());
    std::lock_guard<std::mutex> lk(state_->m);
    if (!state_->valid) return;
    // With start 10, interval 2 and fired 0 the firing is due at 12, then 14; due times come from
    // the count, so late ticks do not make the schedule drift.
    const double due = state_->start + static_cast<double>(state_->fired + 1) * interval_;
    // The queued task holds the timer: this is how the run loop keeps it alive.
    state_->pending = dispatch::detail::at(dispatch::mainQueue(), due, [self] { self->tick(); });
}

void Timer::tick() {
    Handler handler;
    {
        std::lock_guard<std::mutex> lk(state_->m);
        // The task is running now, so a later invalidate has nothing to cancel.
        state_->pending = 0;
        if (!state_->valid) return;
        ++state_->fired;
        handler = state_->handler;  // a copy: the handler may invalidate the timer
    }
    // Called outside the lock: the handler may call members that take the same non-recursive
    // mutex.
    if (handler) handler(*this);
    {
        std::lock_guard<std::mutex> lk(state_->m);
        if (!state_->valid) return;
        if (!state_->repeats) {
            state_->valid = false;
            // The one-shot handler is moved into a local so it is released when this block ends.
            Handler done = std::move(state_->handler);
            return;
        }
        // Skip the firings the clock has already passed.
        const double behind = std::floor((Clock::now() - state_->start) / interval_);
        state_->fired = std::max(state_->fired, static_cast<long>(behind));
    }
    // Outside the lock, since schedule locks the same mutex.
    schedule();
}

void Timer::invalidate() {
    // Cancelling the queued firing may release the last owner of this timer.
    auto keep = weak_from_this().lock();
    Handler handler;
    dispatch::detail::TaskId pending = 0;
    {
        std::lock_guard<std::mutex> lk(state_->m);
        if (!state_->valid) return;
        state_->valid = false;
        pending = state_->pending;
        state_->pending = 0;
        handler = std::move(state_->handler);
    }
    // Cancelled outside the lock; the moved handler is released only when this function returns.
    if (pending) dispatch::detail::cancel(dispatch::mainQueue(), pending);
}

bool Timer::isValid() const {
    std::lock_guard<std::mutex> lk(state_->m);
    return state_->valid;
}

// Leaves fired and pending alone, so a repeating timer's queued firing keeps its time; a one-shot
// is invalidated afterwards, which cancels its queued firing.
void Timer::fire() {
    Handler handler;
    bool repeats;
    {
        std::lock_guard<std::mutex> lk(state_->m);
        if (!state_->valid) return;
        handler = state_->handler;
        repeats = state_->repeats;
    }
    if (handler) handler(*this);
    if (!repeats) invalidate();
}

}  // namespace fnd
