// When changes of the desktop start scan cycles: coalescing, never two at
// once, nothing while closing is off, and what a storm of changes may cost,
// on the simulated clock with a stand-in for the event loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "app/scan_scheduler.h"
#include "platform/sim/sim_ports.h"

namespace popsweep {
namespace {

// The scheduler over a simulated clock; cycles take `cycleMs` of it and use
// `cycleCpuUs` of the processor, and the wake-up it asks for is run by
// runDue() once the clock has reached it.
class SchedulerRig {
public:
    sim::SimClock clock;
    bool enabled = true;
    std::int64_t cycleMs = 2;
    std::int64_t cycleCpuUs = 2000;
    // Of cycleCpuUs, what the cycle spent closing windows.
    std::int64_t cycleClosingCpuUs = 0;
    int cycles = 0;
    std::int64_t busyCpuUs = 0;
    std::vector<std::int64_t> wakeDelays;
    std::optional<std::int64_t> wakeAt;
    std::function<void()> duringCycle;
    ScanScheduler scheduler{{clock, [this] { return enabled; },
                             [this] {
                                 ++cycles;
                                 if (duringCycle) duringCycle();
                                 clock.steady += cycleMs;
                                 clock.cpu += cycleCpuUs;
                                 busyCpuUs += cycleCpuUs;
                                 return cycleCpuUs - cycleClosingCpuUs;
                             },
                             [this](std::int64_t delay) {
                                 EXPECT_FALSE(wakeAt) << "a wake-up was asked for twice";
                                 wakeDelays.push_back(delay);
                                 wakeAt = clock.steady + delay;
                             }}};

