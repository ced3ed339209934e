#pragma once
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
};

}  // namespace ventoria
