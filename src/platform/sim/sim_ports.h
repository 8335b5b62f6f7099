// Recording stand-ins for the event pump, the sound and the clock, for the
// tests and for running the engine without a desktop.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ports/clock.h"
#include "ports/event_pump.h"
#include "ports/platform_traits.h"
#include "ports/sound.h"

namespace popsweep::sim {

// Counts the yields and runs a hook at each, where a test can change the
// lists in the middle of a cycle as a user command would.
class SimEventPump : public EventPump {
public:
    void yield() override {
        ++yields;
        if (onYield) onYield();
    }
    int yields = 0;
    std::function<void()> onYield;
};

class SimSound : public Sound {
public:
    void playFile(const std::string& path) override { events.push_back("play " + path); }
    void beep() override { events.push_back("beep"); }
    std::vector<std::string> events;
};

class SimClock : public Clock {
public:
    ClockReading now() override { return reading; }
    std::int64_t steadyMilliseconds() override {
        const std::int64_t now = steady;
        steady += advancePerRead;
        return now;
    }
    std::int64_t threadCpuMicroseconds() override { return cpu; }
    ClockReading reading{"12/3/2003", "2:15:09 PM", false};
    // Moves only when a test moves it, or by this much at every reading.
    std::int64_t steady = 1'000'000;
    std::int64_t advancePerRead = 0;
    std::int64_t cpu = 0;
};

// A platform that says which family it is of, as a test chooses, and counts
// the drop shadows it was asked for.
class SimPlatformTraits : public PlatformTraits {
public:
    bool isNtFamily() const override { return ntFamily; }
    void applyDropShadow() override { ++dropShadows; }
    bool ntFamily = false;
    int dropShadows = 0;
};

}  // namespace popsweep::sim
