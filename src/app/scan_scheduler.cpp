#include "app/scan_scheduler.h"

#include <algorithm>
#include <utility>

namespace popsweep {

ScanScheduler::ScanScheduler(ScanSchedulerContext context)
    : ctx_(std::move(context)), refilledAt_(ctx_.clock.steadyMilliseconds()) {}

void ScanScheduler::refill(std::int64_t now) {
    allowance_ = std::min(kAllowanceMs, allowance_ + std::max<std::int64_t>(0, now - refilledAt_));
    refilledAt_ = now;
}

void ScanScheduler::askWake() {
    // A cycle that runs asks for its follower when it ends; a wake-up already
    // on its way is not asked for again.
    if (running_ || wakeAsked_) return;
    refill(ctx_.clock.steadyMilliseconds());
    wakeAsked_ = true;
    ctx_.wakeAfter(allowance_ < 0 ? -allowance_ : 0);
}

void ScanScheduler::windowsChanged() {
    // Nothing is closed while closing is off; the cycles of Enable's timer
    // find whatever changed meanwhile.
    if (requested_ || !ctx_.closingEnabled()) return;
    requested_ = true;
    askWake();
}

void ScanScheduler::tick() { run(false); }

void ScanScheduler::wake() {
    wakeAsked_ = false;
    if (!requested_ || running_) return;
    if (!ctx_.closingEnabled()) {
        requested_ = false;
        return;
    }
    refill(ctx_.clock.steadyMilliseconds());
    if (allowance_ < 0) {
        askWake();  // early: a tick's cycle ran in between, or the timer was quick
        return;
    }
    run(true);
}

void ScanScheduler::run(bool byEvent) {
    if (running_) return;
    running_ = true;
    // The cycle takes its snapshot after this: it sees every change so far.
    requested_ = false;
    const std::int64_t start = ctx_.clock.steadyMilliseconds();
    ctx_.runCycle();
    if (byEvent) {
        const std::int64_t end = ctx_.clock.steadyMilliseconds();
        refill(end);
        allowance_ -= kCostFactor * std::max<std::int64_t>(1, end - start);
    }
    running_ = false;
    if (requested_) askWake();
}

}  // namespace popsweep
