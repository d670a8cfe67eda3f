#pragma once
// Runs the dravo program as its main() does, on the harness's virtual clock
// and fresh home folder, and keeps what it printed.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "main/DravoMain.h"
#include "support/Harness.h"

namespace walktest {

struct Run {
    int code = -1;
    std::string out;
    std::string err;
    std::vector<std::string> lines() const {
        std::vector<std::string> result;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);) result.push_back(line);
        return result;
    }
};

inline Run runDravo(std::vector<std::string> args) {
    args.insert(args.begin(), "dravo");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::ostringstream out, err;
    Run run;
    run.code = dravo::console::runDravo(static_cast<int>(args.size()), argv.data(), out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}

inline std::string fixture(const std::string& name) {
    return (std::filesystem::path(dravo::test::PlatformEnvironment::resourcesDir()) / ".." / ".." / "tests" /
            "fixtures" / "e2e" / name)
        .lexically_normal()
        .string();
}

// Each expected line appears as a whole line, after the one before it.
inline ::testing::AssertionResult linesInOrder(const Run& run, const std::vector<std::string>& expected) {
    const auto lines = run.lines();
    std::size_t at = 0;
    for (const auto& want : expected) {
        while (at < lines.size() && lines[at] != want) ++at;
        if (at == lines.size())
            return ::testing::AssertionFailure() << "missing, or out of order: \"" << want << "\"\nprinted:\n" << run.out;
        ++at;
    }
    return ::testing::AssertionSuccess();
}

inline std::size_t countLine(const Run& run, const std::string& line) {
    std::size_t n = 0;
    for (const auto& l : run.lines()) n += l == line;
    return n;
}

// dravo's entry with hooks into the run (the sandbox and the step player, once they exist).
inline Run runDravo(std::vector<std::string> args, const dravo::console::RunHooks& hooks) {
    args.insert(args.begin(), "dravo");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::ostringstream out, err;
    Run run;
    run.code = dravo::console::runDravo(static_cast<int>(args.size()), argv.data(), out, err, hooks);
    run.out = out.str();
    run.err = err.str();
    return run;
}

// The screen as printed last before the `occurrence`-th (from 1) line `step`:
// its "== title ==" line and the lines under it; empty when there is none.
inline std::vector<std::string> screenBefore(const Run& run, const std::string& step, std::size_t occurrence = 1) {
    const auto lines = run.lines();
    std::size_t at = 0, seen = 0;
    for (; at < lines.size(); ++at)
        if (lines[at] == step && ++seen == occurrence) break;
    if (at == lines.size()) return {};
    std::size_t start = at;
    while (start > 0 && !lines[start - 1].starts_with("== ")) --start;
    if (start == 0) return {};
    std::vector<std::string> screen;
    for (std::size_t i = start - 1; i < at && !lines[i].starts_with("> ") && !lines[i].starts_with("("); ++i)
        screen.push_back(lines[i]);
    return screen;
}

}  // namespace walktest
