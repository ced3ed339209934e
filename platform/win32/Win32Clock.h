#pragma once
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/Clock.h"

namespace ventoria {

// The computer's clock on Windows: local time in the system's time zone (summer time as the
// zone's rules say for that instant), monotonic time from the performance counter, UTC from
// the precise system time.
class Win32Clock : public Clock {
public:
    Win32Clock();
    LocalDateTime now() const override;
    int64_t monotonicMs() const override;
    int64_t utcMs() const override;

    // The local date and time of the instant utcMs in the zone described by zone.
    static LocalDateTime localAt(int64_t utcMs, const TIME_ZONE_INFORMATION& zone);

private:
    int64_t m_frequency = 0;
};

}  // namespace ventoria
#endif
