/*
 * Tests the process-wide log. A sink callback receives every line in order, while a capture keeps
 * only the lines logged between start and stop, and starts empty each time. A sink may log and
 * replace itself while it is being called. Lines from several threads are all delivered and
 * captured, and without a sink each line goes to stderr followed by a newline.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Log.h"

namespace {

class LogTest : public ::testing::Test {
protected:
    // The sink and the capture are global, so each test clears both to keep them from reaching the
    // next test.
    void TearDown() override {
        fnd::Log::stopCapture();
        fnd::Log::setSink(nullptr);
    }
};

TEST_F(LogTest, SinkAndCaptureSeeEveryLineInOrder) {
    std::vector<std::string> seen;
    fnd::Log::setSink([&](const std::string& line) { seen.push_back(line); });
    fnd::log("before capture");
    fnd::Log::startCapture();
    // Non-ASCII UTF-8 text must reach both the sink and the capture unchanged, and
    // capturedContains matches it by substring.
    fnd::log("登录成功");
    fnd::log("second line");
    fnd::Log::stopCapture();
    fnd::log("after capture");

    EXPECT_EQ(seen, (std::vector<std::string>{"before capture", "登录成功", "second line", "after capture"}));
    EXPECT_EQ(fnd::Log::captured(), (std::vector<std::string>{"登录成功", "second line"}));
    EXPECT_TRUE(fnd::Log::capturedContains("成功"));
    EXPECT_FALSE(fnd::Log::capturedContains("after"));

    fnd::Log::startCapture();  // a new capture starts empty
    EXPECT_TRUE(fnd::Log::captured().empty());
}

TEST_F(LogTest, SinkMayLogAndReplaceItself) {
    std::vector<std::string> seen;
    fnd::Log::startCapture();
    fnd::Log::setSink([&](const std::string& line) {
        seen.push_back(line);
        if (line == "first") {
            // The replacement takes effect at once. The nested "from inside" and the later
            // "second" go to it, and the capture still records all three lines.
            fnd::Log::setSink([&](const std::string& l) { seen.push_back("replacement: " + l); });
            fnd::log("from inside");
        }
    });
    fnd::log("first");
    fnd::log("second");
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "replacement: from inside", "replacement: second"}));
    EXPECT_EQ(fnd::Log::captured().size(), 3u);
}

TEST_F(LogTest, ConcurrentLinesAreAllKept) {
    std::atomic<int> delivered{0};
    fnd::Log::setSink([&](const std::string&) { delivered.fetch_add(1); });
    fnd::Log::startCapture();
    // Four threads log 500 lines each with no pause. Both the sink's counter and the capture must
    // reach 4 × 500 = 2000, so no line is lost when lines race.
    constexpr int kThreads = 4, kLines = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) fnd::log("thread " + std::to_string(t) + " line " + std::to_string(i));
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(delivered.load(), kThreads * kLines);
    auto lines = fnd::Log::captured();
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
    EXPECT_TRUE(fnd::Log::capturedContains("thread 3 line 499"));
}

TEST_F(LogTest, DefaultSinkWritesTheLineToStderr) {
    ::testing::internal::CaptureStderr();
    fnd::log("to stderr");
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "to stderr\n");
}

}  // namespace
