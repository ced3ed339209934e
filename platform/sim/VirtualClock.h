#pragma once
#include <cstdint>
#include <string>

#include "platform/Clock.h"

namespace ventoria {

class EventLoop;

// A time-zone rule: standard offset from UTC and whether European summer time applies
// (from 01:00 UTC on the last Sunday of March to 01:00 UTC on the last Sunday of October,
// one hour ahead).
struct TimeZoneRule {
    int standardOffsetMinutes = 60;
    bool europeanSummerTime = true;
    // "Europe/Rome" (and the other Central European zones), "UTC", or "UTC+N" / "UTC-N"
    // for a fixed offset in hours. Throws std::invalid_argument on anything else.
    static TimeZoneRule parse(const std::string& text);
};

// Local time for a UTC instant (milliseconds since 1970) under a rule.
LocalDateTime localTimeAt(int64_t utcMs, const TimeZoneRule& rule);
// The UTC instant of a local wall time (the first one when it occurs twice, the time
// one hour later when it falls into the spring gap).
int64_t utcFromLocal(int year, int month, int day, int hour, int minute, int second,
                     const TimeZoneRule& rule);

// A settable clock whose time moves with an event loop's monotonic time: the wall time
// is start + (loop time - loop time at start) + any jumps.
class VirtualClock : public Clock {
public:
    VirtualClock(const EventLoop& loop, int64_t startUtcMs, TimeZoneRule rule);
    LocalDateTime now() const override;
    int64_t monotonicMs() const override;
    int64_t utcMs() const override;
    // Moves the wall clock (not the monotonic time) by ms, as a user or a time sync would.
    void jump(int64_t ms) { m_offset += ms; }
    void setUtc(int64_t utcMs);
    const TimeZoneRule& rule() const { return m_rule; }

private:
    const EventLoop& m_loop;
    int64_t m_startUtc;
    int64_t m_loopAtStart;
    int64_t m_offset = 0;
    TimeZoneRule m_rule;
};

}  // namespace ventoria
