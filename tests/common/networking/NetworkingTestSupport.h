#pragma once
// The app's networking classes against an in-process sandbox API server on a
// free port. Every transfer is settled before the server goes, so nothing of
// one test reaches the next.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

#include "common/config/AppConfig.h"
#include "foundation/Dispatch.h"
#include "foundation/Error.h"
#include "foundation/Value.h"
#include "net/HttpClient.h"
#include "sandbox/ApiServer.h"
#include "support/Harness.h"

namespace dravo::test {

class NetworkingTest : public PlatformTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.start());
        // The server's stop() cannot interrupt a listener that has not begun to
        // accept yet, so a test that never calls it would hang in TearDown.
        while (!server.isRunning()) std::this_thread::yield();
        AppConfig::shared().set(config::ApiBase, server.apiBase());
    }
    void TearDown() override {
        server.stop();
        EXPECT_TRUE(net::HttpClient::waitForIdle());
    }

    static std::string apiBase() { return AppConfig::shared().get(config::ApiBase); }

    sandbox::ApiServer server;
};

// What one JSON request delivered.
struct JsonOutcome {
    int successes = 0;
    int failures = 0;
    fnd::Value json;
    std::optional<fnd::Error> error;
    bool onMainThread = true;

    std::function<void(const fnd::Value&)> success() {
        return [this](const fnd::Value& j) {
            ++successes;
            json = j;
            onMainThread = onMainThread && fnd::dispatch::isMainThread();
        };
    }
    std::function<void(const fnd::Error&)> fail() {
        return [this](const fnd::Error& e) {
            ++failures;
            error = e;
            onMainThread = onMainThread && fnd::dispatch::isMainThread();
        };
    }
    int calls() const { return successes + failures; }
};

// Bytes with every value, zero included, so a file that was cut or re-encoded shows.
inline std::string patternBytes(std::size_t size, unsigned seed = 11) {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 37 + seed + i / 253) & 0xff);
    return s;
}

}  // namespace dravo::test
