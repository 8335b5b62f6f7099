// How soon the real program asks a pop-up to close, and what it costs while
// nothing happens. On a private X server, without a window manager and under
// openbox, the popsweep binary runs in a temporary program folder with 10,000
// rules beside 100 other browser windows. This benchmark is the client: it maps
// a matching window (or retitles a mapped one into a match), destroys it when
// asked to close, and times map or retitle -> DestroyNotify on the steady
// clock; the median and 95th percentile are the counters. Then, with 500
// windows, the program's CPU time while idle (the scheduler's count in /proc;
// the median of five stretches of four seconds), hidden in the tray and shown.
//
// POPSWEEP_BENCH_BINARY names another popsweep binary to measure instead (an
// older build, for a before-and-after comparison).
#include <benchmark/benchmark.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "bench_display.h"
#include "e2e/program_rig.h"
#include "support/window_manager.h"
#include "support/xvfb.h"

namespace popsweep {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

using bench::kNone;
using bench::kOpenbox;
using bench::Manager;
constexpr int kRules = 10'000;
constexpr std::size_t kOtherWindows = 100;
constexpr std::size_t kIdleWindows = 500;
constexpr int kSamples = 100;

// The X server, a manager when asked for, and the browser windows the program
// leaves alone; kept for every benchmark of the same kind.
class Desktop : public bench::BenchDisplay {
public:
    explicit Desktop(Manager manager) : BenchDisplay(manager) {
        if (!c_ || xcb_connection_has_error(c_)) return;
        protocols_ = intern("WM_PROTOCOLS");
        deleteWindow_ = intern("WM_DELETE_WINDOW");
    }

    // Browser windows whose titles no rule matches, until there are `count`.
    bool grow(std::size_t count) {
        if (!ready_) return false;
        while (others_.size() < count) {
            others_.push_back(create(
                "Bench window " + std::to_string(others_.size()) + " - Mozilla Firefox", false));
            xcb_map_window(c_, others_.back());
        }
        sync();
        if (manager_ == kNone) return true;
        return test::WaitUntil(
            [&] {
                const auto list = test::WindowListProperty(c_, screen_->root, clientList_);
                const std::unordered_set<std::uint32_t> listed(list.begin(), list.end());
                return std::all_of(others_.begin(), others_.end(),
                                   [&](xcb_window_t w) { return listed.count(w) > 0; });
            },
            60s);
    }

    // Maps a window titled to match, or maps one that does not and retitles it
    // once it is shown; the time from the map or the retitle to DestroyNotify,
    // nullopt when the window was not asked to close within `timeout`.
    std::optional<double> closeLatencyMs(bool retitle, std::chrono::milliseconds timeout) {
        const xcb_window_t w = create(retitle ? "Loading..." : "Online casino - Chromium", true);
        xcb_map_window(c_, w);
        auto start = Clock::now();
        if (retitle) {
            xcb_flush(c_);
            if (!waitFor(w, XCB_MAP_NOTIFY, 5s)) return giveUp(w);
            // As a page that loads for a moment before its title comes.
            std::this_thread::sleep_for(100ms);
            drainQueued();
            setTitle(w, "Online casino - Chromium");
            start = Clock::now();
        }
        xcb_flush(c_);
        if (!waitFor(w, XCB_CLIENT_MESSAGE, timeout)) return giveUp(w);
        xcb_destroy_window(c_, w);
        xcb_flush(c_);
        if (!waitFor(w, XCB_DESTROY_NOTIFY, 5s)) return std::nullopt;
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }

