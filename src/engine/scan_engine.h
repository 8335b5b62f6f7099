// The scanning engine: the scan cycle run on every tick of the scan timer,
// with its three ways of closing (Safe Mode, small windows, rules), the close
// actions, Safe Mode and Panic. It owns the window snapshot and the Safe Mode
// list and reads the rule list, the settings and the run-time values at the
// moment it needs them, because they may change whenever it yields.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/closure_record.h"
#include "engine/rule_match.h"
#include "engine/snapshot.h"

namespace popsweep {

class Clock;
class EventPump;
class RuleStore;
class ScanView;
class SettingsStore;
class WindowSystem;
struct RuntimeValues;

struct ScanEngineContext {
    WindowSystem& windows;
    EventPump& pump;
    Clock& clock;
    ScanView& view;
    const RuleStore& rules;
    SettingsStore& settings;
    RuntimeValues& runtime;
    ClosureRecord& record;
};

class ScanEngine {
public:
    explicit ScanEngine(ScanEngineContext context);
    ~ScanEngine();

    // One cycle; a tick that comes while a cycle runs (it yields) is dropped.
    void ScanCycle();
    bool cycleRunning() const { return running_; }
    // The processor time the last cycle spent looking at the desktop: the
    // snapshot and judging the windows (microseconds of the clock's thread
    // time). Not counted: closing windows (their requests, records and the
    // saved count) and the turns the cycle gave the event loop.
    std::int64_t lookingCpuMicroseconds() const { return lookingCpuUs_; }

    // Replaces the snapshot with the browser windows open now.
    void TakeWindowSnapshot();
    const WindowSnapshot& snapshot() const { return snapshot_; }

    // The close request, sent to a window.
    CloseRequest RequestClose(WindowHandle handle);

    // A window that was asked to close and is still there is asked again after
    // this long at the soonest; in between the scan passes it by.
    static constexpr std::int64_t kAskAgainAfterMs = 3000;
    // A running cycle hands the event loop a turn whenever this long has passed
    // since the last one, so commands run in the middle of a long cycle and a
    // shown window costs no more than a hidden one.
    static constexpr std::int64_t kYieldEveryMs = 4;

    // Safe Mode: the menu item toggles it; the Options check box sets it.
    void ToggleSafeModeByMenu();
    void SetSafeModeFromCheckBox(bool ticked);
    // lstsafe: the handles of the browser windows that Safe Mode leaves alone.
    const std::vector<std::string>& safeList() const { return safeList_; }

    // Closes every browser window once, whether scanning is on or not; no log,
    // sound or count.
    void Panic();

private:
    void SafeModePass();
    void SmallWindowPass();
    void RulePass();
    void CloseActions(int window, std::optional<int> selection, ClosureReason reason,
                      const std::string& ruleText);
    void CloseDependentWindows(WindowHandle closed);
    bool IsSafe(WindowHandle handle) const;
    void YieldIfDue();
    void Yield();
    const RuleMatcher& matcherForCurrentRules();

    // A window the cycle has asked to close: when, and whether the closure was
    // recorded (once per window, however often it must be asked).
    struct Asked {
        std::int64_t at = 0;
        bool recorded = false;
    };
    // Forgets the windows that have gone, so that a window id the window system
    // hands out again is a new window.
    void ForgetGoneWindows();

    ScanEngineContext ctx_;
    WindowSnapshot snapshot_;
    std::unordered_map<WindowHandle, Asked> asked_;
    std::vector<std::string> safeList_;
    bool safeChecked_ = false;
    bool running_ = false;
    std::int64_t lastYield_ = 0;
    // What the running cycle spent on other things than looking (NotLooking).
    class NotLooking;
    int notLookingDepth_ = 0;
    std::int64_t notLookingCpuUs_ = 0;
    std::int64_t lookingCpuUs_ = 0;
    // The compiled rule list and the rule-store generation it was built from.
    std::unique_ptr<RuleMatcher> matcher_;
    std::uint64_t matcherGeneration_ = 0;
    // Titles in which that list found no rule, so far.
    std::unordered_set<std::string> unmatchedTitles_;
    static constexpr std::size_t kUnmatchedTitlesKept = 20'000;
    // Counts snapshots, so the rule pass can tell that its snapshot was replaced.
    std::uint64_t snapshotGeneration_ = 0;
};

}  // namespace popsweep
