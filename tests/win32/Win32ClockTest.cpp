/*
 * Checks Win32Clock's conversion of UTC milliseconds into a LocalDateTime against hand-built
 * TIME_ZONE_INFORMATION values, including both summer time switches, and checks that now(),
 * utcMs() and monotonicMs() agree with the system's own clock. utcMsOf builds the UTC instants
 * from std::chrono calendar types, so the expected instants do not depend on the code under test.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>

#include "platform/win32/Win32Clock.h"

namespace ventoria {
namespace {

int64_t utcMsOf(int y, unsigned mo, unsigned d, int h, int mi, int s) {
    using namespace std::chrono;
    const sys_days day{year{y} / month{mo} / d};
    // sys_days counts days since 1970-01-01: 2026-01-15 is day 20468, so 10:00:00 gives (20468 ×
    // 86400 + 36000) × 1000 = 1768471200000. The int64_t cast comes before the multiplication.
    return (int64_t(day.time_since_epoch().count()) * 86400 + h * 3600 + mi * 60 + s) * 1000;
}

// Central European time as Windows describes it: UTC+1, summer time UTC+2 from the last
// Sunday of March at 02:00 to the last Sunday of October at 03:00.
TIME_ZONE_INFORMATION centralEurope() {
    TIME_ZONE_INFORMATION z{};
    // Bias is the number of minutes added to local time to get UTC, so -60 means UTC+1;
    // DaylightBias -60 takes away one more hour in summer.
    z.Bias = -60;
    z.StandardBias = 0;
    z.DaylightBias = -60;
    z.StandardDate.wMonth = 10;
    z.StandardDate.wDayOfWeek = 0;
    // With wYear left at 0, wDay 5 means the last wDayOfWeek (0 is Sunday) of wMonth.
    z.StandardDate.wDay = 5;
    z.StandardDate.wHour = 3;
    z.DaylightDate.wMonth = 3;
    z.DaylightDate.wDayOfWeek = 0;
    z.DaylightDate.wDay = 5;
    z.DaylightDate.wHour = 2;
    return z;
}

// With StandardDate.wMonth left at 0 there is no summer time and only Bias applies; fixedZone(300)
// is UTC-5.
TIME_ZONE_INFORMATION fixedZone(LONG bias) {
    TIME_ZONE_INFORMATION z{};
    z.Bias = bias;
    return z;
}

TEST(Win32ClockTest, LocalTimeAndSummerTimeFollowTheZonesRules) {
    struct Case {
        int64_t utc;
        TIME_ZONE_INFORMATION zone;
        LocalDateTime local;
    };
    const TIME_ZONE_INFORMATION cet = centralEurope();
    // At 2026-03-29 01:00 UTC the local standard time reaches 02:00, so it reads 03:00 summer
    // time. On 2026-10-25, 00:59:59 UTC is 02:59:59 summer time, and one second later it is 02:00
    // standard time again. Weekdays count from Sunday as 0, e.g. 2026-01-15 is a Thursday, 4.
    const Case cases[] = {
        {utcMsOf(2026, 1, 15, 10, 0, 0), cet, {2026, 1, 15, 11, 0, 0, 4, false}},
        {utcMsOf(2026, 7, 15, 10, 0, 0), cet, {2026, 7, 15, 12, 0, 0, 3, true}},
        // The hour that summer time skips and the one it repeats (2026-03-29, 2026-10-25).
        {utcMsOf(2026, 3, 29, 0, 59, 59), cet, {2026, 3, 29, 1, 59, 59, 0, false}},
        {utcMsOf(2026, 3, 29, 1, 0, 0), cet, {2026, 3, 29, 3, 0, 0, 0, true}},
        {utcMsOf(2026, 10, 25, 0, 59, 59), cet, {2026, 10, 25, 2, 59, 59, 0, true}},
        {utcMsOf(2026, 10, 25, 1, 0, 0), cet, {2026, 10, 25, 2, 0, 0, 0, false}},
        // New Year's Eve in a fixed zone five hours behind UTC; UTC itself.
        {utcMsOf(2027, 1, 1, 3, 30, 0), fixedZone(300), {2026, 12, 31, 22, 30, 0, 4, false}},
        {utcMsOf(2026, 7, 15, 10, 0, 0), fixedZone(0), {2026, 7, 15, 10, 0, 0, 3, false}},
    };
    for (const Case& c : cases) {
        // localAt takes the zone as an argument, so these cases do not depend on the machine's
        // zone.
        const LocalDateTime d = Win32Clock::localAt(c.utc, c.zone);
        const LocalDateTime& e = c.local;
        // The UTC milliseconds tag every failed expectation to tell the cases apart.
        const std::string at = std::to_string(c.utc);
        EXPECT_EQ(d.year, e.year) << at;
        EXPECT_EQ(d.month, e.month) << at;
        EXPECT_EQ(d.day, e.day) << at;
        EXPECT_EQ(d.hour, e.hour) << at;
        EXPECT_EQ(d.minute, e.minute) << at;
        EXPECT_EQ(d.second, e.second) << at;
        EXPECT_EQ(d.weekday, e.weekday) << at;
        EXPECT_EQ(d.daylightSaving, e.daylightSaving) << at;
    }
}

TEST(Win32ClockTest, NowIsTheSystemZonesTimeOfUtcNow) {
    Win32Clock clock;
    TIME_ZONE_INFORMATION zone{};
    // which is TIME_ZONE_ID_DAYLIGHT while the system is in summer time; it is compared with
    // daylightSaving below.
    const DWORD which = GetTimeZoneInformation(&zone);
    // Read until the reading falls inside one second of UTC.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int64_t before = clock.utcMs();
        const LocalDateTime d = clock.now();
        const int64_t after = clock.utcMs();
        // If a second boundary fell between the two readings, now() could belong to either second,
        // so this attempt is dropped and another is tried, up to 100.
        if (before / 1000 != after / 1000) continue;
        const LocalDateTime e = Win32Clock::localAt(before, zone);
        EXPECT_EQ(d.year, e.year);
        EXPECT_EQ(d.month, e.month);
        EXPECT_EQ(d.day, e.day);
        EXPECT_EQ(d.hour, e.hour);
        EXPECT_EQ(d.minute, e.minute);
        EXPECT_EQ(d.second, e.second);
        EXPECT_EQ(d.weekday, e.weekday);
        EXPECT_EQ(d.daylightSaving, which == TIME_ZONE_ID_DAYLIGHT);
        // The system's own local time agrees to the second.
        SYSTEMTIME st;
        GetLocalTime(&st);
        // GetLocalTime is a later reading that may already be in the next second, so the hour is
        // compared only when the seconds agree.
        if (st.wSecond == d.second) {
            EXPECT_EQ(st.wHour, d.hour);
        }
        // The UTC instant is the system's.
        FILETIME ft;
        GetSystemTimeAsFileTime(&ft);
        // FILETIME counts 100 ns steps since 1601-01-01; subtracting the 1601–1970 offset in those
        // steps and dividing by 10000 gives Unix milliseconds, like utcMs().
        const int64_t system = (int64_t((uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime) - 116444736000000000LL) / 10000;
        // One second of tolerance covers the time between the readings.
        EXPECT_NEAR(double(system), double(after), 1000.0);
        return;
    }
    FAIL() << "no reading within one second";
}

TEST(Win32ClockTest, MonotonicTimeNeverGoesBack) {
    Win32Clock clock;
    int64_t last = clock.monotonicMs();
    // Over 1000 readings in a row each must be at least the previous one; equal readings are
    // allowed.
    for (int i = 0; i < 1000; ++i) {
        const int64_t now = clock.monotonicMs();
        ASSERT_GE(now, last);
        last = now;
    }
}

}  // namespace
}  // namespace ventoria
