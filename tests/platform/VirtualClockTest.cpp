/*
 * Checks that a VirtualClock on a VirtualEventLoop turns the loop's elapsed time into Rome local
 * time across the European summer-time switches, and that jump() moves only the wall clock while
 * monotonicMs() keeps following the loop.
 */
#include <gtest/gtest.h>

#include "platform/sim/VirtualClock.h"
#include "platform/sim/VirtualEventLoop.h"

using namespace ventoria;

TEST(VirtualClock, FollowsTheLoopAndKnowsItalianSummerTime) {
    TimeZoneRule rome = TimeZoneRule::parse("Europe/Rome");
    struct Case {
        int y, mo, d, h, mi;
        bool summer;
        // Counts from Sunday as 0: 12 December 2026 is a Saturday (6), 1 July a Wednesday (3), and
        // both switch days are Sundays (0).
        int weekday;
    } cases[] = {
        {2026, 12, 12, 21, 20, false, 6}, {2026, 7, 1, 12, 0, true, 3},  {2026, 3, 29, 1, 59, false, 0},
        {2026, 3, 29, 3, 0, true, 0},     {2026, 10, 25, 1, 30, true, 0}, {2026, 10, 25, 3, 0, false, 0},
    };
    for (const Case& c : cases) {
        VirtualEventLoop loop;
        // The clock starts at the UTC instant of the case's local time, so now() must give back
        // the same fields; 1:30 on 25 October is still summer time and 3:00 is not.
        VirtualClock clock(loop, utcFromLocal(c.y, c.mo, c.d, c.h, c.mi, 0, rome), rome);
        LocalDateTime t = clock.now();
        EXPECT_EQ(t.year, c.y);
        EXPECT_EQ(t.month, c.mo);
        EXPECT_EQ(t.day, c.d);
        EXPECT_EQ(t.hour, c.h);
        EXPECT_EQ(t.minute, c.mi);
        EXPECT_EQ(t.daylightSaving, c.summer) << c.mo << "/" << c.d << " " << c.h;
        EXPECT_EQ(t.weekday, c.weekday);
    }
}

TEST(VirtualClock, SpringForwardSkipsAnHourAndJumpsMoveOnlyTheWallClock) {
    TimeZoneRule rome = TimeZoneRule::parse("Europe/Rome");
    VirtualEventLoop loop;
    VirtualClock clock(loop, utcFromLocal(2026, 3, 29, 1, 59, 0, rome), rome);
    // One minute after 01:59 on 29 March reads 03:00, because that night has no 02:xx.
    loop.runFor(60000);
    EXPECT_EQ(clock.now().hour, 3);
    EXPECT_EQ(clock.now().minute, 0);
    // One hour back in UTC turns 03:00 summer time into 01:00 standard time, while the monotonic
    // count stays at the 60000 ms the loop ran.
    clock.jump(-3600000);
    EXPECT_EQ(clock.now().hour, 1);
    EXPECT_EQ(clock.monotonicMs(), 60000);

    VirtualEventLoop loop2;
    VirtualClock midnight(loop2, utcFromLocal(2026, 12, 31, 23, 59, 30, rome), rome);
    // 23:59:30 plus 45 s crosses into 2027: 00:00:15 on 1 January.
    loop2.runFor(45000);
    EXPECT_EQ(midnight.now().year, 2027);
    EXPECT_EQ(midnight.now().month, 1);
    EXPECT_EQ(midnight.now().day, 1);
    EXPECT_EQ(midnight.now().second, 15);
}

TEST(VirtualClock, RejectsUnknownZones) {
    EXPECT_THROW(TimeZoneRule::parse("Mars/Olympus"), std::invalid_argument);
    EXPECT_EQ(TimeZoneRule::parse("UTC+2").standardOffsetMinutes, 120);
    EXPECT_FALSE(TimeZoneRule::parse("UTC").europeanSummerTime);
}
