// The cost of one scan cycle's rule pass: 10,000 rules against 100 browser
// windows on the simulated desktop, with the titles the last cycle judged and
// with new ones, next to judging every rule on its own.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <random>

#include "bench_words.h"

#include "app/scan_core.h"
#include "base/runtime.h"
#include "engine/rule_match.h"
#include "engine/scan_view.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_ports.h"
#include "rules/rule_store.h"
#include "support/temp_dir.h"

namespace popsweep {
namespace {

constexpr int kRules = 10'000;
constexpr int kWindows = 100;

using bench::Word;

// Rules in stored form, none of which matches the titles below (a desktop of
// ordinary pages); a few texts repeat, as real rule lists do.
std::vector<std::string> MakeRules() {
    std::mt19937 random(7);
    const char markers[] = {'*', '#', '%'};
    std::vector<std::string> rules;
    for (int i = 0; i < kRules; ++i) {
        rules.push_back(std::string(1, markers[i % 3]) + Word(random) + " " + Word(random) + "!");
    }
    return rules;
}

std::vector<std::string> MakeTitles() {
    std::mt19937 random(11);
    std::vector<std::string> titles;
    for (int i = 0; i < kWindows; ++i) {
        titles.push_back(Word(random) + " " + Word(random) + " - page " + std::to_string(i) +
                         " - Mozilla Firefox");
    }
    return titles;
}

class HiddenView : public ScanView {
public:
    bool isMinimised() const override { return true; }
    bool isShown() const override { return false; }
    void selectRule(int) override {}
    void showSafeModeChecked(bool) override {}
};

// One cycle; with `newTitles`, every window has a title no cycle has judged
// yet (a desktop that changed), else the titles of the last cycle (idle).
void ScanCycles(benchmark::State& state, bool newTitles) {
    test::TempDir folder;
    {
        std::ofstream lst(folder.path() + "/popsweep.lst", std::ios::binary);
        for (const auto& rule : MakeRules()) lst << rule << "\r\n";
    }
    RuntimeValues runtime;
    runtime.BrowserClassTable = {"ieframe", "firefox"};
    sim::SimDesktop desktop;
    sim::SimEventPump pump;
    sim::SimSound sound;
    sim::SimClock clock;
    HiddenView view;
    class NoBoxes : public MessageBoxes {
        MessageAnswer show(const MessageRequest&) override { return MessageAnswer::No; }
    } boxes;
    ScanCore core({folder.path(), runtime, boxes, {}});
    RuleStore& rules = core.rules();
    rules.LoadRuleFiles();
    ScanEngine& engine = core.startEngine({desktop, pump, clock, sound}, view);
    const std::vector<std::string> titles = MakeTitles();
    std::vector<WindowHandle> windows;
    for (const auto& title : titles) windows.push_back(desktop.open({0, title, "firefox"}));

    std::chrono::duration<double> elapsed{0};
    unsigned round = 0;
    for (auto _ : state) {
        if (newTitles) {
            state.PauseTiming();
            ++round;
            for (std::size_t i = 0; i < windows.size(); ++i)
                desktop.retitle(windows[i], titles[i] + " " + std::to_string(round));
            state.ResumeTiming();
        }
        const auto start = std::chrono::steady_clock::now();
        engine.ScanCycle();
        elapsed += std::chrono::steady_clock::now() - start;
    }
    if (!desktop.closeRequests().empty()) state.SkipWithError("a rule matched an ordinary page");
    state.counters["rules"] = static_cast<double>(rules.toClose().size());
    state.counters["windows"] = kWindows;
    // Share of one core at the default interval of 500 ms, in percent.
    state.counters["core_pct_at_500ms"] =
        elapsed.count() / static_cast<double>(state.iterations()) / 0.5 * 100.0;
}
void BM_ScanCycle_10000Rules_100Windows(benchmark::State& state) { ScanCycles(state, false); }
BENCHMARK(BM_ScanCycle_10000Rules_100Windows)->Unit(benchmark::kMillisecond);
void BM_ScanCycle_10000Rules_100NewTitles(benchmark::State& state) { ScanCycles(state, true); }
BENCHMARK(BM_ScanCycle_10000Rules_100NewTitles)->Unit(benchmark::kMillisecond);

// The same judgement made rule by rule, as a plain nested loop would.
void BM_RuleByRule_10000Rules_100Windows(benchmark::State& state) {
    std::vector<std::string> entries;
    for (const auto& rule : MakeRules()) entries.push_back(DisplayFormOf(rule));
    const std::vector<std::string> titles = MakeTitles();
    for (auto _ : state) {
        int matched = 0;
        for (const auto& title : titles) {
            for (const auto& entry : entries) matched += RuleMatches(entry, title) ? 1 : 0;
        }
        benchmark::DoNotOptimize(matched);
    }
}
BENCHMARK(BM_RuleByRule_10000Rules_100Windows)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace popsweep

BENCHMARK_MAIN();
