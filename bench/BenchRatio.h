#pragma once
// Ratios against a bare baseline measured in the same run. Each run of a
// benchmark (each repetition) records its time per iteration under a key; a
// run that has a baseline shows its ratio to the baseline's median so far as
// the "ratio" counter, and the summary at the end divides the medians of all
// repetitions. The machine is shared and noisy: the ratios hold, the absolute
// figures do not. Times are the CPU time of the benchmark's thread (every
// benchmark here runs on one thread): on a machine shared with other builds
// the wall clock mostly measures the wait for a core.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace benchratio {

inline std::map<std::string, std::vector<double>>& runs() {
    static std::map<std::string, std::vector<double>> all;
    return all;
}

inline double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

inline double median(const std::string& key) {
    auto it = runs().find(key);
    if (it == runs().end() || it->second.empty()) return 0;
    std::vector<double> v = it->second;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Times the benchmark's loop from here to the end of the scope. Make it just
// before the loop; what comes after the loop in the same scope is timed too.
class Sample {
public:
    Sample(benchmark::State& state, std::string key, std::string bareKey = {})
        : state_(state), key_(std::move(key)), bareKey_(std::move(bareKey)), start_(threadSeconds()) {}
    ~Sample() {
        if (state_.error_occurred() || state_.iterations() == 0) return;
        const double seconds = (threadSeconds() - start_) / static_cast<double>(state_.iterations());
        runs()[key_].push_back(seconds);
        if (!bareKey_.empty()) {
            if (const double bare = median(bareKey_); bare > 0) state_.counters["ratio"] = seconds / bare;
        }
    }
    Sample(const Sample&) = delete;
    Sample& operator=(const Sample&) = delete;

private:
    benchmark::State& state_;
    std::string key_, bareKey_;
    double start_;
};

// One line of the summary: both medians and their ratio against the goal
// (the ratio must stay at or under it; 0 for a figure without a goal). False
// when the goal is missed or either side never ran.
inline bool report(const char* what, const std::string& key, const std::string& bareKey, double goal,
                   const char* unit = "us") {
    const double scale = std::string(unit) == "ms" ? 1e3 : std::string(unit) == "ns" ? 1e9 : 1e6;
    const double ours = median(key), bare = median(bareKey);
    if (ours <= 0 || bare <= 0) {
        std::printf("%-58s not measured\n", what);
        return false;
    }
    const double ratio = ours / bare;
    std::printf("%-58s %10.2f %s vs %10.2f %s   ratio %7.2f", what, ours * scale, unit, bare * scale, unit, ratio);
    if (goal <= 0) {
        std::printf("\n");
        return true;
    }
    std::printf(" (goal <= %.1f) %s\n", goal, ratio <= goal ? "met" : "MISSED");
    return ratio <= goal;
}

// Runs the benchmarks the command line asks for; false when it asks for
// something unknown. The summary lines (report) come after it.
inline bool runBenchmarks(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return false;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nmedians of the repetitions\n");
    return true;
}

}  // namespace benchratio
