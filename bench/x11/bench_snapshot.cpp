// The cost of one snapshot of the top-level windows on a private X server: 10,
// 100 and 500 windows, without a window manager and under openbox, watching the
// desktop as the program does or not, with the round trips each snapshot takes; close requests to windows that stay open;
// then, at 500 windows under openbox, whole processes that list the windows:
// popsweep-cli and wmctrl.
#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/x11/xcb_window_system.h"
#include "support/temp_dir.h"
#include "bench_display.h"
#include "support/window_manager.h"
#include "support/xvfb.h"

namespace popsweep {
namespace {

using namespace std::chrono_literals;

using bench::kNone;
using bench::kOpenbox;
using bench::Manager;

// One X server, a window manager when asked for, and the windows the benchmark
// made on its own connection; kept for every benchmark of the same kind.
class Desktop : public bench::BenchDisplay {
public:
    using BenchDisplay::BenchDisplay;

    const std::vector<xcb_window_t>& windows() const { return windows_; }

    // Throws away what was sent to the windows (close requests), which would
    // otherwise pile up for a connection that never reads.
    void discardEvents() {
        sync();
        while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) std::free(event);
    }

    // Opens windows until there are `count`, each titled and classed like a
    // browser's; under a manager, until it manages them all.
    bool grow(std::size_t count) {
        if (!ready_) return false;
        while (windows_.size() < count) {
            const xcb_window_t w = xcb_generate_id(c_);
            xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, screen_->root,
                              static_cast<std::int16_t>(windows_.size() % 700), 30, 300, 200, 0,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, 0, nullptr);
            const std::string title = "Bench window " + std::to_string(windows_.size()) +
                                      " - Mozilla Firefox";
            const char klass[] = "Navigator\0firefox";
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, netWmName_, utf8_, 8, title.size(),
                                title.data());
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                                title.size(), title.data());
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING,
                                8, sizeof klass, klass);
            xcb_map_window(c_, w);
            windows_.push_back(w);
        }
        sync();
        if (manager_ == kNone) return true;
        // A map request made while the manager was still starting may be lost:
        // those windows are mapped again until the manager lists every one.
        return test::WaitUntil(
            [&] {
                const auto unlisted = unmanaged();
                for (const auto w : unlisted) xcb_map_window(c_, w);
                sync();
                return unlisted.empty();
            },
            60s);
    }

private:
    std::vector<xcb_window_t> unmanaged() {
        const auto list = test::WindowListProperty(c_, screen_->root, clientList_);
        const std::unordered_set<std::uint32_t> listed(list.begin(), list.end());
        std::vector<xcb_window_t> out;
        for (const auto w : windows_)
            if (!listed.count(w)) out.push_back(w);
        return out;
    }

    std::vector<xcb_window_t> windows_;
};

Desktop& DesktopFor(Manager manager) {
    static std::array<std::unique_ptr<Desktop>, 2> desktops;
    if (!desktops[manager]) desktops[manager] = std::make_unique<Desktop>(manager);
    return *desktops[manager];
}

void BM_Snapshot(benchmark::State& state) {
    const auto manager = static_cast<Manager>(state.range(0));
    const auto count = static_cast<std::size_t>(state.range(1));
    Desktop& desktop = DesktopFor(manager);
    if (!desktop.grow(count)) {
        state.SkipWithError("no X server, window manager or windows");
        return;
    }
    XcbWindowSystem windows(desktop.display());
    if (!windows.connected()) {
        state.SkipWithError("cannot connect");
        return;
    }
    // Watching, as the program does: the names of windows that did not change
    // are known, and an idle desktop costs what the scan timer's tick costs.
    const bool watching = state.range(2) != 0;
    if (watching) {
        windows.startWatching();
        windows.topLevelWindows();
    }
    std::size_t listed = 0;
    const auto before = windows.roundTrips();
    for (auto _ : state) {
        const auto snapshot = windows.topLevelWindows();
        listed = snapshot.size();
        benchmark::DoNotOptimize(snapshot.data());
    }
    if (listed < count) state.SkipWithError("the snapshot missed windows");
    state.counters["round_trips"] = benchmark::Counter(
        static_cast<double>(windows.roundTrips() - before) / static_cast<double>(state.iterations()));
    state.counters["listed"] = static_cast<double>(listed);
    state.SetLabel(std::string(manager == kOpenbox ? "openbox" : "no manager") +
                   (watching ? ", watching" : ""));
}
BENCHMARK(BM_Snapshot)
    ->ArgNames({"openbox", "windows", "watching"})
    ->ArgsProduct({{kNone, kOpenbox}, {10, 100, 500}, {0, 1}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// Close requests to 20 windows that stay open, as windows that ask their user
// first do: what asking costs the scan, which must not wait for any of them.
// Without a manager only: openbox would kill a client whose windows cannot be
// asked to close.
void BM_CloseRequests(benchmark::State& state) {
    constexpr std::size_t kWindows = 20;
    Desktop& desktop = DesktopFor(kNone);
    if (!desktop.grow(kWindows)) {
        state.SkipWithError("no X server or windows");
        return;
    }
    XcbWindowSystem windows(desktop.display());
    const std::vector<xcb_window_t> targets(desktop.windows().begin(),
                                            desktop.windows().begin() + kWindows);
    const auto before = windows.roundTrips();
    std::size_t sent = 0;
    for (auto _ : state) {
        for (const auto window : targets)
            sent += windows.requestClose(window) == CloseRequest::Sent;
    }
    desktop.discardEvents();
    if (sent != targets.size() * state.iterations()) state.SkipWithError("a window was gone");
    state.counters["round_trips"] =
        benchmark::Counter(static_cast<double>(windows.roundTrips() - before) /
                           static_cast<double>(state.iterations()));
    state.SetLabel("20 windows that stay, no manager");
}
BENCHMARK(BM_CloseRequests)->Unit(benchmark::kMillisecond)->UseRealTime();

// A whole process that connects, lists the windows and prints them.
void ListingProcess(benchmark::State& state, const std::vector<std::string>& argv) {
    constexpr std::size_t kWindows = 500;
    Desktop& desktop = DesktopFor(kOpenbox);
    if (!desktop.grow(kWindows)) {
        state.SkipWithError("no X server, window manager or windows");
        return;
    }
    const std::map<std::string, std::string> env{{"DISPLAY", desktop.display()}};
    const std::string last = "Bench window " + std::to_string(kWindows - 1) + " - Mozilla Firefox";
    if (test::RunAndRead(argv, env).find(last) == std::string::npos) {
        state.SkipWithError((argv[0] + " printed no window list").c_str());
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(test::RunAndRead(argv, env));
    state.SetLabel("500 windows, openbox");
}
BENCHMARK_CAPTURE(ListingProcess, popsweep_cli, std::vector<std::string>{POPSWEEP_CLI, "windows"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(ListingProcess, wmctrl, std::vector<std::string>{"wmctrl", "-lx"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace popsweep

BENCHMARK_MAIN();