    // The event loop: the wake-up, when it is due.
    void runDue() {
        if (!wakeAt || clock.steady < *wakeAt) return;
        wakeAt.reset();
        scheduler.wake();
    }
    // Lets time pass, running what falls due.
    void advance(std::int64_t ms) {
        for (std::int64_t i = 0; i < ms; ++i) {
            ++clock.steady;
            runDue();
        }
    }
};

TEST(ScanScheduler, ABurstOfChangesGivesOneCycleAndTheFirstRunsAtOnce) {
    SchedulerRig rig;
    for (int i = 0; i < 1000; ++i) rig.scheduler.windowsChanged();
    EXPECT_EQ(rig.cycles, 0) << "a cycle must not run inside the caller";
    EXPECT_EQ(rig.wakeDelays, std::vector<std::int64_t>{0});
    rig.runDue();
    EXPECT_EQ(rig.cycles, 1);
    rig.advance(5000);
    EXPECT_EQ(rig.cycles, 1);
    EXPECT_FALSE(rig.scheduler.requested());
}

TEST(ScanScheduler, ChangesDuringACycleGiveExactlyOneMoreAfterIt) {
    SchedulerRig rig;
    int nestedStarts = 0;
    rig.duringCycle = [&] {
        // What the cycle's yield lets in: more changes, the tick, the wake-up.
        for (int i = 0; i < 50; ++i) rig.scheduler.windowsChanged();
        const int before = rig.cycles;
        rig.scheduler.tick();
        rig.scheduler.wake();
        nestedStarts += rig.cycles - before;
        rig.duringCycle = nullptr;
    };
    rig.scheduler.windowsChanged();
    rig.runDue();
    EXPECT_EQ(nestedStarts, 0);
    EXPECT_EQ(rig.cycles, 1);
    EXPECT_TRUE(rig.scheduler.requested());
    ASSERT_EQ(rig.wakeDelays.size(), 2u);
    rig.advance(5000);
    EXPECT_EQ(rig.cycles, 2);
    EXPECT_FALSE(rig.scheduler.requested());
}

TEST(ScanScheduler, ATickCycleAnswersTheChangesBeforeIt) {
    SchedulerRig rig;
    rig.scheduler.windowsChanged();
    rig.scheduler.tick();
    EXPECT_EQ(rig.cycles, 1);
    rig.advance(1000);
    EXPECT_EQ(rig.cycles, 1) << "the change was seen by the tick's cycle";
    // Ticks are not charged: the next change after them runs at once.
    for (int i = 0; i < 100; ++i) rig.scheduler.tick();
    rig.scheduler.windowsChanged();
    EXPECT_EQ(rig.wakeDelays.back(), 0);
}

TEST(ScanScheduler, NoCycleWhileClosingIsOff) {
    SchedulerRig rig;
    rig.enabled = false;
    rig.scheduler.windowsChanged();
    rig.advance(1000);
    EXPECT_EQ(rig.cycles, 0);
    EXPECT_TRUE(rig.wakeDelays.empty());

    // Turned off while a change waited for its cycle.
    rig.enabled = true;
    rig.scheduler.windowsChanged();
    rig.enabled = false;
    rig.advance(1000);
    EXPECT_EQ(rig.cycles, 0);
    EXPECT_FALSE(rig.scheduler.requested());

    // And on again: the next change is acted on.
    rig.enabled = true;
    rig.scheduler.windowsChanged();
    rig.advance(1);
    EXPECT_EQ(rig.cycles, 1);
}

// A change every millisecond for a minute: the event-started cycles use no
// more than their share of the processor, however much each uses (a cycle
// that uses next to nothing counts for the least charge), and they keep coming.
TEST(ScanScheduler, AStormOfChangesTakesAtMostAShareOfTheProcessor) {
    constexpr std::int64_t kStormMs = 60'000;
    constexpr auto k = ScanScheduler::kCostFactor;
    for (const std::int64_t cycleCpuUs : {0, 300, 1000, 2000, 7000, 40'000}) {
        SCOPED_TRACE(cycleCpuUs);
        SchedulerRig rig;
        rig.cycleCpuUs = cycleCpuUs;
        rig.cycleMs = cycleCpuUs / 1000;
        const std::int64_t start = rig.clock.steady;
        while (rig.clock.steady - start < kStormMs) {
            rig.scheduler.windowsChanged();
            rig.advance(1);
        }
        const std::int64_t elapsedUs = (rig.clock.steady - start) * 1000;
        const std::int64_t charged = std::max(ScanScheduler::kMinChargeUs, cycleCpuUs);
        // Never more than the allowance, refilled over the whole storm, pays for.
        EXPECT_LE(rig.cycles * k * charged, elapsedUs + ScanScheduler::kAllowanceUs + k * charged);
        // Over a minute that is 2.5 % of a core, and a little for the allowance.
        EXPECT_LE(static_cast<double>(rig.busyCpuUs) / static_cast<double>(elapsedUs),
                  1.05 / static_cast<double>(k));
        // And not starved: close to that bound (the millisecond steps round it).
        EXPECT_GE(rig.cycles * k * charged, elapsedUs * 8 / 10);

        // The storm's last change still gets its cycle; a quiet moment after
        // that, the next change is acted on at once.
        while (rig.scheduler.requested()) rig.advance(1);
        rig.advance(k * charged / 1000 + 1);
        const int before = rig.cycles;
        rig.scheduler.windowsChanged();
        EXPECT_EQ(rig.wakeDelays.back(), 0);
        rig.runDue();
        EXPECT_EQ(rig.cycles, before + 1);
    }
}

// Cycles that close windows wait for the closure record's disk writes: long,
// but cheap for the processor. Pop-ups a few tenths of a second apart are each
// acted on at once.
TEST(ScanScheduler, WaitingIsNotCharged) {
    SchedulerRig rig;
    rig.cycleMs = 15;
    rig.cycleCpuUs = 400;
    for (int i = 0; i < 50; ++i) {
        rig.scheduler.windowsChanged();
        EXPECT_EQ(rig.wakeDelays.back(), 0) << i;
        rig.runDue();
        rig.advance(200);
    }
    EXPECT_EQ(rig.cycles, 50);
}

// Closing is the job and is not charged, only looking is: cycles that each
// spend 30 ms closing a window (the first selection in a long rule list, a slow
// disk) do not hold back the pop-ups that follow close behind. Nor does a page
// that opens eight pop-ups at once under a window manager, five changes each.
TEST(ScanScheduler, ClosingIsNotChargedAndABurstOfPopUpsIsActedOnAtOnce) {
    SchedulerRig rig;
    rig.cycleCpuUs = 30'300;
    rig.cycleClosingCpuUs = 30'000;
    for (int i = 0; i < 100; ++i) {
        rig.scheduler.windowsChanged();
        EXPECT_EQ(rig.wakeDelays.back(), 0) << i;
        rig.runDue();
        rig.advance(25);
    }
    EXPECT_EQ(rig.cycles, 100);

    rig.advance(5000);
    rig.cycleMs = 1;
    rig.cycleCpuUs = 400;
    rig.cycleClosingCpuUs = 0;
    for (int change = 0; change < 40; ++change) {
        rig.scheduler.windowsChanged();
        EXPECT_EQ(rig.wakeDelays.back(), 0) << change;
        rig.runDue();
    }
    EXPECT_EQ(rig.cycles, 140);
}

}  // namespace
}  // namespace popsweep
