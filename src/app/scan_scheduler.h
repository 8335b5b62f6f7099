// When the scan cycle runs: on every tick of the scan timer, as before, and
// soon after the desktop's windows change, so a pop-up is asked to close about
// as fast as the window system shows it. Changes are coalesced into cycles and
// what they may cost is bounded; the tick stays the floor.
#pragma once

#include <cstdint>
#include <functional>

#include "ports/clock.h"

namespace popsweep {

struct ScanSchedulerContext {
    Clock& clock;
    // Whether closing is on (Status=1): changes start cycles only then.
    std::function<bool()> closingEnabled;
    // Runs one scan cycle (it may yield to the event loop).
    std::function<void()> runCycle;
    // Has wake() called from the event loop after this many milliseconds (0:
    // as soon as it is idle), never from inside the call; a later call
    // replaces one that is still waiting.
    std::function<void(std::int64_t)> wakeAfter;
};

class ScanScheduler {
public:
    // What an event-started cycle may cost. Each one is charged kCostFactor
    // times what it took (at least a millisecond, the clock's grain) against
    // an allowance that grows by a millisecond every millisecond, up to
    // kAllowanceMs; a cycle starts only while the allowance is not overdrawn.
    // However fast the changes come (a thousand windows retitled at once, or a
    // client that retitles itself a thousand times a second), event-started
    // cycles then take at most 1/kCostFactor, 5 %, of the time, plus
    // kAllowanceMs / kCostFactor once; and after a quiet moment the next
    // change, and the few that follow it closely (a window created, then
    // titled, then mapped), are acted on at once.
    static constexpr std::int64_t kCostFactor = 20;
    static constexpr std::int64_t kAllowanceMs = 100;

    explicit ScanScheduler(ScanSchedulerContext context);

    // The desktop's windows changed: a cycle is asked for, unless one already
    // is. One that comes while a cycle runs gives one more cycle after it.
    void windowsChanged();
    // The scan timer's tick: a cycle now, unless one runs. Ticks are not
    // charged; a tick cycle also answers every change asked for before it.
    void tick();
    // The wake-up asked for through wakeAfter came.
    void wake();

    bool running() const { return running_; }
    // Whether a change waits for its cycle.
    bool requested() const { return requested_; }

private:
    void run(bool byEvent);
    void refill(std::int64_t now);
    void askWake();

    ScanSchedulerContext ctx_;
    bool running_ = false;
    bool requested_ = false;
    bool wakeAsked_ = false;
    std::int64_t allowance_ = kAllowanceMs;
    std::int64_t refilledAt_ = 0;
};

}  // namespace popsweep
