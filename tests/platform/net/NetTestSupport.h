#pragma once
// A test with the platform environment and a running sandbox server. Every
// transfer is settled before the test's members go, so no completion of one
// test can reach the next.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Dispatch.h"
#include "net/HttpClient.h"
#include "sandbox/ApiServer.h"
#include "support/Harness.h"

namespace dravo::test {

class SandboxTest : public PlatformTest {
protected:
    void SetUp() override {
        net::HttpClient::setTracing(true);  // so a wait in vain can say where each transfer stands
        ASSERT_TRUE(server.start());
    }
    void TearDown() override {
        server.stop();  // releases every held answer
        EXPECT_TRUE(net::HttpClient::waitForIdle()) << "after the server stopped: " << net::HttpClient::describeTransfers();
        net::HttpClient::setTracing(false);
    }

    // Why a wait for the client's transfers ended in vain, from both ends.
    std::string whereTransfersStand() {
        return "the server logged " + std::to_string(server.requests().size()) + " request(s) and wrote " +
               std::to_string(server.answersWritten()) + " answer(s); the client: " +
               net::HttpClient::describeTransfers();
    }

    sandbox::ApiServer server;
};

// What one request delivered, and where.
struct Outcome {
    int successes = 0;
    int failures = 0;
    std::optional<net::HTTPResponse> response;
    fnd::Data body;
    std::optional<fnd::Error> error;
    bool onMainThread = true;
    std::thread::id thread;

    net::HttpClient::Success success() {
        return [this](const net::HTTPResponse& r, const fnd::Data& b) {
            ++successes;
            response = r;
            body = b;
            note();
        };
    }
    net::HttpClient::Failure failure() {
        return [this](const std::optional<net::HTTPResponse>& r, const fnd::Error& e) {
            ++failures;
            response = r;
            error = e;
            note();
        };
    }
    int calls() const { return successes + failures; }

private:
    void note() {
        onMainThread = onMainThread && fnd::dispatch::isMainThread();
        thread = std::this_thread::get_id();
    }
};

inline std::string patternBytes(std::size_t size, unsigned seed = 7) {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 31 + seed + i / 251) & 0xff);
    return s;
}

// Compares large binary contents without printing them.
inline void expectSameBytes(const std::string& actual, const std::string& expected) {
    EXPECT_EQ(actual.size(), expected.size());
    auto mismatch = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    EXPECT_TRUE(actual == expected) << "first difference at byte " << (mismatch.first - actual.begin());
}

}  // namespace dravo::test