    // Maps `count` windows that no rule matches, then retitles them all into a
    // match at once and destroys each as it is asked to close. The times from
    // the retitle to the first and to the last request, in milliseconds;
    // nullopt when one was not asked within `timeout`.
    std::optional<std::pair<double, double>> retitleManyMs(std::size_t count,
                                                           std::chrono::milliseconds timeout) {
        std::vector<xcb_window_t> windows;
        for (std::size_t i = 0; i < count; ++i) {
            windows.push_back(create("Loading " + std::to_string(i) + "...", true));
            xcb_map_window(c_, windows.back());
        }
        sync();
        // The program sees them as they are first, untouched by any rule.
        std::this_thread::sleep_for(300ms);
        drainQueued();
        for (std::size_t i = 0; i < count; ++i) {
            setTitle(windows[i], "Online casino " + std::to_string(i) + " - Chromium");
        }
        xcb_flush(c_);
        const auto start = Clock::now();
        std::unordered_set<xcb_window_t> waiting(windows.begin(), windows.end());
        double first = -1;
        double last = -1;
        const auto end = start + timeout;
        while (!waiting.empty()) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
                if ((event->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
                    const auto* e = reinterpret_cast<xcb_client_message_event_t*>(event);
                    if (e->type == protocols_ && e->data.data32[0] == deleteWindow_ &&
                        waiting.erase(e->window) > 0) {
                        last =
                            std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                        if (first < 0) first = last;
                        xcb_destroy_window(c_, e->window);
                    }
                }
                std::free(event);
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (waiting.empty() || left <= 0 || xcb_connection_has_error(c_)) break;
            xcb_flush(c_);
            pollfd fd{xcb_get_file_descriptor(c_), POLLIN, 0};
            ::poll(&fd, 1, static_cast<int>(left));
        }
        const bool all = waiting.empty();
        for (const xcb_window_t w : waiting) xcb_destroy_window(c_, w);
        sync();
        drainQueued();
        if (!all) return std::nullopt;
        return std::make_pair(first, last);
    }

    // Mapped browser windows titled `prefix` and a number, which stay when asked
    // to close (nobody here answers for them) until destroyAll().
    std::vector<xcb_window_t> openStaying(std::size_t count, const std::string& prefix) {
        std::vector<xcb_window_t> windows;
        for (std::size_t i = 0; i < count; ++i) {
            windows.push_back(create(prefix + " " + std::to_string(i) + " - Chromium", false));
            xcb_map_window(c_, windows.back());
        }
        sync();
        return windows;
    }
    void destroyAll(const std::vector<xcb_window_t>& windows) {
        for (const xcb_window_t w : windows) xcb_destroy_window(c_, w);
        sync();
        drainQueued();
    }

    // Gives every window of `windows` a new title no rule matches, all of them
    // once per `period`, for `duration`.
    void retitleStorm(const std::vector<xcb_window_t>& windows, std::chrono::microseconds period,
                      std::chrono::seconds duration) {
        const auto end = Clock::now() + duration;
        auto next = Clock::now();
        for (unsigned n = 0; Clock::now() < end; ++n) {
            for (const xcb_window_t w : windows)
                setTitle(w, "Storm " + std::to_string(n) + " - Chromium");
            xcb_flush(c_);
            drainQueued();
            next += period;
            std::this_thread::sleep_until(next);
        }
        sync();
        drainQueued();
    }

private:
    void setTitle(xcb_window_t w, const std::string& title) {
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, netWmName_, utf8_, 8, title.size(),
                            title.data());
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            title.size(), title.data());
    }
    xcb_window_t create(const std::string& title, bool watched) {
        const xcb_window_t w = xcb_generate_id(c_);
        const std::uint32_t mask = watched ? XCB_EVENT_MASK_STRUCTURE_NOTIFY : 0;
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, screen_->root, 40, 40, 400, 300, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, XCB_CW_EVENT_MASK,
                          &mask);
        setTitle(w, title);
        const char klass[] = "chromium\0Chromium";
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            sizeof klass, klass);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, protocols_, XCB_ATOM_ATOM, 32, 1,
                            &deleteWindow_);
        return w;
    }
    void drainQueued() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) std::free(event);
    }
    std::optional<double> giveUp(xcb_window_t w) {
        xcb_destroy_window(c_, w);
        sync();
        drainQueued();
        return std::nullopt;
    }
    // Waits for an event of `type` about window `w`; others are dropped.
    bool waitFor(xcb_window_t w, std::uint8_t type, std::chrono::milliseconds timeout) {
        const auto end = Clock::now() + timeout;
        while (true) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
                bool hit = false;
                const std::uint8_t kind = event->response_type & 0x7F;
                if (kind == type && type == XCB_CLIENT_MESSAGE) {
                    const auto* e = reinterpret_cast<xcb_client_message_event_t*>(event);
                    hit = e->window == w && e->type == protocols_ &&
                          e->data.data32[0] == deleteWindow_;
                } else if (kind == type && type == XCB_MAP_NOTIFY) {
                    hit = reinterpret_cast<xcb_map_notify_event_t*>(event)->window == w;
                } else if (kind == type && type == XCB_DESTROY_NOTIFY) {
                    hit = reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window == w;
                }
                std::free(event);
                if (hit) return true;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left <= 0 || xcb_connection_has_error(c_)) return false;
            pollfd fd{xcb_get_file_descriptor(c_), POLLIN, 0};
            ::poll(&fd, 1, static_cast<int>(left));
        }
    }

    xcb_atom_t protocols_ = 0, deleteWindow_ = 0;
    std::vector<xcb_window_t> others_;
};

