// The local date and time written the way the user's locale writes them, for the
// closure log's time stamps.
#pragma once

#include <ctime>
#include <string>

#include "ports/clock.h"

namespace popsweep {

// Reads the local time at each call and writes it with the LC_TIME conventions the
// environment names (LC_ALL, LC_TIME, LANG), or the "C" ones when that locale is not
// installed.
class SystemClock : public Clock {
public:
    ClockReading now() override;
    std::int64_t steadyMilliseconds() override;
    std::int64_t threadCpuMicroseconds() override;
};

// `time` written with the LC_TIME conventions of the locale `localeName` ("" for the one
// the environment names): the short date ("%x"), the long time ("%X") and whether it is
// exactly midnight. A locale that is not installed falls back to "C".
ClockReading ReadingInLocale(const std::tm& time, const std::string& localeName);

}  // namespace popsweep
