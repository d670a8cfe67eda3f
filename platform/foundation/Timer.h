#pragma once
// Timers on the main run loop (NSTimer). They fire on the main queue by the
// clock, so tests drive them with VirtualTime::advance.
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
    struct State;
    std::shared_ptr<State> state_;
    double interval_;
};

}  // namespace fnd
