/*
 * Logs every platform failure and passes "where: message" to the installed handler, or prints it
 * to stderr and aborts when none is set. A mutex guards the single handler slot, which both
 * functions reach through function-local statics, so they work from first use.
 */
#include "ui/PlatformFailure.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "foundation/Log.h"

namespace ui {

namespace {
std::mutex& lock() {
    static std::mutex m;
    return m;
}
PlatformFailureHandler& slot() {
    static PlatformFailureHandler h;
    return h;
}
}  // namespace

PlatformFailureHandler setPlatformFailureHandler(PlatformFailureHandler handler) {
    std::lock_guard<std::mutex> guard(lock());
    auto old = std::move(slot());
    slot() = std::move(handler);
    return old;
}

void reportPlatformFailure(const std::string& where, const std::string& message) {
    const std::string text = where + ": " + message;
    fnd::log("ui: " + text);
    PlatformFailureHandler h;
    {
        std::lock_guard<std::mutex> guard(lock());
        // The handler is copied under the lock and called after it is released, so a handler may
        // call setPlatformFailureHandler itself without deadlocking.
        h = slot();
    }
    if (h) {
        h(text);
        return;
    }
    // The phone terminates the app here; so do we, with the reason.
    std::fprintf(stderr, "*** Terminating app due to an internal inconsistency: %s\n", text.c_str());
    std::abort();
}

}  // namespace ui
