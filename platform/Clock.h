#pragma once
#include <chrono>
#include <cstdint>

namespace ventoria {

// A local date and time as the computer's clock shows it.
struct LocalDateTime {
    int year = 2000;
    int month = 1;   // 1..12
    int day = 1;     // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int weekday = 6;  // 0 = Sunday .. 6 = Saturday
    bool daylightSaving = false;  // summer time in force for the local zone
};

// Wall clock and monotonic time.
class Clock {
public:
    virtual ~Clock() = default;
    // Local date and time now.
    virtual LocalDateTime now() const = 0;
    // Milliseconds on a clock that never jumps (not at midnight, not for DST).
    virtual int64_t monotonicMs() const = 0;
    // Milliseconds since 1970-01-01 00:00 UTC now. The default reads now() as Central European
    // time (UTC+1, UTC+2 while daylightSaving); clocks that know the instant say it.
    virtual int64_t utcMs() const {
        using namespace std::chrono;
        const LocalDateTime t = now();
        const sys_days d{year_month_day{year{t.year}, month{unsigned(t.month)}, day{unsigned(t.day)}}};
        const int64_t local = int64_t(d.time_since_epoch().count()) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
        return (local - (t.daylightSaving ? 7200 : 3600)) * 1000;
    }
};

}  // namespace ventoria
