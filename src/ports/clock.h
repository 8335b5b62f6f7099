// The current local date and time as the user's locale writes them, a steady
// time for measuring intervals, and the processor time a thread has used.
#pragma once

#include <cstdint>
#include <string>

namespace popsweep {

struct ClockReading {
    std::string shortDate;  // the date in the user's short date format
    std::string longTime;   // the time in the user's long time format
    bool atMidnight = false;  // exactly 00:00:00
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual ClockReading now() = 0;
    // Milliseconds from a fixed point in the past; never goes back, whatever
    // happens to the wall clock.
    virtual std::int64_t steadyMilliseconds() = 0;
    // Processor time the calling thread has used, in microseconds: what a
    // piece of work cost, apart from the time it spent waiting (on a disk, say).
    virtual std::int64_t threadCpuMicroseconds() = 0;
};

}  // namespace popsweep
