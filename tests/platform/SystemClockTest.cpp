/*
 * Checks that the POSIX-backed clock's local time follows the TZ environment variable, and that
 * its monotonic reading never decreases. ScopedTimeZone changes TZ for one scope and calls tzset
 * so libc sees it. readWithinOneSecond makes clock.now() comparable with localtime_r by retrying
 * until the call falls within a single second.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "platform/posix/SystemClock.h"

namespace ventoria {
namespace {

// Sets TZ for one test and restores it afterwards.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* tz) {
        // Stores whether TZ was set at all, so the destructor can unset it instead of setting it
        // to an empty value.
        if (const char* old = std::getenv("TZ")) m_old = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (m_old)
            setenv("TZ", m_old->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> m_old;
};

// Reads the clock between two readings of time() in the same second.
std::pair<LocalDateTime, std::tm> readWithinOneSecond(const SystemClock& clock) {
    for (;;) {
        std::time_t before = std::time(nullptr);
        LocalDateTime d = clock.now();
        std::time_t after = std::time(nullptr);
        // Equal time() readings on both sides mean now() fell in that second. Otherwise, retry,
        // since the minute or even the day could have rolled over between readings.
        if (before == after) {
            std::tm tm{};
            localtime_r(&before, &tm);
            return {d, tm};
        }
    }
}

TEST(SystemClockTest, LocalTimeFollowsTheSystemTimeZone) {
    // POSIX TZ strings: plain UTC, a zone with summer-time rules, and a fixed zone; "+5" in POSIX
    // means five hours west of UTC.
    const char* zones[] = {"UTC0", "CET-1CEST,M3.5.0,M10.5.0/3", "XYZ+5"};
    for (const char* zone : zones) {
        ScopedTimeZone tz(zone);
        SystemClock clock;
        auto [d, tm] = readWithinOneSecond(clock);
        EXPECT_EQ(d.year, tm.tm_year + 1900) << zone;
        EXPECT_EQ(d.month, tm.tm_mon + 1) << zone;
        EXPECT_EQ(d.day, tm.tm_mday) << zone;
        EXPECT_EQ(d.hour, tm.tm_hour) << zone;
        EXPECT_EQ(d.minute, tm.tm_min) << zone;
        EXPECT_EQ(d.weekday, tm.tm_wday) << zone;
        EXPECT_EQ(d.daylightSaving, tm.tm_isdst > 0) << zone;
    }
}

TEST(SystemClockTest, UtcHasNoSummerTimeAndAFixedZoneIsOffset) {
    ScopedTimeZone utc("UTC0");
    SystemClock clock;
    EXPECT_FALSE(clock.now().daylightSaving);
    LocalDateTime inUtc = readWithinOneSecond(clock).first;
    // Guards are destroyed in reverse order: `west` restores UTC0, and then `utc` restores the
    // original TZ.
    ScopedTimeZone west("XYZ+5");
    LocalDateTime inWest = readWithinOneSecond(clock).first;
    EXPECT_FALSE(inWest.daylightSaving);
    // Five hours behind UTC; a minute may pass between the two readings.
    int diff = ((inUtc.hour * 60 + inUtc.minute) - (inWest.hour * 60 + inWest.minute) + 1440) % 1440;
    EXPECT_NEAR(diff, 300, 1);
}

TEST(SystemClockTest, MonotonicTimeNeverGoesBack) {
    SystemClock clock;
    int64_t last = clock.monotonicMs();
    for (int i = 0; i < 1000; ++i) {
        int64_t now = clock.monotonicMs();
        ASSERT_GE(now, last);
        last = now;
    }
}

}  // namespace
}  // namespace ventoria
