// A contract list answer of 100,000 entries, loaded once and then pulled down
// five more times as the consultation room does: the answer read as JSON, its
// "contractarray" mapped to records that replace the previous page. The heap
// the program holds after the pulls must be back near what it held after the
// first load, and stay a small multiple of a bare program that keeps the
// same answer parsed with nlohmann-json.
//
// The "call record on" row is the app as it was while every mapped answer went
// into the stand-ins' call record, which only tests read.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "HeapCounter.h"
#include "common/networking/XYNetworking.h"
#include "consultation-pages/contracts/ContractListModel.h"
#include "services/CallRecord.h"

namespace {

constexpr int kEntries = 100'000;
constexpr int kPulls = 5;

const std::string& answer() {
    static const std::string text = [] {
        std::string s = R"({"isError":0,"returnObject":{"serviceinfo":{"sid":"7"},"contractarray":[)";
        for (int i = 0; i < kEntries; ++i) {
            if (i) s += ',';
            s += R"({"cid":")" + std::to_string(100000 + i) + R"(","cname":"房屋租赁合同第)" + std::to_string(i) +
                 R"(号","ctype":)" + std::to_string(i % 4) + R"(,"cstatus":)" + std::to_string(i % 2) +
                 R"(,"curl":"http://files.example/contracts/)" + std::to_string(i) +
                 R"(.docx","remark":"请尽快审核","date":"2023-11-14T22:13:20"})";
        }
        return s + "]}}";
    }();
    return text;
}

// What the room keeps of one load: the records of the page.
std::vector<std::shared_ptr<dravo::ContractListModel>> appLoad() {
    const fnd::Value json = dravo::XYNetworking::responseConfiguration(fnd::Data::fromString(answer()));
    return dravo::ContractListModel::getContractModel(json["returnObject"]["contractarray"]);
}

nlohmann::json bareLoad() { return nlohmann::json::parse(answer())["returnObject"]["contractarray"]; }

struct Figures {
    double first = 0, afterPulls = 0, peak = 0;  // MB held above the start, and the peak above it
};

template <class Load> Figures measure(Load load) {
    const long long start = heapcounter::held();
    heapcounter::restartPeak();
    Figures f;
    auto kept = load();
    f.first = heapcounter::mb(heapcounter::held() - start);
    for (int i = 0; i < kPulls; ++i) kept = load();
    f.afterPulls = heapcounter::mb(heapcounter::held() - start);
    f.peak = heapcounter::mb(heapcounter::restartPeak() - start);
    benchmark::DoNotOptimize(kept);
    return f;
}

void AppLoad(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(appLoad());
    state.SetLabel("100,000 contracts, read and mapped");
}
void BareLoad(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(bareLoad());
    state.SetLabel("100,000 contracts, nlohmann-json parse");
}

}  // namespace

BENCHMARK(AppLoad)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BareLoad)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    (void)answer();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const Figures bare = measure(bareLoad);
    const Figures app = measure(appLoad);
    svc::CallRecord::shared().setRecording(true);
    const Figures recorded = measure(appLoad);
    svc::CallRecord::shared().setRecording(false);
    svc::CallRecord::shared().clear();

    std::printf("\ncontract list answer, %d entries (%.1f MB of JSON), heap MB above the start\n", kEntries,
                heapcounter::mb(static_cast<long long>(answer().size())));
    std::printf("%-32s %12s %16s %10s\n", "", "first load", "after 5 pulls", "peak");
    auto row = [](const char* name, const Figures& f) {
        std::printf("%-32s %12.1f %16.1f %10.1f\n", name, f.first, f.afterPulls, f.peak);
    };
    row("nlohmann-json parse (bare)", bare);
    row("app: read and mapped", app);
    row("app with the call record on", recorded);
    const double growth = app.afterPulls / app.first;
    std::printf("after 5 pulls / first load: app %.2f (must stay below 1.2), with the record on %.2f\n", growth,
                recorded.afterPulls / recorded.first);
    std::printf("app / bare: held %.2f, peak %.2f\n", app.afterPulls / bare.afterPulls, app.peak / bare.peak);
    return growth < 1.2 ? 0 : 1;
}
