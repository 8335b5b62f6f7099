#include "platform/desktop/system_clock.h"

#include <locale.h>
#include <time.h>

#include <chrono>
#include <vector>

namespace popsweep {
namespace {

// One LC_TIME locale object, freed on every path.
class TimeLocale {
public:
    explicit TimeLocale(const std::string& name)
        : locale_(::newlocale(LC_TIME_MASK, name.c_str(), locale_t(0))) {
        // An environment that names a locale the machine lacks is common (a user's
        // setting carried over from another system); the log still needs a time stamp.
        if (locale_ == locale_t(0)) locale_ = ::newlocale(LC_TIME_MASK, "C", locale_t(0));
    }
    ~TimeLocale() {
        if (locale_ != locale_t(0)) ::freelocale(locale_);
    }
    TimeLocale(const TimeLocale&) = delete;
    TimeLocale& operator=(const TimeLocale&) = delete;

    std::string format(const char* pattern, const std::tm& time) const {
        if (locale_ == locale_t(0)) return {};
        // strftime_l reports a buffer too small only as 0, which is also the length of an
        // empty result; the growth stops at a size no date or time format comes near.
        for (std::size_t size = 64; size <= 4096; size *= 4) {
            std::vector<char> buffer(size);
            const std::size_t n =
                ::strftime_l(buffer.data(), buffer.size(), pattern, &time, locale_);
            if (n > 0) return std::string(buffer.data(), n);
        }
        return {};
    }

private:
    locale_t locale_;
};

}  // namespace

ClockReading ReadingInLocale(const std::tm& time, const std::string& localeName) {
    const TimeLocale locale(localeName);
    ClockReading reading;
    reading.shortDate = locale.format("%x", time);
    reading.longTime = locale.format("%X", time);
    reading.atMidnight = time.tm_hour == 0 && time.tm_min == 0 && time.tm_sec == 0;
    return reading;
}

ClockReading SystemClock::now() {
    // localtime_r need not look at TZ again; tzset makes a changed zone count.
    ::tzset();
    const std::time_t seconds = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    // The locale is looked up at each call; that costs little next to the log write that
    // the reading is for.
    return ReadingInLocale(local, "");
}

std::int64_t SystemClock::steadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::int64_t SystemClock::threadCpuMicroseconds() {
    timespec used{};
    if (::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used) != 0) return 0;
    return static_cast<std::int64_t>(used.tv_sec) * 1'000'000 + used.tv_nsec / 1000;
}

}  // namespace popsweep
