// A conversation showing one received text at the size limit of the IM service
// (a stanza of 256 KiB): the table's height pass and the row laid out by its
// constraints, on the main thread, as the conversation screen does when it
// opens. Beside it, the bare work: the same text measured once at the bubble's
// width with the same text metrics. Each side runs in a child process of its
// own for its peak memory (the kernel's high-water mark, reset when the child
// starts); times are taken warm, in the bench's own process.
//   ratio of time: the row / one bare measure; must stay small (the row lays
//   the text out once per width, not once per question of the layout solver).
//   memory: the row's peak over its start, as a multiple of the text's bytes,
//   and beside the bare measure's.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "chat-kit/bubbles/ParleBubbleView.h"
#include "chat-kit/cells/ParleBaseMessageCell.h"
#include "chat-kit/models/ParleMessageModel.h"
#include "im/ImCodec.h"
#include "im/ImStanza.h"
#include "ui/Font.h"
#include "ui/TableView.h"
#include "ui/TextMetrics.h"
#include "ui/Window.h"

namespace {

// Words of a contract in both scripts, repeated up to `bytes`.
std::string contractText(std::size_t bytes) {
    static const std::string words = "合同条款 the parties agree to the terms set out below; 甲方 乙方 违约责任 ";
    std::string out;
    out.reserve(bytes + words.size());
    while (out.size() + words.size() <= bytes) out += words;
    while (out.size() < bytes) out += 'a';
    return out;
}

// The text as it arrives from a peer: a plain payload read by the client.
std::shared_ptr<dravo::ParleMessageModel> receivedText(const std::string& text) {
    const im::ImAddressing addressing{"parle#client", "im.test", "conference.im.test"};
    auto m = im::ImMessage::create("alice", {im::ImMessageBody::text(text)});
    m->setFrom("bob");
    im::ImStanza s("message");
    s.attr("type", "chat").attr("from", im::ImCodec::userAddress(addressing, "bob") + "/phone").attr("id", "m1");
    s.add(im::ImStanza("body").text(im::ImCodec::payload(*m)));
    auto read = im::ImCodec::readMessage(s, {addressing, "alice", {}}, 1'700'000'000'000LL);
    return read ? std::make_shared<dravo::ParleMessageModel>(read) : nullptr;
}

// The conversation screen's table: one row per model, its height measured by
// the row, the row made and filled as the screen makes it.
struct Rows : ui::TableViewDataSource, ui::TableViewDelegate {
    std::shared_ptr<dravo::ParleMessageModel> model;
    long numberOfRowsInSection(ui::TableView&, long) override { return 1; }
    std::optional<double> heightForRowAtIndexPath(ui::TableView&, ui::IndexPath) override {
        return dravo::ParleBaseMessageCell::cellHeightWithModel(*model);
    }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, ui::IndexPath) override {
        const std::string id = dravo::ParleMessageCell::cellIdentifierWithModel(*model).value_or("");
        auto cell = std::dynamic_pointer_cast<dravo::ParleMessageCell>(table.dequeueReusableCellWithIdentifier(id));
        if (!cell) cell = dravo::ParleMessageCell::create<dravo::ParleBaseMessageCell>(ui::TableViewCellStyle::Default, id, model);
        cell->setModel(model);
        return cell;
    }
};

// Shows the row; true when it lies in the table with a finite height.
bool showRow(const std::shared_ptr<dravo::ParleMessageModel>& model) {
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 568));
    auto rows = std::make_shared<Rows>();
    rows->model = model;
    auto table = std::make_shared<ui::TableView>(ui::Rect(0, 0, 320, 568), ui::TableViewStyle::Plain);
    table->setDataSource(rows);
    table->setDelegate(rows);
    window->addSubview(table);
    window->makeKeyAndVisible();
    table->reloadData();
    window->layoutIfNeeded();
    auto cell = table->cellForRowAtIndexPath(ui::IndexPath::indexPathForRow(0, 0));
    return cell && table->contentSize().height > 0 && table->contentSize().height < 1e9;
}

double bareMeasure(const std::string& text) {
    return ui::TextMetrics::boundingRect(text, {175, 0}, ui::StringDrawing::UsesLineFragmentOrigin, ui::Font::systemFontOfSize(15))
        .height();
}

long kilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    return -1;
}

