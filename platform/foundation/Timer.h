#pragma once
// Timers on the main run loop (NSTimer). They fire on the main queue by the
// clock, so tests drive them with VirtualTime::advance.
//
// The run loop keeps a scheduled timer alive until it is invalidated (a one-shot
// timer: until it has fired); then it lets it go, and the timer drops its
// handler. A repeating timer keeps to its schedule: the n-th firing is due at
// start + n * interval, and firings missed while the main thread was busy are
// skipped. An interval of zero or less means 0.1 ms.
#include <functional>
#include <memory>

#include "foundation/Object.h"

namespace fnd {

class Timer : public Object {
public:
    using Handler = std::function<void(Timer&)>;

    // Starts a timer that first fires after `interval` seconds and, when
    // `repeats`, every `interval` seconds after that until invalidated.
    static std::shared_ptr<Timer> scheduledTimer(double interval, bool repeats, Handler handler);

    void invalidate();
    bool isValid() const;
    // Fires now, out of schedule (a repeating timer keeps its schedule).
    void fire();
    double timeInterval() const { return interval_; }

    std::string className() const override { return "NSTimer"; }
    ~Timer() override;

private:
    Timer(double interval, bool repeats, Handler handler);
    void schedule();
    void tick();
    struct State;
    std::shared_ptr<State> state_;
    double interval_;
};

}  // namespace fnd
