#pragma once
// The per-test platform environment: virtual clock and manual queues, a fresh
// home folder, the source tree's resources as the main bundle, a fixed time zone
// and locale, captured log lines, and every shared instance reset before and
// after the test.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace dravo::test {

class PlatformEnvironment {
public:
    // 2023-11-14 22:13:20 UTC, a Wednesday (06:13:20 in Asia/Shanghai).
    static constexpr double kStartTime = 1'700'000'000.0;
    static constexpr const char* kTimeZone = "Asia/Shanghai";
    static constexpr const char* kLocale = "zh_CN";

    PlatformEnvironment();
    ~PlatformEnvironment();
    PlatformEnvironment(const PlatformEnvironment&) = delete;
    PlatformEnvironment& operator=(const PlatformEnvironment&) = delete;

    // The temporary folder that holds this test's Documents, Library and tmp.
    const std::string& homeRoot() const { return home_; }
    // The source tree's ios/resources, the main bundle during the test.
    static std::string resourcesDir();

    std::size_t runUntilIdle();
    std::size_t advance(double seconds);

private:
    std::string home_;
};

// A test with the platform environment set up for its whole life: members of
// the derived test are made after it and destroyed before it.
class PlatformTest : public ::testing::Test {
protected:
    std::size_t runUntilIdle() { return env_.runUntilIdle(); }
    std::size_t advance(double seconds) { return env_.advance(seconds); }
    PlatformEnvironment& environment() { return env_; }

private:
    PlatformEnvironment env_;
};

}  // namespace dravo::test
