// The cost of one scan cycle's rule pass: 10,000 rules against 100 browser
// windows on the simulated desktop, next to judging every rule on its own.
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

void BM_ScanCycle_10000Rules_100Windows(benchmark::State& state) {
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
    for (const auto& title : MakeTitles()) desktop.open({0, title, "firefox"});

    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) engine.ScanCycle();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (!desktop.closeRequests().empty()) state.SkipWithError("a rule matched an ordinary page");
    state.counters["rules"] = static_cast<double>(rules.toClose().size());
    state.counters["windows"] = kWindows;
    // Share of one core at the default interval of 500 ms, in percent.
    state.counters["core_pct_at_500ms"] =
        elapsed.count() / static_cast<double>(state.iterations()) / 0.5 * 100.0;
}
BENCHMARK(BM_ScanCycle_10000Rules_100Windows)->Unit(benchmark::kMillisecond);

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
