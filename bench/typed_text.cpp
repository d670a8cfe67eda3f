// A long text typed into the chat's input bar as the console's `type` step
// enters it (one edit, as a paste: the bar's delegate hears one change and
// resizes once), beside the bare work of showing that text: measured once at
// the input's width with the same text metrics.
//   ratio: entering / one bare measure; must stay small (the text is laid out
//   a few times for the edit, not once per character).
// For comparison, the same bar typed key by key, as the step did before, for
// a text a twentieth as long against its own bare measure: each key has the whole
// text laid out again, so this ratio grows with the text.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "BenchRatio.h"
#include "chat-kit/toolbar/ParleChatToolbar.h"
#include "chat-kit/toolbar/ParleTextView.h"
#include "foundation/Utf16.h"
#include "ui/Font.h"
#include "ui/TextMetrics.h"
#include "ui/ViewQuery.h"
#include "ui/Window.h"

namespace {

constexpr std::size_t kEntered = 20'000;  // characters (UTF-16 units)
constexpr std::size_t kKeyByKey = kEntered / 20;

// A message as people write one: both scripts, digits, an emoji and a face code.
std::string messageText(std::size_t units) {
    static const std::string words = "押金条款 the deposit is returned 第3条 😃 [微笑] ";
    std::string out;
    while (fnd::utf16::length(out) < units) out += words;
    return out;
}

// The input bar at the foot of a phone's window, the text typed into it; false
// when the bar does not hold the whole text afterwards.
bool typeIntoBar(const std::string& text, bool keyByKey) {
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 568));
    auto bar = dravo::ParleChatToolbar::initWithFrame(ui::Rect(0, 568 - 46, 320, 46));
    window->addSubview(bar);
    window->makeKeyAndVisible();
    const auto& input = bar->inputTextView();
    const bool taken = keyByKey ? ui::typeText(input, text) : ui::enterText(input, text);
    return taken && input->text() == text;
}

// Showing the text: its height at the input's width, in the input's font.
double bareMeasure(const std::string& text) {
    return ui::TextMetrics::boundingRect(text, {320 - 2 * 8 - 10, 0}, ui::StringDrawing::UsesLineFragmentOrigin,
                                         ui::Font::systemFontOfSize(16))
        .height();
}

void BareMeasure(benchmark::State& state) {
    const std::string text = messageText(static_cast<std::size_t>(state.range(0)));
    benchratio::Sample sample(state, "bare/" + std::to_string(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(bareMeasure(text));
}
BENCHMARK(BareMeasure)->Arg(kEntered)->Arg(kKeyByKey)->Unit(benchmark::kMillisecond);

void EnteredAsOneEdit(benchmark::State& state) {
    const std::string text = messageText(kEntered);
    benchratio::Sample sample(state, "entered", "bare/" + std::to_string(kEntered));
    for (auto _ : state)
        if (!typeIntoBar(text, false)) state.SkipWithError("the bar does not hold the text");
}
BENCHMARK(EnteredAsOneEdit)->Unit(benchmark::kMillisecond);

void TypedKeyByKey(benchmark::State& state) {
    const std::string text = messageText(kKeyByKey);
    benchratio::Sample sample(state, "keys", "bare/" + std::to_string(kKeyByKey));
    for (auto _ : state)
        if (!typeIntoBar(text, true)) state.SkipWithError("the bar does not hold the text");
}
BENCHMARK(TypedKeyByKey)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!benchratio::runBenchmarks(argc, argv)) return 1;
    const bool met = benchratio::report("20,000 characters entered in one edit / shown", "entered",
                                        "bare/" + std::to_string(kEntered), 10, "ms");
    benchratio::report("1,000 characters typed key by key / shown", "keys", "bare/" + std::to_string(kKeyByKey), 0,
                       "ms");
    return met ? 0 : 1;
}
