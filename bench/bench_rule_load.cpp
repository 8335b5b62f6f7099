// Start-up with large rule lists: reading N rules from the rule files into the
// store, and compiling the shown list for matching; and what the compiled list
// costs in memory for each byte of rule text.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <new>
#include <random>

#include "bench_words.h"

#include "base/localized_text.h"
#include "base/settings.h"
#include "engine/rule_match.h"
#include "rules/rule_store.h"
#include "support/temp_dir.h"

// Every allocation of this program is counted, so the benchmarks can tell what
// a piece of work holds at its peak and what it keeps.
namespace {
std::atomic<std::size_t> liveBytes{0};
std::atomic<std::size_t> peakBytes{0};

void* Counted(void* block) {
    if (!block) throw std::bad_alloc();
    const std::size_t now = liveBytes += malloc_usable_size(block);
    std::size_t peak = peakBytes.load();
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
    }
    return block;
}
// The replaced operators below pair malloc with free; the compiler cannot see that.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void Uncounted(void* block) {
    if (!block) return;
    liveBytes -= malloc_usable_size(block);
    std::free(block);
}
}  // namespace

void* operator new(std::size_t size) { return Counted(std::malloc(size ? size : 1)); }
void* operator new[](std::size_t size) { return Counted(std::malloc(size ? size : 1)); }
void operator delete(void* block) noexcept { Uncounted(block); }
void operator delete[](void* block) noexcept { Uncounted(block); }
void operator delete(void* block, std::size_t) noexcept { Uncounted(block); }
void operator delete[](void* block, std::size_t) noexcept { Uncounted(block); }

namespace popsweep {
namespace {

using bench::Word;

// `count` rules in stored form, each one different.
std::vector<std::string> MakeRules(int count, unsigned seed) {
    std::mt19937 random(seed);
    const char markers[] = {'*', '#', '%'};
    std::vector<std::string> rules;
    rules.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        rules.push_back(std::string(1, markers[i % 3]) + Word(random) + " " + Word(random) + " " +
                        std::to_string(i));
    }
    return rules;
}

void WriteRuleFile(const std::string& path, const std::vector<std::string>& rules) {
    std::ofstream file(path, std::ios::binary);
    for (const auto& rule : rules) file << rule << "\r\n";
}

class NoBoxes : public MessageBoxes {
    MessageAnswer show(const MessageRequest&) override { return MessageAnswer::No; }
};

// Reading the rule files at start-up: N personal rules beside the shipped
// handful of default rules, or N default rules and N personal rules of which
// every other one repeats a default rule (those are dropped while loading).
// With `compile`, the shown list is also made ready for matching, as the first
// scan cycle after start-up does.
void LoadRules(benchmark::State& state, int defaults, int personal, bool repeats,
               bool compile = false) {
    test::TempDir folder;
    std::vector<std::string> defaultRules = MakeRules(defaults, 1);
    std::vector<std::string> personalRules = MakeRules(personal, 2);
    if (repeats) {
        for (std::size_t i = 0; i < personalRules.size() && i < defaultRules.size(); i += 2)
            personalRules[i] = defaultRules[i];
    }
    WriteRuleFile(folder.path() + "/popsweep.lst", defaultRules);
    WriteRuleFile(folder.path() + "/personal.lst", personalRules);
    Settings settings;
    TextLookup texts(folder.path(), settings);
    NoBoxes boxes;
    std::size_t shown = 0;
    for (auto _ : state) {
        RuleStore store(RuleStoreContext{folder.path(), "bench", texts, boxes, nullptr});
        store.LoadRuleFiles();
        shown = store.toClose().size();
        benchmark::DoNotOptimize(shown);
        if (compile) {
            RuleMatcher matcher(store.toClose());
            benchmark::DoNotOptimize(&matcher);
        }
    }
    state.counters["rules_shown"] = static_cast<double>(shown);
    state.counters["rules_per_s"] = benchmark::Counter(
        static_cast<double>(shown), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_LoadPersonalRules(benchmark::State& state) {
    LoadRules(state, 30, static_cast<int>(state.range(0)), false);
}
BENCHMARK(BM_LoadPersonalRules)
    ->Arg(12'500)->Arg(25'000)->Arg(50'000)->Arg(100'000)->Arg(200'000)
    ->Unit(benchmark::kMillisecond);

void BM_LoadPersonalRulesAndCompile(benchmark::State& state) {
    LoadRules(state, 30, static_cast<int>(state.range(0)), false, true);
}
BENCHMARK(BM_LoadPersonalRulesAndCompile)
    ->Arg(50'000)->Arg(200'000)
    ->Unit(benchmark::kMillisecond);

void BM_LoadDefaultAndPersonalRules(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    LoadRules(state, n, n, true);
}
BENCHMARK(BM_LoadDefaultAndPersonalRules)
    ->Arg(25'000)->Arg(50'000)->Arg(100'000)
    ->Unit(benchmark::kMillisecond);

// Compiling the shown list, as the first scan cycle after start-up does. The
// counters say what the matcher holds at its peak while it is built and what
// it keeps, per byte of rule text.
void CompileMatcher(benchmark::State& state, const std::vector<std::string>& entries) {
    std::size_t textBytes = 0;
    for (const auto& entry : entries) textBytes += entry.size() < 2 ? 0 : entry.size() - 2;
    std::size_t peak = 0;
    std::size_t kept = 0;
    for (auto _ : state) {
        const std::size_t before = liveBytes.load();
        peakBytes = before;
        auto matcher = std::make_unique<RuleMatcher>(entries);
        kept = liveBytes.load() - before;
        peak = peakBytes.load() - before;
        benchmark::DoNotOptimize(matcher.get());
    }
    state.counters["text_MB"] = static_cast<double>(textBytes) / 1e6;
    state.counters["peak_bytes_per_text_byte"] =
        static_cast<double>(peak) / static_cast<double>(textBytes);
    state.counters["kept_bytes_per_text_byte"] =
        static_cast<double>(kept) / static_cast<double>(textBytes);
}

void BM_CompileMatcher_ManyRules(benchmark::State& state) {
    std::vector<std::string> entries;
    for (const auto& rule : MakeRules(static_cast<int>(state.range(0)), 3))
        entries.push_back(DisplayFormOf(rule));
    CompileMatcher(state, entries);
}
BENCHMARK(BM_CompileMatcher_ManyRules)
    ->Arg(12'500)->Arg(50'000)->Arg(200'000)
    ->Unit(benchmark::kMillisecond);

// One rule of N MB: the rule a personal.lst with LF line ends makes of the
// whole file (a lone LF belongs to the line).
void BM_CompileMatcher_OneLongRule(benchmark::State& state) {
    std::mt19937 random(4);
    std::string text;
    const auto size = static_cast<std::size_t>(state.range(0)) * 1'000'000;
    text.reserve(size + 2);
    while (text.size() < size) text += "*" + Word(random) + " " + Word(random) + "\n";
    text.resize(size);
    text += "\t*";
    CompileMatcher(state, {text});
}
BENCHMARK(BM_CompileMatcher_OneLongRule)
    ->Arg(1)->Arg(10)->Arg(50)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace popsweep

BENCHMARK_MAIN();
