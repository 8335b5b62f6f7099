/*
 * Tests that fixed times are formatted by ReadingInLocale in C, POSIX and en_US conventions, that
 * LC_ALL, LC_TIME and LANG choose the locale with a fallback to C, that SystemClock::now gives
 * local time, and that thread processor time grows with work but not with sleeping. ScopedEnv
 * changes the environment for one scope and restores it. EnUsLocaleTest provides en_US.UTF-8,
 * either installed or compiled once per suite, and skips its tests otherwise. Expected rebuilds a
 * reading by hand from gmtime fields so that now() can be checked without strftime.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <locale.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/system_clock.h"
#include "support/temp_dir.h"

// Handed to posix_spawnp so that localedef runs with this process's environment.
extern char** environ;

namespace popsweep {
namespace {

using test::TempDir;

// Sets (or, for nullptr, removes) environment variables for one scope.
class ScopedEnv {
public:
    ScopedEnv(std::initializer_list<std::pair<const char*, const char*>> values) {
        for (const auto& [name, value] : values) {
            // The old value, or nullopt if the variable was unset, is saved before the change so
            // the destructor can put it back.
            const char* old = std::getenv(name);
            saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
            if (value)
                ::setenv(name, value, 1);
            else
                ::unsetenv(name);
        }
        ::tzset();
    }
    ~ScopedEnv() {
        // Restores in reverse order, so if a name is listed twice the value saved first, which is
        // the original, is written last and wins.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
        ::tzset();
    }
    // A copy would restore the same variables a second time when it is destroyed.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Converts to std::tm's offsets. For example, Tm(2003, 12, 3, ...) gives tm_year 103 and tm_mon
// 11. Every other field stays zero.
std::tm Tm(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

struct TimeCase {
    std::tm time;
    const char* cDate;
    const char* cTime;
    const char* usDate;
    const char* usTime;
    // True only at exactly 00:00:00. One second past midnight or one minute past midnight is
    // false.
    bool midnight;
};

// Covers an afternoon time, midnight, a year ending in 99, a leap day, noon (12:00:00 PM), the
// last second of a day and just after midnight.
const TimeCase kTimes[] = {
    {Tm(2003, 12, 3, 14, 15, 9), "12/03/03", "14:15:09", "12/03/2003", "02:15:09 PM", false},
    {Tm(2003, 12, 3, 0, 0, 0), "12/03/03", "00:00:00", "12/03/2003", "12:00:00 AM", true},
    {Tm(1999, 1, 2, 0, 0, 1), "01/02/99", "00:00:01", "01/02/1999", "12:00:01 AM", false},
    {Tm(2024, 2, 29, 12, 0, 0), "02/29/24", "12:00:00", "02/29/2024", "12:00:00 PM", false},
    {Tm(2010, 7, 4, 23, 59, 59), "07/04/10", "23:59:59", "07/04/2010", "11:59:59 PM", false},
    {Tm(2010, 7, 5, 0, 1, 0), "07/05/10", "00:01:00", "07/05/2010", "12:01:00 AM", false},
};

TEST(ReadingInLocale, CAndPosixConventionsAlsoForALocaleThatIsNotInstalled) {
    // A locale name that cannot be loaded must give the same output as C.
    for (const char* locale : {"C", "POSIX", "xx_NOWHERE.UTF-8"}) {
        for (const TimeCase& c : kTimes) {
            const ClockReading r = ReadingInLocale(c.time, locale);
            EXPECT_EQ(r.shortDate, c.cDate) << locale;
            EXPECT_EQ(r.longTime, c.cTime) << locale;
            EXPECT_EQ(r.atMidnight, c.midnight) << locale << " " << c.cTime;
        }
    }
}

// en_US.UTF-8 as installed on the machine, or else compiled for the test into a private
// folder that LOCPATH points at (the locales package brings the sources and localedef).
class EnUsLocaleTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // The first try uses the system locale paths, with no LOCPATH set.
        if (Loads()) {
            available_ = true;
            return;
        }
        // Without the en_US sources, available_ stays false and every test of the suite is
        // skipped.
        if (!std::filesystem::exists("/usr/share/i18n/locales/en_US")) return;
        folder_ = std::make_unique<TempDir>();
        const std::string target = folder_->file("en_US.UTF-8");
        // The output is named after the locale, so newlocale finds "en_US.UTF-8" once LOCPATH
        // points at the folder.
        const char* argv[] = {"localedef", "-i", "en_US", "-f", "UTF-8", target.c_str(), nullptr};
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        // File descriptors 1 and 2 are sent to /dev/null so localedef's messages stay out of the
        // test log.
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        pid_t child = 0;
        const int rc = ::posix_spawnp(&child, "localedef", &quiet, nullptr,
                                      const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&quiet);
        // A nonzero rc means localedef could not be started, for example because it is not on
        // PATH.
        if (rc != 0) return;
        int status = 0;
        ::waitpid(child, &status, 0);
        // localedef exits non-zero for mere warnings; whether the locale loads is what counts.
        ScopedEnv env{{"LOCPATH", folder_->path().c_str()}};
        // LOCPATH is set only for this probe. SetUp sets it again for each test.
        available_ = Loads();
    }
    static void TearDownTestSuite() { folder_.reset(); }

    void SetUp() override {
        if (!available_) {
            GTEST_SKIP() << "en_US.UTF-8 is not installed and could not be compiled here "
                            "(the locales package provides it)";
        }
        // folder_ exists only when the locale was compiled here, and only then is LOCPATH needed.
        // The optional builds ScopedEnv in place, and TearDown restores the variable before the
        // next test.
        if (folder_)
            locpath_.emplace(std::initializer_list<std::pair<const char*, const char*>>{
                {"LOCPATH", folder_->path().c_str()}});
    }
    void TearDown() override { locpath_.reset(); }

private:
    static bool Loads() {
        const locale_t l = ::newlocale(LC_TIME_MASK, "en_US.UTF-8", locale_t(0));
        if (l == locale_t(0)) return false;
        ::freelocale(l);
        return true;
    }

    // Set once in SetUpTestSuite and shared by every test of the suite.
    static inline bool available_ = false;
    static inline std::unique_ptr<TempDir> folder_;
    std::optional<ScopedEnv> locpath_;
};

TEST_F(EnUsLocaleTest, UnitedStatesConventions) {
    for (const TimeCase& c : kTimes) {
        const ClockReading r = ReadingInLocale(c.time, "en_US.UTF-8");
        EXPECT_EQ(r.shortDate, c.usDate);
        EXPECT_EQ(r.longTime, c.usTime);
        EXPECT_EQ(r.atMidnight, c.midnight) << c.usTime;
    }
}

TEST_F(EnUsLocaleTest, EnvironmentChoosesTheLocaleAndAMissingOneFallsBackToC) {
    struct EnvCase {
        const char* lcAll;
        const char* lcTime;
        const char* lang;
        bool unitedStates;
    };
    // Precedence runs LC_ALL, then LC_TIME, then LANG. A variable naming a locale that does not
    // exist gives C and does not fall through to the next variable.
    const EnvCase cases[] = {
        {nullptr, "en_US.UTF-8", "C", true},
        {nullptr, nullptr, "en_US.UTF-8", true},
        {"C", "en_US.UTF-8", "en_US.UTF-8", false},  // LC_ALL overrides the others
        {"xx_NOWHERE.UTF-8", "en_US.UTF-8", nullptr, false},
        {nullptr, "xx_NOWHERE.UTF-8", "en_US.UTF-8", false},
    };
    const TimeCase& t = kTimes[0];
    for (const EnvCase& c : cases) {
        ScopedEnv env{{"LC_ALL", c.lcAll}, {"LC_TIME", c.lcTime}, {"LANG", c.lang}};
        // An empty locale name makes ReadingInLocale take the locale from the environment.
        const ClockReading r = ReadingInLocale(t.time, "");
        const std::string where = std::string("LC_ALL=") + (c.lcAll ? c.lcAll : "") +
                                  " LC_TIME=" + (c.lcTime ? c.lcTime : "") +
                                  " LANG=" + (c.lang ? c.lang : "");
        EXPECT_EQ(r.shortDate, c.unitedStates ? t.usDate : t.cDate) << where;
        EXPECT_EQ(r.longTime, c.unitedStates ? t.usTime : t.cTime) << where;
    }
}

// The reading that `seconds` should give five hours east of UTC, built from its fields
// without strftime, in C or United States conventions.
ClockReading Expected(std::time_t seconds, bool unitedStates) {
    // Adds five hours to match TZ "XYZ-5" and then reads fields in UTC, so TZ is never consulted.
    // For example, 22:30 UTC becomes 03:30 on the next day.
    const std::time_t shifted = seconds + 5 * 3600;
    std::tm f{};
    ::gmtime_r(&shifted, &f);
    char date[32];
    char time[32];
    if (unitedStates) {
        std::snprintf(date, sizeof date, "%02d/%02d/%04d", f.tm_mon + 1, f.tm_mday,
                      f.tm_year + 1900);
        // Maps 0 to 12, 13 to 1, and 12 to 12.
        const int hour12 = f.tm_hour % 12 == 0 ? 12 : f.tm_hour % 12;
        std::snprintf(time, sizeof time, "%02d:%02d:%02d %s", hour12, f.tm_min, f.tm_sec,
                      f.tm_hour < 12 ? "AM" : "PM");
    } else {
        std::snprintf(date, sizeof date, "%02d/%02d/%02d", f.tm_mon + 1, f.tm_mday,
                      f.tm_year % 100);
        std::snprintf(time, sizeof time, "%02d:%02d:%02d", f.tm_hour, f.tm_min, f.tm_sec);
    }
    return {date, time, f.tm_hour == 0 && f.tm_min == 0 && f.tm_sec == 0};
}

void ExpectNowIsLocalTime(bool unitedStates) {
    SystemClock clock;
    const std::time_t before = std::time(nullptr);
    const ClockReading r = clock.now();
    const std::time_t after = std::time(nullptr);

    bool matched = false;
    // now() may fall on any second between before and after, so each of them is tried.
    for (std::time_t t = before; t <= after && !matched; ++t) {
        const ClockReading e = Expected(t, unitedStates);
        matched =
            r.shortDate == e.shortDate && r.longTime == e.longTime && r.atMidnight == e.atMidnight;
    }
    EXPECT_TRUE(matched) << "now() gave " << r.shortDate << " " << r.longTime << ", expected about "
                         << Expected(before, unitedStates).shortDate << " "
                         << Expected(before, unitedStates).longTime;
}

// A POSIX zone string needs no time zone data: "XYZ-5" is five hours east of UTC, so a
// reading in UTC instead of local time is five hours off.
TEST(SystemClock, NowIsTheLocalTimeInTheEnvironmentsLocale) {
    ScopedEnv env{{"TZ", "XYZ-5"}, {"LC_ALL", "C"}};
    ExpectNowIsLocalTime(false);
}

TEST_F(EnUsLocaleTest, NowUsesTheEnvironmentsLocale) {
    ScopedEnv env{{"TZ", "XYZ-5"}, {"LC_ALL", "en_US.UTF-8"}};
    ExpectNowIsLocalTime(true);
}

// Processor time counts work, not waiting: a sleep adds next to nothing, a
// busy loop of about as long adds about as much.
TEST(SystemClock, ThreadCpuTimeGrowsWithWorkNotWithWaiting) {
    // The kernel's own count of this thread's processor time, to compare with.
    const auto kernelUs = [] {
        rusage usage{};
        ::getrusage(RUSAGE_THREAD, &usage);
        // Adds user and system time, in microseconds, for this thread only.
        return std::int64_t{usage.ru_utime.tv_sec + usage.ru_stime.tv_sec} * 1'000'000 +
               usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
    };
    SystemClock clock;
    const std::int64_t start = clock.threadCpuMicroseconds();
    ::usleep(50'000);
    const std::int64_t slept = clock.threadCpuMicroseconds() - start;
    // A 50 ms sleep may add less than 10 ms of processor time.
    EXPECT_LT(slept, 10'000);

    // Work until the kernel has counted 30 ms, however busy the machine is.
    const std::int64_t kernelStart = kernelUs();
    const std::int64_t workStart = clock.threadCpuMicroseconds();
    const std::int64_t steadyStart = clock.steadyMilliseconds();
    // volatile keeps the busy loop from being optimized away.
    volatile std::uint64_t sink = 0;
    // The ten-second wall-clock limit stops a starved thread from hanging the test.
    while (kernelUs() - kernelStart < 30'000 && clock.steadyMilliseconds() - steadyStart < 10'000)
        sink = sink + 1;
    const std::int64_t worked = clock.threadCpuMicroseconds() - workStart;
    const std::int64_t counted = kernelUs() - kernelStart;
    // Counting less than 30 ms means the loop ended on the wall-clock limit.
    ASSERT_GE(counted, 30'000) << "the thread got no processor for ten seconds";
    // The clock's count must be within 5 ms of the kernel's count over the same span.
    EXPECT_NEAR(static_cast<double>(worked), static_cast<double>(counted), 5'000.0);
}

}  // namespace
}  // namespace popsweep
