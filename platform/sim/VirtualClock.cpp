/*
 * Converts between UTC milliseconds and local civil time under a TimeZoneRule, and builds
 * VirtualClock on that. All date arithmetic goes through a day count since 1970-01-01.
 * summerTimeAt decides the extra hour from the UTC instant, localTimeAt splits the shifted instant
 * into fields, and utcFromLocal inverts it by trying both offsets. VirtualClock's wall time
 * follows the loop's monotonic time plus an offset that only jump and setUtc change.
 */
#include "platform/sim/VirtualClock.h"

#include <stdexcept>

#include "platform/EventLoop.h"

namespace ventoria {

namespace {

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Counting March as the first month puts the leap day at the end of the counted year; 146097
    // is the number of days in 400 Gregorian years.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

void civilFromDays(int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t yy = int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = int(yy + (m <= 2));
}

// Rounds toward minus infinity: floorDiv(-1, 86400000) is 0 - 1 = -1, so an instant just before
// 1970 falls on the previous day and the time of day stays in 0..86399999.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// 0 = Sunday.
int weekdayOfDays(int64_t days) { return int(((days % 7) + 11) % 7); }

// Only called for March and October, both 31 days long; the last day minus its weekday number
// steps back to the Sunday on or before it.
int64_t lastSundayDays(int year, int month) {
    int64_t last = daysFromCivil(year, unsigned(month), month == 3 || month == 10 ? 31u : 30u);
    return last - weekdayOfDays(last);
}

bool summerTimeAt(int64_t utcMs, const TimeZoneRule& rule) {
    if (!rule.europeanSummerTime) return false;
    int y, m, d;
    civilFromDays(floorDiv(utcMs, 86400000), y, m, d);
    int64_t start = (lastSundayDays(y, 3) * 86400 + 3600) * 1000;
    int64_t end = (lastSundayDays(y, 10) * 86400 + 3600) * 1000;
    return utcMs >= start && utcMs < end;
}

}  // namespace

TimeZoneRule TimeZoneRule::parse(const std::string& text) {
    static const char* kCentral[] = {"Europe/Rome", "Europe/Berlin", "Europe/Paris", "Europe/Vienna",
                                     "Europe/Madrid", "Europe/Zurich", "CET"};
    for (const char* z : kCentral)
        if (text == z) return {60, true};
    if (text == "UTC" || text == "GMT") return {0, false};
    // "UTC+2" gives 120 minutes. Trailing text such as "UTC+2x" fails the used-length check and
    // throws below. A tail not starting with a number makes std::stoi throw its own
    // std::invalid_argument.
    if (text.rfind("UTC", 0) == 0 && text.size() > 4 && (text[3] == '+' || text[3] == '-')) {
        size_t used = 0;
        int hours = std::stoi(text.substr(4), &used);
        if (used == text.size() - 4 && hours >= 0 && hours <= 14)
            return {(text[3] == '-' ? -1 : 1) * hours * 60, false};
    }
    throw std::invalid_argument("unknown time zone rule: " + text);
}

LocalDateTime localTimeAt(int64_t utcMs, const TimeZoneRule& rule) {
    bool dst = summerTimeAt(utcMs, rule);
    int64_t local = utcMs + int64_t(rule.standardOffsetMinutes + (dst ? 60 : 0)) * 60000;
    int64_t days = floorDiv(local, 86400000);
    int64_t msOfDay = local - days * 86400000;
    LocalDateTime t;
    civilFromDays(days, t.year, t.month, t.day);
    t.hour = int(msOfDay / 3600000);
    t.minute = int(msOfDay / 60000 % 60);
    t.second = int(msOfDay / 1000 % 60);
    t.weekday = weekdayOfDays(days);
    t.daylightSaving = dst;
    return t;
}

int64_t utcFromLocal(int year, int month, int day, int hour, int minute, int second,
                     const TimeZoneRule& rule) {
    int64_t local = (daysFromCivil(year, unsigned(month), unsigned(day)) * 86400 + hour * 3600 + minute * 60 +
                     second) * 1000;
    int64_t asStandard = local - int64_t(rule.standardOffsetMinutes) * 60000;
    // Example in Rome, where the spring change is at 01:00 UTC: 02:30 local gives asStandard 01:30
    // UTC and asSummer 00:30 UTC, which is before the change, so 01:30 UTC (03:30 summer time) is
    // returned. In October, 02:30 gives asSummer 00:30 UTC, still summer time, which is the first
    // of the two.
    int64_t asSummer = asStandard - 3600000;
    // Prefer the summer reading when it is consistent (the first of two equal wall times).
    if (rule.europeanSummerTime && summerTimeAt(asSummer, rule)) return asSummer;
    return asStandard;
}

VirtualClock::VirtualClock(const EventLoop& loop, int64_t startUtcMs, TimeZoneRule rule)
    : m_loop(loop), m_startUtc(startUtcMs), m_loopAtStart(loop.nowMs()), m_rule(rule) {}

int64_t VirtualClock::utcMs() const { return m_startUtc + (m_loop.nowMs() - m_loopAtStart) + m_offset; }
LocalDateTime VirtualClock::now() const { return localTimeAt(utcMs(), m_rule); }
int64_t VirtualClock::monotonicMs() const { return m_loop.nowMs(); }
// Folding the difference into the offset makes utcMs() return exactly utcMs at once, then count on
// with loop time.
void VirtualClock::setUtc(int64_t utcMs) { m_offset += utcMs - this->utcMs(); }

}  // namespace ventoria
