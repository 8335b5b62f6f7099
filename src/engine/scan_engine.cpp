#include "engine/scan_engine.h"

#include <algorithm>
#include <unordered_set>

#include "base/runtime.h"
#include "base/settings.h"
#include "engine/scan_view.h"
#include "ports/clock.h"
#include "ports/event_pump.h"
#include "ports/window_system.h"
#include "rules/rule_store.h"

namespace popsweep {
namespace {

constexpr std::string_view kHostileVendorMark = "River`s Edge Software";
constexpr const char* kHostileVendorRetitle =
    "-=( PopSweep Zavere )=- Kicking Edge Software (sucks!)";
// Owner chains on X11 are client-set properties and may loop; a real chain is
// a few windows deep.
constexpr int kMaxOwnerDepth = 64;
// Between two looks at the clock the rule pass skips at most this many rules
// that do not match.
constexpr int kRulesBetweenClockReads = 1024;

}  // namespace

// A stretch of a cycle that is not looking at the desktop: closing a window, or
// a turn of the event loop (which runs whatever else is due). Its processor
// time is kept apart; a stretch inside another counts once.
class ScanEngine::NotLooking {
public:
    explicit NotLooking(ScanEngine& engine)
        : engine_(engine), before_(engine.ctx_.clock.threadCpuMicroseconds()) {
        ++engine_.notLookingDepth_;
    }
    ~NotLooking() {
        if (--engine_.notLookingDepth_ == 0)
            engine_.notLookingCpuUs_ += engine_.ctx_.clock.threadCpuMicroseconds() - before_;
    }
    NotLooking(const NotLooking&) = delete;
    NotLooking& operator=(const NotLooking&) = delete;

private:
    ScanEngine& engine_;
    std::int64_t before_;
};

ScanEngine::ScanEngine(ScanEngineContext context) : ctx_(context) {}
ScanEngine::~ScanEngine() = default;

void ScanEngine::TakeWindowSnapshot() {
    snapshot_ = popsweep::TakeWindowSnapshot(ctx_.windows, ctx_.runtime.BrowserClassTable);
    ++snapshotGeneration_;
    ForgetGoneWindows();
}

void ScanEngine::ForgetGoneWindows() {
    if (asked_.empty()) return;
    std::unordered_set<WindowHandle> present;
    for (const auto& handle : snapshot_.handles) present.insert(HandleFromText(handle));
    std::erase_if(asked_, [&present](const auto& entry) { return !present.contains(entry.first); });
}

CloseRequest ScanEngine::RequestClose(WindowHandle handle) {
    return ctx_.windows.requestClose(handle);
}

void ScanEngine::ScanCycle() {
    if (running_) return;
    struct Running {
        bool& flag;
        explicit Running(bool& f) : flag(f) { flag = true; }
        ~Running() { flag = false; }
    } running(running_);

    const std::int64_t cpuAtStart = ctx_.clock.threadCpuMicroseconds();
    notLookingCpuUs_ = 0;
    if (!ctx_.view.isMinimised()) Yield();
    lastYield_ = ctx_.clock.steadyMilliseconds();
    TakeWindowSnapshot();
    if (ctx_.runtime.SafeModeFlag != "0") {
        SafeModePass();
    } else {
        if (ctx_.settings.values().CloseHW == "1") SmallWindowPass();
        RulePass();
    }
    {
        const NotLooking closing(*this);
        ctx_.record.SaveCount();
    }
    lookingCpuUs_ = ctx_.clock.threadCpuMicroseconds() - cpuAtStart - notLookingCpuUs_;
}

void ScanEngine::SafeModePass() {
    const int windowCount = static_cast<int>(snapshot_.handles.size());
    for (int w = 0; w < windowCount; ++w) {
        if (w >= static_cast<int>(snapshot_.handles.size())) continue;
        if (IsSafe(HandleFromText(snapshot_.handles[w]))) continue;
        // The entry of the rule list at the window's own position is shown.
        CloseActions(w, w, ClosureReason::SafeMode, {});
    }
}

void ScanEngine::SmallWindowPass() {
    const int windowCount = static_cast<int>(snapshot_.handles.size());
    for (int w = 0; w < windowCount; ++w) {
        if (w >= static_cast<int>(snapshot_.handles.size())) continue;
        const WindowHandle handle = HandleFromText(snapshot_.handles[w]);
        const std::optional<WindowRect> rect = ctx_.windows.windowRect(handle);
        // A window that has gone is not measured as 0 by 0 and "closed"; a
        // minimised one has no size worth judging and is passed over.
        if (!rect || ctx_.windows.isIconic(handle)) continue;
        const Settings& values = ctx_.settings.values();
        const bool andMode = values.CloseMode == "1";
        const bool lowerThanLimit = rect->height() < values.CloseH;
        const bool narrowerThanLimit = rect->width() < values.CloseW;
        const bool small = andMode ? (lowerThanLimit && narrowerThanLimit)
                                   : (lowerThanLimit || narrowerThanLimit);
        if (small) {
            CloseActions(w, std::nullopt,
                         andMode ? ClosureReason::SmallAndMode : ClosureReason::SmallOrMode, {});
        }
    }
}

const RuleMatcher& ScanEngine::matcherForCurrentRules() {
    if (!matcher_ || matcherGeneration_ != ctx_.rules.generation()) {
        matcher_ = std::make_unique<RuleMatcher>(ctx_.rules.toClose(),
                                                 TitleSuffixes(ctx_.runtime.BrowserTitleSuffixes));
        matcherGeneration_ = ctx_.rules.generation();
        unmatchedTitles_.clear();
    }
    return *matcher_;
}

void ScanEngine::RulePass() {
    std::vector<std::uint32_t> matching;
    const int windowCount = static_cast<int>(snapshot_.titles.size());
    for (int w = 0; w < windowCount; ++w) {
        if (w >= static_cast<int>(snapshot_.titles.size())) continue;
        if (snapshot_.titles[w].find(kHostileVendorMark) != std::string::npos) {
            // The snapshot keeps the old title; the rules judge that one.
            ctx_.windows.setTitle(HandleFromText(snapshot_.handles[w]), kHostileVendorRetitle);
        }

        // Every rule is judged against the title with one pass of the compiled
        // list. Whenever the lists change under the cycle (it yields), the rule
        // now at the position is judged on its own against the title now at w.
        const RuleMatcher& matcher = matcherForCurrentRules();
        // A title the same rules found nothing in before is passed over: on
        // a desktop that does not change, that is every window at every tick.
        if (unmatchedTitles_.count(snapshot_.titles[w])) {
            YieldIfDue();
            continue;
        }
        matcher.MatchingRules(snapshot_.titles[w], matching);
        if (matching.empty()) {
            // Bounded, for a desktop whose titles keep changing.
            if (unmatchedTitles_.size() >= kUnmatchedTitlesKept) unmatchedTitles_.clear();
            unmatchedTitles_.insert(snapshot_.titles[w]);
        }
        auto nextMatch = matching.begin();
        const std::uint64_t rulesSeen = matcherGeneration_;
        const std::uint64_t snapshotSeen = snapshotGeneration_;

        const auto& rules = ctx_.rules.toClose();
        const int ruleCount = static_cast<int>(rules.size());
        for (int r = 0; r < ruleCount; ++r) {
            const bool unchanged =
                rulesSeen == ctx_.rules.generation() && snapshotSeen == snapshotGeneration_;
            if (unchanged) {
                // Nothing can change between two rules that do not match unless
                // the cycle yields, so go straight to the next match, looking at
                // the clock every so many rules on the way.
                const int stretchEnd = std::min(ruleCount, r + kRulesBetweenClockReads);
                while (nextMatch != matching.end() && static_cast<int>(*nextMatch) < r) ++nextMatch;
                if (nextMatch == matching.end() || static_cast<int>(*nextMatch) >= stretchEnd) {
                    r = stretchEnd - 1;
                    if (stretchEnd < ruleCount) YieldIfDue();  // the window's end yields too
                    continue;
                }
                r = static_cast<int>(*nextMatch);
            }
            bool matched = false;
            if (unchanged) {
                matched = true;
            } else if (w < static_cast<int>(snapshot_.titles.size()) &&
                       r < static_cast<int>(rules.size())) {
                matched = RuleMatches(rules[static_cast<std::size_t>(r)], snapshot_.titles[w],
                                      matcher.suffixes());
            }
            if (matched) {
                CloseActions(w, r, ClosureReason::Rule, RuleTextOf(rules[static_cast<std::size_t>(r)]));
            }
            YieldIfDue();
        }
        YieldIfDue();
    }
}

void ScanEngine::CloseActions(int window, std::optional<int> selection, ClosureReason reason,
                              const std::string& ruleText) {
    if (window < 0 || window >= static_cast<int>(snapshot_.handles.size())) return;
    // Taken once: the snapshot may be replaced while the dependent windows are
    // looked for, and the close must still reach the window that was judged.
    const std::string handleText = snapshot_.handles[static_cast<std::size_t>(window)];
    const WindowHandle handle = HandleFromText(handleText);

    // A window asked a moment ago is still deciding (or refuses): asking it at
    // every tick would only repeat the request, and nothing waits for it.
    const std::int64_t now = ctx_.clock.steadyMilliseconds();
    const auto earlier = asked_.find(handle);
    if (earlier != asked_.end() && now - earlier->second.at < kAskAgainAfterMs) return;

    const NotLooking closing(*this);
    if (ctx_.settings.values().Childs == "1") CloseDependentWindows(handle);
    if (RequestClose(handle) == CloseRequest::Gone) {
        // Nobody was there to ask: nothing was closed, so nothing is recorded.
        asked_.erase(handle);
        return;
    }
    Asked& asked = asked_[handle];
    asked.at = now;
    if (asked.recorded) return;
    asked.recorded = true;
    if (selection && *selection >= 0 &&
        *selection < static_cast<int>(ctx_.rules.toClose().size())) {
        ctx_.view.selectRule(*selection);
    }
    ctx_.record.Record(handleText, reason, ruleText);
}

void ScanEngine::CloseDependentWindows(WindowHandle closed) {
    if (closed == 0) return;
    for (const TopLevelWindow& candidate : ctx_.windows.topLevelWindows()) {
        YieldIfDue();
        WindowHandle owner = candidate.handle;
        for (int depth = 0; depth < kMaxOwnerDepth; ++depth) {
            YieldIfDue();
            owner = ctx_.windows.parentOf(owner);
            if (owner == closed) {
                if (ctx_.windows.isDialog(candidate.handle)) RequestClose(candidate.handle);
                break;
            }
            if (owner == 0) break;
        }
    }
}

void ScanEngine::YieldIfDue() {
    if (ctx_.clock.steadyMilliseconds() - lastYield_ < kYieldEveryMs) return;
    Yield();
    lastYield_ = ctx_.clock.steadyMilliseconds();
}

void ScanEngine::Yield() {
    const NotLooking turn(*this);
    ctx_.pump.yield();
}

bool ScanEngine::IsSafe(WindowHandle handle) const {
    return std::any_of(safeList_.begin(), safeList_.end(),
                       [handle](const std::string& entry) { return HandleFromText(entry) == handle; });
}

void ScanEngine::ToggleSafeModeByMenu() {
    TakeWindowSnapshot();
    if (safeChecked_) {
        safeList_.clear();
        safeChecked_ = false;
        ctx_.view.showSafeModeChecked(false);
        ctx_.runtime.SafeModeFlag = "0";
        return;
    }
    safeList_.insert(safeList_.end(), snapshot_.handles.begin(), snapshot_.handles.end());
    safeChecked_ = true;
    ctx_.view.showSafeModeChecked(true);
    ctx_.runtime.SafeModeFlag = "1";
}

void ScanEngine::SetSafeModeFromCheckBox(bool ticked) {
    TakeWindowSnapshot();
    if (ticked) {
        safeChecked_ = true;
        ctx_.view.showSafeModeChecked(true);
        safeList_.insert(safeList_.end(), snapshot_.handles.begin(), snapshot_.handles.end());
    } else {
        safeChecked_ = false;
        ctx_.view.showSafeModeChecked(false);
        safeList_.clear();
    }
    ctx_.runtime.SafeModeFlag = ticked ? "1" : "0";
}

void ScanEngine::Panic() {
    TakeWindowSnapshot();
    const std::vector<std::string> handles = snapshot_.handles;
    for (const auto& handle : handles) RequestClose(HandleFromText(handle));
}

}  // namespace popsweep
