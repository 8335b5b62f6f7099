#include "app/scan_scheduler.h"

#include <algorithm>
#include <utility>

namespace popsweep {

ScanScheduler::ScanScheduler(ScanSchedulerContext context)
    : ctx_(std::move(context)), refilledAtMs_(ctx_.clock.steadyMilliseconds()) {}

void ScanScheduler::refill() {
    const std::int64_t now = ctx_.clock.steadyMilliseconds();
    const std::int64_t grown = std::max<std::int64_t>(0, now - refilledAtMs_) * 1000;
    allowanceUs_ = std::min(kAllowanceUs, allowanceUs_ + grown);
    refilledAtMs_ = now;
}

void ScanScheduler::askWake() {
    // A cycle that runs asks for its follower when it ends; a wake-up already
    // on its way is not asked for again.
    if (running_ || wakeAsked_) return;
    refill();
    wakeAsked_ = true;
    // Whole milliseconds, rounded up: woken early, it would only wait again.
    ctx_.wakeAfter(allowanceUs_ < 0 ? (-allowanceUs_ + 999) / 1000 : 0);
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
    refill();
    if (allowanceUs_ < 0) {
        askWake();  // early: the timer was quick
        return;
    }
    run(true);
}

void ScanScheduler::run(bool byEvent) {
    if (running_) return;
    running_ = true;
    // The cycle takes its snapshot after this: it sees every change so far.
    requested_ = false;
    const std::int64_t lookedUs = ctx_.runCycle();
    if (byEvent) {
        refill();
        allowanceUs_ -= kCostFactor * std::max(kMinChargeUs, lookedUs);
    }
    running_ = false;
    if (requested_) askWake();
}

}  // namespace popsweep
