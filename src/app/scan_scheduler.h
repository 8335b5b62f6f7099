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
    // Runs one scan cycle (it may yield to the event loop); returns the
    // processor time, in microseconds, it spent looking at the desktop.
    std::function<std::int64_t()> runCycle;
    // Has wake() called from the event loop after this many milliseconds (0:
    // as soon as it is idle), never from inside the call; a later call
    // replaces one that is still waiting.
    std::function<void(std::int64_t)> wakeAfter;
};

class ScanScheduler {
public:
    // What event-started cycles may cost. Each is charged kCostFactor times the
    // processor time it spent looking at the desktop (at least kMinChargeUs:
    // the X server and the kernel work for it too, off this thread's clock)
    // against an allowance that grows by a microsecond every microsecond, up to
    // kAllowanceUs; a cycle starts only while the allowance is not overdrawn.
    // However fast changes come (a thousand windows retitled at once, a client
    // that retitles itself a thousand times a second), looking then takes at
    // most 1/kCostFactor, 2.5 %, of a core, plus kAllowanceUs / kCostFactor
    // (25 ms) once; the tick comes on top (with nothing changed, a cheap
    // snapshot).
    // The allowance holds the charges of a few dozen cycles: under a window
    // manager one pop-up alone gives four or five changes (created, framed,
    // mapped, listed, gone), and a page may open several at once.
    // Closing is not charged: it is the job, done once for each window (and
    // again every few seconds for one that refuses), and a one-off cost there
    // (the first selection in a long rule list) must not hold back the next
    // pop-up. Nor is what the event loop does in the cycle's turns (painting
    // the shown window), nor waiting: processor time, not elapsed time, is
    // what is charged.
    static constexpr std::int64_t kCostFactor = 40;
    static constexpr std::int64_t kMinChargeUs = 500;
    static constexpr std::int64_t kAllowanceUs = 1'000'000;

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
