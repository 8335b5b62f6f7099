// The Search Rule dialog's duplicate check over 10,000 rules: the check itself
// with an event pump that costs nothing, the same check handing the event loop
// a turn after every rule, the real form on Qt's event loop as the program
// runs it, and every pair compared one by one for scale.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <random>

#include "app/program.h"
#include "bench_words.h"
#include "dialogs/search_rule_dialog.h"
#include "support/fake_ports.h"
#include "support/temp_dir.h"
#include "ui/dialogs/frmbusca.h"
#include "ui/mainwindow/frmmain.h"

namespace popsweep {
namespace {

constexpr int kRules = 10'000;

// Rules in stored form; about one in ten repeats another's text in other
// letters, and some texts end others', so the check has something to list.
std::vector<std::string> MakeRules() {
    std::mt19937 random(5);
    const char markers[] = {'*', '#', '%'};
    std::vector<std::string> texts;
    for (int i = 0; i < kRules; ++i) {
        std::string text = bench::Word(random) + " " + bench::Word(random);
        if (i % 10 == 9) {
            text = texts[random() % texts.size()];
            for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        texts.push_back(text);
    }
    std::vector<std::string> rules;
    for (std::size_t i = 0; i < texts.size(); ++i) rules.push_back(markers[i % 3] + texts[i]);
    return rules;
}

// The program on fakes, with its rules in a folder of its own.
struct Desk {
    Desk() {
        std::filesystem::create_directories(folder.file("language"));
        folder.write("language/English.ini", "[VERSION]\r\n100=105\r\n");
        std::ofstream lst(folder.file("popsweep.lst"), std::ios::binary);
        for (const auto& rule : MakeRules()) lst << rule << "\r\n";
    }
    test::TempDir folder;
    test::FakeMessageBoxes messages;
    test::FakeAutostart autostart;
    test::FakeInstanceLock lock;
    test::FakeShell shell;
    test::SimEnginePorts sim;
    ProgramPorts ports() {
        return {messages, autostart, lock,      shell,     sim.hotKeys,
                sim.desktop, sim.pump, sim.sound, sim.clock, sim.platform};
    }
};

class NoView : public SearchRuleView {
public:
    void setCaption(const std::string&, const std::string&) override {}
    void setSearchEnabled(bool) override {}
    void setGoEnabled(bool) override {}
    void setDuplicatedEnabled(bool) override {}
    void clearFound() override { found = 0; }
    void appendFound(const std::string&, int times) override { found += times; }
    void showProgress(const std::string&) override {}
    void showBusy(bool) override {}
    void unload() override {}
    int found = 0;
};

class NoSelection : public MainRuleSelection {
    int selectedRule() const override { return -1; }
    void showRule(int) override {}
    void clearWindowTitleBox() override {}
};

void CheckInTheCore(benchmark::State& state, std::int64_t yieldEveryMs) {
    Desk desk;
    Program program(desk.folder.path(), desk.ports());
    program.Begin({});
    test::FakeMainView view;
    program.LoadMainWindow(view);
    NoView results;
    NoSelection selection;
    SearchRuleDialog dialog(program.commands().dialogPorts(), selection, desk.sim.pump, results);
    dialog.setYieldInterval(yieldEveryMs);
    dialog.Load();
    for (auto _ : state) {
        desk.messages.answers = {MessageAnswer::Yes};
        dialog.CheckDuplicates();
    }
    state.counters["rules"] = static_cast<double>(program.core().rules().toClose().size());
    state.counters["listed"] = results.found;
    state.counters["turns"] = static_cast<double>(desk.sim.pump.yields) / state.iterations();
}

void BM_DuplicateCheck_10000Rules_Core(benchmark::State& state) { CheckInTheCore(state, 0); }
BENCHMARK(BM_DuplicateCheck_10000Rules_Core)->Unit(benchmark::kMillisecond);

// The form as the program runs it, on Qt's event loop (offscreen), with the
// main window and its scan timer up.
void CheckInTheForm(benchmark::State& state, std::int64_t yieldEveryMs) {
    Desk desk;
    Program program(desk.folder.path(), desk.ports());
    program.Begin({});
    frmmain window(program.commands());
    window.setTrayAvailability([] { return true; });
    program.LoadMainWindow(window);
    int listed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        window.openSearchRuleDialog();
        frmbusca* dialog = window.searchRuleDialog();
        dialog->logic().setYieldInterval(yieldEveryMs);
        desk.messages.answers = {MessageAnswer::Yes};
        state.ResumeTiming();
        dialog->cmdDuplicated->click();
        state.PauseTiming();
        listed = static_cast<int>(dialog->logic().found().size());
        delete dialog;
        state.ResumeTiming();
    }
    state.counters["listed"] = listed;
}

void BM_DuplicateCheck_10000Rules_Form(benchmark::State& state) {
    CheckInTheForm(state, SearchRuleDialog::kYieldEveryMs);
}
BENCHMARK(BM_DuplicateCheck_10000Rules_Form)->Unit(benchmark::kMillisecond);

// A turn of the event loop after every outer rule.
void BM_DuplicateCheck_10000Rules_Form_TurnAfterEveryRule(benchmark::State& state) {
    CheckInTheForm(state, 0);
}
BENCHMARK(BM_DuplicateCheck_10000Rules_Form_TurnAfterEveryRule)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The definition itself: every found entry looked for in every other.
void BM_DuplicateCheck_10000Rules_EveryPair(benchmark::State& state) {
    std::vector<std::string> folded;
    for (const auto& rule : MakeRules())
        folded.push_back(FoldCase(FoundEntryOf(DisplayFormOf(rule))));
    for (auto _ : state) {
        long listed = 0;
        for (std::size_t i = 0; i < folded.size(); ++i) {
            for (std::size_t j = 0; j < folded.size(); ++j) {
                if (i != j && folded[j].find(folded[i]) != std::string::npos) ++listed;
            }
        }
        state.counters["listed"] = static_cast<double>(listed);
    }
}
BENCHMARK(BM_DuplicateCheck_10000Rules_EveryPair)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace popsweep

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