struct Measured {
    double seconds = -1;
    double peakBytes = -1;  // over the resident size at the start
};

// Runs `work` in a child process: its main-thread time and its peak memory.
Measured inChild(const std::function<bool()>& work) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        std::ofstream("/proc/self/clear_refs") << "5";  // resets the high-water mark
        const long start = kilobytes("VmRSS:");
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = work();
        Measured m;
        m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        m.peakBytes = ok ? static_cast<double>(kilobytes("VmHWM:") - start) * 1024 : -1;
        if (!ok) m.seconds = -1;
        [[maybe_unused]] auto n = ::write(pipeFds[1], &m, sizeof m);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    Measured m;
    if (::read(pipeFds[0], &m, sizeof m) != static_cast<ssize_t>(sizeof m)) m = {};
    ::close(pipeFds[0]);
    ::waitpid(pid, nullptr, 0);
    return m;
}

void BM_BareMeasure(benchmark::State& state) {
    const std::string text = contractText(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(bareMeasure(text));
}
BENCHMARK(BM_BareMeasure)->Arg(im::kMaxStanzaBytes - 256)->Unit(benchmark::kMillisecond);

void BM_ConversationRowOfALongText(benchmark::State& state) {
    const auto received = receivedText(contractText(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state) {
        // A fresh model each time, as the screen makes one when it opens.
        if (!received || !showRow(std::make_shared<dravo::ParleMessageModel>(received->message())))
            state.SkipWithError("the row was not shown");
    }
}
BENCHMARK(BM_ConversationRowOfALongText)->Arg(im::kMaxStanzaBytes - 256)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The text the service carries at most, less the payload's own bytes;
    // DRAVO_BENCH_TEXT_BYTES asks for another size (a smaller one, to compare
    // with a build that lays long texts out slowly).
    const char* asked = std::getenv("DRAVO_BENCH_TEXT_BYTES");
    const std::size_t bytes = asked ? std::strtoul(asked, nullptr, 10) : im::kMaxStanzaBytes - 256;
    const std::string text = contractText(bytes);
    auto model = receivedText(text);  // made before the child: both sides start with the text in memory
    // Warm: the text data of the library and the row's first-use work are loaded before either side runs.
    if (!model || bareMeasure(text) <= 0 || !showRow(receivedText("warm"))) {
        std::printf("the row cannot be shown\n");
        return 1;
    }
    // Time: each side warm, in this process, the least of five runs. Memory: each
    // side in a child of its own, the least of three peaks.
    auto timed = [](const std::function<bool()>& work) {
        double best = -1;
        for (int i = 0; i < 5; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            if (!work()) return -1.0;
            const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            if (best < 0 || s < best) best = s;
        }
        return best;
    };
    const auto bareWork = [&] { return bareMeasure(text) > 0; };
    const auto rowWork = [&] { return showRow(std::make_shared<dravo::ParleMessageModel>(model->message())); };
    Measured bare, row;
    bare.seconds = timed(bareWork);
    row.seconds = timed(rowWork);
    for (int i = 0; i < 3; ++i) {
        const Measured b = inChild(bareWork), r = inChild(rowWork);
        if (b.peakBytes < 0 || r.peakBytes < 0) bare.seconds = -1;
        if (i == 0 || b.peakBytes < bare.peakBytes) bare.peakBytes = b.peakBytes;
        if (i == 0 || r.peakBytes < row.peakBytes) row.peakBytes = r.peakBytes;
    }
    if (bare.seconds < 0 || row.seconds < 0) {
        std::printf("a side failed\n");
        return 1;
    }
    std::printf("\none received text of %zu bytes   %14s %14s\n", bytes, "bare measure", "conversation row");
    std::printf("main-thread milliseconds           %14.1f %14.1f   ratio %.2f\n", bare.seconds * 1e3, row.seconds * 1e3,
                row.seconds / bare.seconds);
    std::printf("peak memory over start, MB         %14.1f %14.1f   ratio %.2f\n", bare.peakBytes / 1e6, row.peakBytes / 1e6,
                row.peakBytes / std::max(bare.peakBytes, 1.0));
    std::printf("peak memory / text bytes           %14.1f %14.1f\n", bare.peakBytes / bytes, row.peakBytes / bytes);
    return 0;
}
