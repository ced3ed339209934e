#ifdef _WIN32
#include "platform/win32/Win32Clock.h"

namespace ventoria {

namespace {

// 100 ns intervals between 1601-01-01 and 1970-01-01.
constexpr int64_t kUnixEpochIn100ns = 116444736000000000LL;

FILETIME fileTimeOf(int64_t utcMs) {
    const uint64_t t = uint64_t(utcMs * 10000 + kUnixEpochIn100ns);
    FILETIME ft;
    ft.dwLowDateTime = DWORD(t & 0xffffffffu);
    ft.dwHighDateTime = DWORD(t >> 32);
    return ft;
}

int64_t minutesOf(const SYSTEMTIME& s) {
    FILETIME ft;
    SystemTimeToFileTime(&s, &ft);
    const uint64_t t = (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    return int64_t(t / 600000000ULL);
}

}  // namespace

Win32Clock::Win32Clock() {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    m_frequency = f.QuadPart;
}

LocalDateTime Win32Clock::localAt(int64_t utcMs, const TIME_ZONE_INFORMATION& zone) {
    const FILETIME ft = fileTimeOf(utcMs);
    SYSTEMTIME utc, local;
    FileTimeToSystemTime(&ft, &utc);
    // Without rules for the zone (or when they cannot be applied) the local time is UTC less the bias.
    if (!SystemTimeToTzSpecificLocalTime(&zone, &utc, &local)) {
        const FILETIME shifted = fileTimeOf(utcMs - int64_t(zone.Bias) * 60000);
        FileTimeToSystemTime(&shifted, &local);
    }
    LocalDateTime d;
    d.year = local.wYear;
    d.month = local.wMonth;
    d.day = local.wDay;
    d.hour = local.wHour;
    d.minute = local.wMinute;
    d.second = local.wSecond > 59 ? 59 : local.wSecond;
    d.weekday = local.wDayOfWeek;
    // Summer time is in force when the zone has it and the offset of this instant is its offset.
    const bool hasDaylight = zone.DaylightDate.wMonth != 0 && zone.DaylightBias != zone.StandardBias;
    const int64_t offset = minutesOf(local) - minutesOf(utc);
    d.daylightSaving = hasDaylight && offset == -int64_t(zone.Bias + zone.DaylightBias);
    return d;
}

LocalDateTime Win32Clock::now() const {
    TIME_ZONE_INFORMATION zone{};
    // Read each time: follows a change of the system time zone while the program runs.
    if (GetTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID) zone = TIME_ZONE_INFORMATION{};
    return localAt(utcMs(), zone);
}

int64_t Win32Clock::utcMs() const {
    FILETIME ft;
    GetSystemTimePreciseAsFileTime(&ft);
    const int64_t t = int64_t((uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
    return (t - kUnixEpochIn100ns) / 10000;
}

int64_t Win32Clock::monotonicMs() const {
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    // Whole seconds and the rest apart, so that the product never overflows.
    return c.QuadPart / m_frequency * 1000 + c.QuadPart % m_frequency * 1000 / m_frequency;
}

}  // namespace ventoria
#endif
