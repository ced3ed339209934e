/*
 * Turns text or the system clock into a LocalTime, and lets the C library's time-zone rules decide
 * whether daylight-saving time is in force.
 */
#include "tools/forecast-service/ServiceClock.h"

#include <ctime>
#include <string>

namespace ventoria::forecastservice {
namespace {

// Reads count decimal digits starting at pos. The caller must make sure the text is long enough,
// as parseLocalTime does by requiring 16 characters.
bool digitsAt(std::string_view text, size_t pos, size_t count, int& value) {
    value = 0;
    for (size_t i = pos; i < pos + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// tm counts years from 1900 and months from 0. A negative tm_isdst (unknown) counts as no
// daylight-saving time.
LocalTime fromTm(const std::tm& tm) {
    using namespace std::chrono;
    LocalTime t;
    t.date = year{tm.tm_year + 1900} / month{static_cast<unsigned>(tm.tm_mon + 1)} /
             day{static_cast<unsigned>(tm.tm_mday)};
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.oraLegale = tm.tm_isdst > 0;
    return t;
}

}  // namespace

std::optional<LocalTime> parseLocalTime(std::string_view text) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    // The layout is fixed, with separators at positions 4, 7, 10 and 13; any other length or
    // separator fails.
    if (text.size() != 16 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':') {
        return std::nullopt;
    }
    if (!digitsAt(text, 0, 4, y) || !digitsAt(text, 5, 2, mo) || !digitsAt(text, 8, 2, d) ||
        !digitsAt(text, 11, 2, h) || !digitsAt(text, 14, 2, mi)) {
        return std::nullopt;
    }
    using namespace std::chrono;
    const year_month_day date = year{y} / month{static_cast<unsigned>(mo)} / day{static_cast<unsigned>(d)};
    // date.ok() rejects impossible days such as February 30; hour 24 and minute 60 are refused
    // too.
    if (!date.ok() || h > 23 || mi > 59) return std::nullopt;

    // mktime settles whether daylight-saving time is in force at that local time.
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_isdst = -1;
    std::time_t stamp = std::mktime(&tm);
    // When mktime fails and returns -1, the time is taken as standard time.
    LocalTime t{date, h, mi, stamp != static_cast<std::time_t>(-1) && tm.tm_isdst > 0};
    return t;
}

LocalTime ServiceClock::now() const {
    LocalTime t;
    if (m_fixedNow) {
        t = *m_fixedNow;
    } else {
        std::time_t stamp = std::time(nullptr);
        std::tm tm{};
        localtime_r(&stamp, &tm);
        t = fromTm(tm);
    }
    // The forced state overrides both a fixed time and a clock time; a fixed time never advances.
    if (m_forcedOraLegale) t.oraLegale = *m_forcedOraLegale;
    return t;
}

}  // namespace ventoria::forecastservice
