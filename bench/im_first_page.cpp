// The first page of a conversation (its newest 10 messages, as the room
// shows them when it opens) from the IM store, beside a bare SQLite program
// reading the same rows: the same query prepared once, each row's columns
// copied out as text and numbers (the bodies stay JSON text there). Over
// conversations of 100 and of 100,000 messages. Goal: within 3 times the
// bare query.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "im/ImStore.h"

namespace {

// Message i of each conversation gets the timestamp kStart + i * 1000, so the timestamps rise in
// steps of 1000 in insertion order.
constexpr long long kStart = 1'700'000'000'000LL;
constexpr long kPage = 10;

// The folder is named after the process id, so two bench runs at once never share files; main
// removes it when the reports are done.
std::string folder() {
    return (std::filesystem::temp_directory_path() / ("dravo-bench-page-" + std::to_string(::getpid()))).string();
}
std::string pathFor(long messages) { return folder() + "/page-" + std::to_string(messages) + ".sqlite"; }

// One store per size, filled once: the conversation under test and another
// of the same size, with the ext the room's messages carry.
std::shared_ptr<im::ImStore> storeWith(long messages) {
    // The cache is keyed by message count, so each size is filled once per process, however many
    // benchmarks or repetitions ask for it. BareFirstPage calls storeWith only to make sure the
    // file exists and is filled, and then opens its own connection to it.
    static std::map<long, std::shared_ptr<im::ImStore>> stores;
    auto& s = stores[messages];
    if (s) return s;
    std::filesystem::create_directories(folder());
    // Any file left at this path is deleted first, so the store always starts empty before it is
    // filled.
    std::filesystem::remove(pathFor(messages));
    s = im::ImStore::open(pathFor(messages));
    if (!s) return nullptr;
    // A second conversation of the same size, g2, fills the table with rows that the query for g1
    // must pass over.
    for (const char* chatter : {"g1", "g2"}) {
        s->ensureConversation(chatter, im::ImConversationType::GroupChat);
        s->transaction([&] {
            for (long i = 0; i < messages; ++i) {
                im::ImMessage::Record r;
                r.messageId = std::string(chatter) + "-" + std::to_string(i);
                r.from = i % 2 ? "lawyer" : "li01";
                r.to = chatter;
                r.conversationChatter = chatter;
                r.messageType = im::ImMessageType::GroupChat;
                r.groupSenderName = r.from;
                r.timestamp = kStart + i * 1000;
                r.deliveryState = im::ImDeliveryState::Delivered;
                r.isRead = true;
                r.ext = fnd::Dictionary{{"PLNICK", "李"}, {"PLHEAD", "http://img.test/li.png"}};
                im::ImMessage m(r, {im::ImMessageBody::text("第" + std::to_string(i) + "条消息，合同的事")});
                if (!s->insertMessage(m)) return false;
            }
            return true;
        });
    }
    return s;
}

// The fields are listed in the order that the brace initialiser at the push_back uses: the seven
// text columns (0, 1, 2, 3, 9, 11, 12), then the six integer columns (4, 5, 6, 7, 8, 10).
struct BareRow {
    std::string id, chatter, from, to, groupSender, bodies, ext;
    long long type, timestamp, state, readAcked, read, encrypted;
};

// The copy takes its length from sqlite3_column_bytes, so any embedded NUL is kept. A NULL column
// gives an empty string.
std::string column(sqlite3_stmt* s, int col) {
    auto p = sqlite3_column_text(s, col);
    return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(s, col)))
             : std::string();
}

void BareFirstPage(benchmark::State& state) {
    const long messages = state.range(0);
    if (!storeWith(messages)) {
        state.SkipWithError("cannot fill the store");
        return;
    }
    sqlite3* db = nullptr;
    sqlite3_stmt* s = nullptr;
    // sqlite3_open can set db even when it fails, so the handle is closed on either failure.
    // Closing a null handle does nothing.
    if (sqlite3_open(pathFor(messages).c_str(), &db) != SQLITE_OK ||
        sqlite3_prepare_v2(db,
                           "SELECT msg_id, chatter, sender, receiver, msg_type, timestamp, state, read_acked, is_read, "
                           "group_sender, encrypted, bodies, ext FROM messages WHERE chatter = ? AND timestamp < ? "
                           "ORDER BY timestamp DESC, seq DESC LIMIT ?",
                           -1, &s, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        state.SkipWithError("cannot prepare the query");
        return;
    }
    // This is one step past the newest timestamp, so "timestamp < ?" still includes the newest
    // message. For example, with 100 messages the last one is kStart + 99000 and the bound is
    // kStart + 100000.
    const long long newest = kStart + messages * 1000;
    {
        // The block ends the sample right after the timed loop, before the statement is finalized.
        // Its key, bare/N, is the one that StoreFirstPage and main name as the reference.
        benchratio::Sample sample(state, "bare/" + std::to_string(messages));
        for (auto _ : state) {
            std::vector<BareRow> rows;
            // SQLITE_STATIC does no copy, which works because a string literal outlives the
            // statement.
            sqlite3_bind_text(s, 1, "g1", -1, SQLITE_STATIC);
            sqlite3_bind_int64(s, 2, newest);
            sqlite3_bind_int64(s, 3, kPage);
            while (sqlite3_step(s) == SQLITE_ROW) {
                rows.push_back({column(s, 0), column(s, 1), column(s, 2), column(s, 3), column(s, 9), column(s, 11),
                                column(s, 12), sqlite3_column_int64(s, 4), sqlite3_column_int64(s, 5),
                                sqlite3_column_int64(s, 6), sqlite3_column_int64(s, 7), sqlite3_column_int64(s, 8),
                                sqlite3_column_int64(s, 10)});
            }
            // The reset is what lets the prepared statement run again on the next iteration.
            sqlite3_reset(s);
            // A page must be exactly kPage rows, since both sizes hold more than 10 messages for
            // g1.
            if (rows.size() != static_cast<std::size_t>(kPage)) state.SkipWithError("short page");
            benchmark::DoNotOptimize(rows);
        }
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    state.SetLabel(std::to_string(messages) + " messages");
}

void StoreFirstPage(benchmark::State& state) {
    const long messages = state.range(0);
    auto store = storeWith(messages);
    if (!store) {
        state.SkipWithError("cannot fill the store");
        return;
    }
    const long long newest = kStart + messages * 1000;
    benchratio::Sample sample(state, "store/" + std::to_string(messages), "bare/" + std::to_string(messages));
    for (auto _ : state) {
        // This is the same chatter, upper bound and limit as the bare query, so both sides read
        // the same rows.
        auto page = store->messagesBefore("g1", newest, kPage);
        if (page.size() != static_cast<std::size_t>(kPage)) state.SkipWithError("short page");
        benchmark::DoNotOptimize(page);
    }
    state.SetLabel(std::to_string(messages) + " messages");
}

}  // namespace

BENCHMARK(BareFirstPage)->Arg(100)->Arg(100'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(StoreFirstPage)->Arg(100)->Arg(100'000)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    if (!benchratio::runBenchmarks(argc, argv)) return 1;
    bool met = benchratio::report("first page of 10 vs bare query, 100 messages", "store/100", "bare/100", 3);
    // The new report comes before "&& met", so it still runs and prints when the first goal was
    // missed.
    met = benchratio::report("first page of 10 vs bare query, 100,000 messages", "store/100000", "bare/100000", 3) && met;
    std::filesystem::remove_all(folder());
    return met ? 0 : 1;
}
