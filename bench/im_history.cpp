// The conversation screen's history page ("up to 20 messages older than a
// time") over a conversation of 100 and of 100,000 stored messages. The page
// must cost about the same in both: the store walks an index from the time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "im/ImStore.h"

namespace {

constexpr long long kStart = 1'700'000'000'000LL;

// One store per size, filled once: the conversation under test plus another
// conversation of the same size, so the query must also skip other chatters.
std::shared_ptr<im::ImStore> storeWith(long messages) {
    static std::map<long, std::shared_ptr<im::ImStore>> stores;
    auto& s = stores[messages];
    if (s) return s;
    std::string dir = std::filesystem::temp_directory_path() / ("dravo-bench-im-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string path = dir + "/history-" + std::to_string(messages) + ".sqlite";
    std::filesystem::remove(path);
    s = im::ImStore::open(path);
    if (!s) return nullptr;
    for (const char* chatter : {"lawyer", "other"}) {
        s->ensureConversation(chatter, im::ImConversationType::Chat);
        s->transaction([&] {
            for (long i = 0; i < messages; ++i) {
                im::ImMessage::Record r;
                r.messageId = std::string(chatter) + std::to_string(i);
                r.from = chatter;
                r.to = "me";
                r.conversationChatter = chatter;
                r.timestamp = kStart + i * 1000;
                r.deliveryState = im::ImDeliveryState::Delivered;
                im::ImMessage m(r, {im::ImMessageBody::text("message number " + std::to_string(i))});
                if (!s->insertMessage(m)) return false;
            }
            return true;
        });
    }
    return s;
}

void HistoryPage(benchmark::State& state) {
    long messages = state.range(0);
    auto store = storeWith(messages);
    if (!store) {
        state.SkipWithError("cannot open the store");
        return;
    }
    // Pages from the newest end and from the middle of the conversation.
    long long newest = kStart + messages * 1000;
    long long middle = kStart + (messages / 2) * 1000;
    bool flip = false;
    for (auto _ : state) {
        auto page = store->messagesBefore("lawyer", flip ? middle : newest, 20);
        flip = !flip;
        if (page.size() != 20) state.SkipWithError("short page");
        benchmark::DoNotOptimize(page);
    }
    state.SetLabel(std::to_string(messages) + " messages");
}

}  // namespace

BENCHMARK(HistoryPage)->Arg(100)->Arg(100'000)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    // The side-by-side comparison, measured apart from the framework's report.
    auto timePage = [](long messages) {
        auto store = storeWith(messages);
        if (!store) return -1.0;
        long long before = kStart + messages * 1000;
        for (int i = 0; i < 200; ++i) store->messagesBefore("lawyer", before, 20);  // warm up
        auto t0 = std::chrono::steady_clock::now();
        constexpr int kRounds = 2000;
        for (int i = 0; i < kRounds; ++i) benchmark::DoNotOptimize(store->messagesBefore("lawyer", before - (i % 50) * 1000, 20));
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / kRounds;
    };
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    double small = timePage(100), large = timePage(100'000);
    std::printf("\nhistory page of 20   %12s %12s\n", "100 msgs", "100,000 msgs");
    std::printf("microseconds/page    %12.1f %12.1f   ratio %.2f (must stay below 2)\n", small, large, large / small);
    std::filesystem::remove_all(std::filesystem::temp_directory_path() / ("dravo-bench-im-" + std::to_string(::getpid())));
    return small > 0 && large <= 2 * small ? 0 : 1;
}
