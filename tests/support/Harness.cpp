/*
 * Sets up and tears down the per-test platform state. The constructor enables virtual time at the
 * fixed start, resets shared instances, and makes a fresh temporary home. It also points the main
 * bundle at the source resources, fixes the time zone and locale, and captures the log. The
 * destructor resets shared instances before stopping virtual time and log capture, then deletes
 * the home folder. runUntilIdle and advance pass straight to VirtualTime.
 */
#include "support/Harness.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "foundation/Bundle.h"
#include "foundation/Date.h"
#include "foundation/Dispatch.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/Singletons.h"

namespace dravo::test {
namespace {

// mkdtemp rewrites the XXXXXX in place, so it needs a writable, NUL-terminated buffer. If it
// fails, the test fails and the empty result leaves the home root unset.
std::string makeTempFolder() {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string pattern = (base / "dravo-test-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) {
        ADD_FAILURE() << "cannot create a temporary home folder under " << base;
        return {};
    }
    return buf.data();
}

}  // namespace

std::string PlatformEnvironment::resourcesDir() {
    // A non-empty DRAVO_SOURCE_DIR in the environment overrides the source path fixed at build
    // time.
    if (const char* src = std::getenv("DRAVO_SOURCE_DIR"); src && *src) {
        return (std::filesystem::path(src) / "ios" / "resources").string();
    }
    return (std::filesystem::path(DRAVO_TEST_SOURCE_DIR) / "ios" / "resources").string();
}

PlatformEnvironment::PlatformEnvironment() {
    fnd::VirtualTime::enable(kStartTime);
    fnd::Singletons::resetAll();
    home_ = makeTempFolder();
    if (!home_.empty()) fnd::paths::setHomeRoot(home_);
    fnd::Bundle::setMainBundlePath(resourcesDir());
    fnd::TimeZone::setDefaultTimeZone(kTimeZone);
    fnd::Locale::setCurrentLocale(kLocale);
    fnd::Log::startCapture();
}

PlatformEnvironment::~PlatformEnvironment() {
    // Shared instances go first: their destructors may still queue work or
    // write files, which the steps after this drop and remove.
    fnd::Singletons::resetAll();
    fnd::VirtualTime::disable();
    fnd::Log::stopCapture();
    if (!home_.empty()) {
        std::error_code ec;
        // The error_code form keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(home_, ec);
    }
}

std::size_t PlatformEnvironment::runUntilIdle() { return fnd::VirtualTime::runUntilIdle(); }

std::size_t PlatformEnvironment::advance(double seconds) { return fnd::VirtualTime::advance(seconds); }

}  // namespace dravo::test