Desktop& DesktopFor(Manager manager) {
    static std::array<std::unique_ptr<Desktop>, 2> desktops;
    if (!desktops[manager]) desktops[manager] = std::make_unique<Desktop>(manager);
    return *desktops[manager];
}

// The program in a program folder of its own, with 10,000 rules of which one
// matches the benchmark's pop-ups.
class RunningProgram {
public:
    RunningProgram(const std::string& display, bool hidden) : rig_(display) {
        if (const char* other = std::getenv("POPSWEEP_BENCH_BINARY"); other && *other) {
            fs::copy_file(other, rig_.folder.file("popsweep"),
                          fs::copy_options::overwrite_existing);
        }
        fs::copy_file(fs::path(POPSWEEP_SOURCE_DIR) / "data" / "browsers.lst",
                      rig_.folder.file("browsers.lst"));
        std::string rules;
        for (int i = 0; i < kRules - 1; ++i) {
            rules += "*bench rule " + std::to_string(i) + " zq\r\n";
        }
        rules += "*Online casino\r\n";
        rig_.folder.write("popsweep.lst", rules);
        // Any argument starts it hidden; start-up saves Window= either way.
        rig_.folder.write("popsweep.ini", "[Options]\r\nStatus=1\r\n");
        process_ = hidden ? rig_.launch({"/StartUp"}) : rig_.launch();
        started_ = test::WaitUntil(
            [&] { return rig_.folder.read("popsweep.ini").find("Window=") != std::string::npos; },
            30s);
        // The rule files are read after the settings are saved; let start-up end.
        std::this_thread::sleep_for(1500ms);
    }
    bool started() { return started_ && process_->running(); }

    // The program's process, found by its executable (the copy in the folder).
    pid_t pid() const {
        for (const auto& entry : fs::directory_iterator("/proc")) {
            std::error_code error;
            const auto exe = fs::read_symlink(entry.path() / "exe", error);
            if (!error && exe == fs::path(rig_.folder.file("popsweep"))) {
                return static_cast<pid_t>(std::stol(entry.path().filename().string()));
            }
        }
        return 0;
    }

private:
    test::ProgramRig rig_;
    std::unique_ptr<test::ChildProcess> process_;
    bool started_ = false;
};

// Time on a processor of all the process's threads, to the nanosecond
// (/proc/<pid>/task/<tid>/schedstat; /proc/<pid>/stat counts whole clock ticks).
double RunSeconds(pid_t pid) {
    double total = 0;
    std::error_code error;
    for (const auto& task :
         fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream schedstat(task.path() / "schedstat");
        unsigned long long nanoseconds = 0;
        if (schedstat >> nanoseconds) total += static_cast<double>(nanoseconds) / 1e9;
    }
    return total;
}

double Percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

// Map or retitle -> closed, `kSamples` times; `refusing` matching windows that
// never close stand beside the pop-ups all along.
void MeasureCloseLatency(benchmark::State& state, Manager manager, bool retitle, bool hidden,
                         std::size_t refusing) {
    Desktop& desktop = DesktopFor(manager);
    if (!desktop.grow(kOtherWindows)) {
        state.SkipWithError("no X server, window manager or windows");
        return;
    }
    RunningProgram program(desktop.display(), hidden);
    if (!program.started()) {
        state.SkipWithError("the program did not start");
        return;
    }
    const auto refusers = desktop.openStaying(refusing, "Online casino that stays");
    std::vector<double> samples;
    int missed = 0;
    for (auto _ : state) {
        for (int i = 0; i < kSamples; ++i) {
            if (const auto ms = desktop.closeLatencyMs(retitle, 3s)) {
                samples.push_back(*ms);
            } else {
                ++missed;
            }
            // Apart from each other, and spread over the program's 500 ms tick
            // (a window closed on a tick would otherwise set the next one's phase).
            std::this_thread::sleep_for(std::chrono::milliseconds(20 + (i * 137) % 500));
        }
    }
    desktop.destroyAll(refusers);
    if (samples.empty()) {
        state.SkipWithError("no window was asked to close");
        return;
    }
    state.counters["median_ms"] = Percentile(samples, 0.5);
    state.counters["p95_ms"] = Percentile(samples, 0.95);
    state.counters["samples"] = static_cast<double>(samples.size());
    state.counters["missed"] = missed;
    state.SetLabel(std::string(retitle ? "retitle" : "map") + "->closed, " +
                   (manager == kOpenbox ? "openbox" : "no manager") + ", " +
                   (hidden ? "hidden" : "shown") +
                   (refusing ? ", " + std::to_string(refusing) + " refusing to close" : ""));
}

