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
    // What event-started cycles may cost. Each is charged kCostFactor times the
    // processor time it used (at least kMinChargeUs: the X server and the
    // kernel work for it too, off this thread's clock) against an allowance
    // that grows by a microsecond every microsecond, up to kAllowanceUs; a cycle
    // starts only while the allowance is not overdrawn. However fast changes
    // come (a thousand windows retitled at once, a client that retitles itself
    // a thousand times a second), event-started cycles then use at most
    // 1/kCostFactor, 2.5 %, of a core, plus kAllowanceUs / kCostFactor once; the
    // tick comes on top (with nothing changed, a cheap snapshot).
    // After a quiet moment the next change, and the few that follow it closely
    // (a window created, then titled, then mapped), are acted on at once.
    // Processor time, not elapsed time, is what is charged: a cycle that
    // closes a window waits for the closure record's disk writes, which cost
    // the machine nothing and must not hold back the next pop-up.
    static constexpr std::int64_t kCostFactor = 40;
    static constexpr std::int64_t kMinChargeUs = 500;
    static constexpr std::int64_t kAllowanceUs = 100'000;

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
    void refill();
    void askWake();

    ScanSchedulerContext ctx_;
    bool running_ = false;
    bool requested_ = false;
    bool wakeAsked_ = false;
    std::int64_t allowanceUs_ = kAllowanceUs;
    std::int64_t refilledAtMs_ = 0;
};

}  // namespace popsweep
