#pragma once
// Diagnostics as plain text lines (NSLog). Lines go to stderr in the app; tests
// capture them. Never pass a token, password, key or hash to the log.
#include <functional>
#include <string>
#include <vector>

namespace fnd {

void log(const std::string& line);

class Log {
public:
    // Replaces the sink (nullptr restores stderr). Thread-safe.
    static void setSink(std::function<void(const std::string&)> sink);
    // Starts keeping every line in memory (in addition to the sink) until stopCapture.
    static void startCapture();
    static void stopCapture();
    static std::vector<std::string> captured();
    static bool capturedContains(const std::string& fragment);
};

}  // namespace fnd
