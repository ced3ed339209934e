#include "platform/posix/SystemClock.h"

#include <chrono>
#include <ctime>

namespace ventoria {

LocalDateTime SystemClock::now() const {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    tzset();  // follows a change of the system time zone while the program runs
    localtime_r(&t, &tm);
    LocalDateTime d;
    d.year = tm.tm_year + 1900;
    d.month = tm.tm_mon + 1;
    d.day = tm.tm_mday;
    d.hour = tm.tm_hour;
    d.minute = tm.tm_min;
    // A leap second shows as 59, as the clock lines expect no 60.
    d.second = tm.tm_sec > 59 ? 59 : tm.tm_sec;
    d.weekday = tm.tm_wday;
    d.daylightSaving = tm.tm_isdst > 0;
    return d;
}

int64_t SystemClock::utcMs() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

int64_t SystemClock::monotonicMs() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace ventoria
