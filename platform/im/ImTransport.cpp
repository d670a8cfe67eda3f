#include "im/ImTransport.h"

#include <chrono>

#include "foundation/Dispatch.h"

namespace im {

bool ImTransport::waitForAnswerEvent(unsigned long long, double) { return false; }

bool ImTransport::waitForAnswers(double timeoutSeconds) {
    return runUntil([this] { return !awaitsAnswers(); }, timeoutSeconds);
}

bool ImTransport::runUntil(const std::function<bool()>& done, double timeoutSeconds) {
    // The main thread sleeps until a task comes or what the transport awaits changes.
    if (!fnd::VirtualTime::enabled()) return fnd::RunLoop::main().runUntilWoken(done, timeoutSeconds);
    using Steady = std::chrono::steady_clock;
    const auto deadline =
        Steady::now() + std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(timeoutSeconds));
    for (;;) {
        const unsigned long long seen = answerEvents();
        // Only what is due now runs: the virtual clock stands still while the
        // server answers in real time.
        fnd::VirtualTime::runUntilIdle();
        if (done()) return true;
        const double left = std::chrono::duration<double>(deadline - Steady::now()).count();
        if (left <= 0 || !waitForAnswerEvent(seen, left)) return done();
    }
}

}  // namespace im