void BM_CloseLatency(benchmark::State& state) {
    MeasureCloseLatency(state, static_cast<Manager>(state.range(0)), state.range(1) != 0,
                        state.range(2) != 0, 0);
}
BENCHMARK(BM_CloseLatency)
    ->ArgNames({"openbox", "retitle", "hidden"})
    ->ArgsProduct({{kNone, kOpenbox}, {0, 1}, {1, 0}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same beside twenty matching windows that refuse to close (asked again
// every few seconds, never closed).
void BM_CloseLatencyBesideRefusers(benchmark::State& state) {
    MeasureCloseLatency(state, static_cast<Manager>(state.range(0)), state.range(1) != 0, true, 20);
}
BENCHMARK(BM_CloseLatencyBesideRefusers)
    ->ArgNames({"openbox", "retitle"})
    ->ArgsProduct({{kNone, kOpenbox}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// 500 windows retitled into a match at once, without a window manager: how
// soon the first and the last of them are asked to close.
void BM_RetitleMany(benchmark::State& state) {
    const bool hidden = state.range(0) != 0;
    Desktop& desktop = DesktopFor(kNone);
    if (!desktop.grow(kOtherWindows)) {
        state.SkipWithError("no X server or windows");
        return;
    }
    RunningProgram program(desktop.display(), hidden);
    if (!program.started()) {
        state.SkipWithError("the program did not start");
        return;
    }
    std::vector<double> firsts;
    std::vector<double> lasts;
    std::vector<double> cpu;
    for (auto _ : state) {
        const double before = RunSeconds(program.pid());
        const auto times = desktop.retitleManyMs(kIdleWindows, 10s);
        if (!times) {
            state.SkipWithError("a window was not asked to close");
            return;
        }
        firsts.push_back(times->first);
        lasts.push_back(times->second);
        // The program's own processor time for the burst: steadier than the
        // latencies on a machine that is busy with other work.
        cpu.push_back(1000.0 * (RunSeconds(program.pid()) - before));
        // Past the three seconds in which the program would not ask a window again.
        std::this_thread::sleep_for(1s);
    }
    state.counters["first_ms"] = Percentile(firsts, 0.5);
    state.counters["last_ms"] = Percentile(lasts, 0.5);
    state.counters["program_cpu_ms"] = Percentile(cpu, 0.5);
    state.SetLabel(std::string("500 retitled, no manager, ") + (hidden ? "hidden" : "shown"));
}
BENCHMARK(BM_RetitleMany)
    ->ArgNames({"hidden"})
    ->Arg(1)
    ->Arg(0)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_IdleCpu(benchmark::State& state) {
    const auto manager = static_cast<Manager>(state.range(0));
    const bool hidden = state.range(1) != 0;
    Desktop& desktop = DesktopFor(manager);
    if (!desktop.grow(kIdleWindows)) {
        state.SkipWithError("no X server, window manager or windows");
        return;
    }
    RunningProgram program(desktop.display(), hidden);
    const pid_t pid = program.pid();
    if (!program.started() || pid <= 0) {
        state.SkipWithError("the program did not start");
        return;
    }
    // Start-up's own work (the first snapshots of 500 windows, the rule files)
    // is over well before this.
    std::this_thread::sleep_for(3s);
    // Five stretches of four seconds: the median is what the program costs; a
    // stretch in which the virtual machine was busy elsewhere shows in the max.
    constexpr auto kStretch = 4s;
    std::vector<double> percents;
    for (auto _ : state) {
        for (int i = 0; i < 5; ++i) {
            const double before = RunSeconds(pid);
            const auto start = Clock::now();
            std::this_thread::sleep_for(kStretch);
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            percents.push_back(100.0 * (RunSeconds(pid) - before) / seconds);
        }
    }
    state.counters["cpu_percent"] = Percentile(percents, 0.5);
    state.counters["max_percent"] = Percentile(percents, 1.0);
    state.SetLabel(std::string("500 windows, ") + (manager == kOpenbox ? "openbox" : "no manager") +
                   ", " + (hidden ? "hidden" : "shown"));
}
// The program's share of a core while a storm of title changes that match no
// rule goes on for ten seconds: one window retitled a thousand times a second,
// or a thousand windows retitled together once a second.
void BM_RetitleStorm(benchmark::State& state) {
    const auto manager = static_cast<Manager>(state.range(0));
    const bool oneFast = state.range(1) == 0;
    Desktop& desktop = DesktopFor(manager);
    if (!desktop.grow(kOtherWindows)) {
        state.SkipWithError("no X server, window manager or windows");
        return;
    }
    RunningProgram program(desktop.display(), true);
    const pid_t pid = program.pid();
    if (!program.started() || pid <= 0) {
        state.SkipWithError("the program did not start");
        return;
    }
    const auto stormers = desktop.openStaying(oneFast ? 1 : 1000, "Calm");
    std::this_thread::sleep_for(1s);
    double percent = 0;
    for (auto _ : state) {
        const double before = RunSeconds(pid);
        const auto start = Clock::now();
        desktop.retitleStorm(stormers, oneFast ? 1000us : 1'000'000us, 10s);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        percent = 100.0 * (RunSeconds(pid) - before) / seconds;
    }
    desktop.destroyAll(stormers);
    state.counters["cpu_percent"] = percent;
    state.SetLabel(std::string(oneFast ? "1 window x 1000/s" : "1000 windows x 1/s") + ", " +
                   (manager == kOpenbox ? "openbox" : "no manager") + ", hidden");
}
BENCHMARK(BM_RetitleStorm)
    ->ArgNames({"openbox", "many"})
    ->ArgsProduct({{kNone, kOpenbox}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(BM_IdleCpu)
    ->ArgNames({"openbox", "hidden"})
    ->ArgsProduct({{kNone, kOpenbox}, {1, 0}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace popsweep

BENCHMARK_MAIN();
