#pragma once
#include <chrono>
#include <optional>
#include <string_view>

namespace ventoria::forecastservice {

// A local civil time as the service sees it.
struct LocalTime {
    std::chrono::year_month_day date;
    int hour = 0;
    int minute = 0;
    bool oraLegale = false;  // daylight-saving time in force
};

// Parses "YYYY-MM-DD hh:mm"; whether daylight-saving time is in force then is taken from the
// process's time zone. Nothing when the text is not a valid date and time.
std::optional<LocalTime> parseLocalTime(std::string_view text);

// The service's notion of now: the system clock in the process's time zone, or a fixed time;
// the daylight-saving state can be forced either way.
class ServiceClock {
public:
    ServiceClock(std::optional<LocalTime> fixedNow, std::optional<bool> forcedOraLegale)
        : m_fixedNow(fixedNow), m_forcedOraLegale(forcedOraLegale) {}
    LocalTime now() const;

private:
    std::optional<LocalTime> m_fixedNow;
    std::optional<bool> m_forcedOraLegale;
};

}  // namespace ventoria::forecastservice
