// Shows the foundation's real run loop at work: a repeating timer, a
// notification, and work on the global queue that comes back to the main queue.
#include <cstdio>
#include <mutex>
#include <string>

#include "foundation/Dispatch.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Timer.h"
#include "foundation/Value.h"

namespace {

// The one notification name, shared by the observer below and the timer's post.
const char* const kTicksDone = "DemoTicksDone";

// The lock keeps lines printed from the main and worker threads whole, and the flush shows each
// line at once.
void say(const std::string& line) {
    static std::mutex m;
    std::lock_guard<std::mutex> lk(m);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

const char* where() { return fnd::dispatch::isMainThread() ? "main thread" : "worker thread"; }

}  // namespace

int main() {
    int exitCode = 0;
    fnd::ObserverSet observers;

    observers.add(fnd::NotificationCenter::defaultCenter(), kTicksDone, [](const fnd::Notification& note) {
        say("notification \"" + note.name + "\" received with ticks = " + note.userInfo.at("ticks").description() +
            " (" + where() + ")");
        // The sum of 1 to 1000, 500500, is computed off the main thread and then handed back to
        // the main queue.
        fnd::dispatch::globalQueue().async([] {
            long sum = 0;
            for (long i = 1; i <= 1000; ++i) sum += i;
            say("global queue computed " + std::to_string(sum) + " (" + where() + ")");
            fnd::dispatch::mainQueue().async([sum] {
                say("main queue received " + std::to_string(sum) + " (" + where() + "); stopping the run loop");
                fnd::RunLoop::main().stop();
            });
        });
    });

    // The timer lambda captures ticks by reference, which is safe because run() below does not
    // return before main ends.
    int ticks = 0;
    fnd::Timer::scheduledTimer(0.2, true, [&ticks](fnd::Timer& timer) {
        ++ticks;
        say("timer tick " + std::to_string(ticks) + " (" + where() + ")");
        // On the third tick, at about 0.6 s, the timer stops repeating before it posts, so later
        // ticks cannot post again.
        if (ticks == 3) {
            timer.invalidate();
            fnd::NotificationCenter::defaultCenter().post(kTicksDone, nullptr, fnd::Dictionary{{"ticks", ticks}});
        }
    });

    // Should anything hang, give up instead of running for ever.
    auto watchdog = fnd::Timer::scheduledTimer(10, false, [&exitCode](fnd::Timer&) {
        say("nothing happened for 10 s; giving up");
        exitCode = 1;
        fnd::RunLoop::main().stop();
    });

    say("run loop started");
    // run() blocks until stop() comes from the main-queue block or from the watchdog.
    fnd::RunLoop::main().run();
    watchdog->invalidate();
    say(exitCode == 0 ? "run loop stopped; done" : "run loop stopped");
    return exitCode;
}
