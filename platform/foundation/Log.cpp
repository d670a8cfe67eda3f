#include "foundation/Log.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace fnd {

namespace {

struct LogState {
    std::mutex lock;
    std::function<void(const std::string&)> sink;
    bool capturing = false;
    std::vector<std::string> captured;
};

LogState& state() {
    static LogState* s = new LogState;  // outlives every static that may still log at exit
    return *s;
}

// Serialises writes to stderr so that lines from different threads never interleave.
std::mutex& stderrLock() {
    static std::mutex* m = new std::mutex;
    return *m;
}

void writeToStderr(const std::string& line) {
    std::string text = line;
    text += '\n';
    std::lock_guard<std::mutex> guard(stderrLock());
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

void log(const std::string& line) {
    std::function<void(const std::string&)> sink;
    {
        auto& s = state();
        std::lock_guard<std::mutex> guard(s.lock);
        if (s.capturing) s.captured.push_back(line);
        sink = s.sink;
    }
    // Called outside the lock, so that a sink may itself log or replace the sink.
    if (sink) {
        try {
            sink(line);
        } catch (...) {
            // A failing sink loses the line, never the caller.
        }
    } else {
        writeToStderr(line);
    }
}

void Log::setSink(std::function<void(const std::string&)> sink) {
    auto& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.sink = std::move(sink);
}

void Log::startCapture() {
    auto& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.capturing = true;
    s.captured.clear();
}

void Log::stopCapture() {
    auto& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.capturing = false;
}

std::vector<std::string> Log::captured() {
    auto& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.captured;
}

bool Log::capturedContains(const std::string& fragment) {
    auto& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return std::any_of(s.captured.begin(), s.captured.end(),
                       [&](const std::string& line) { return line.find(fragment) != std::string::npos; });
}

}  // namespace fnd
