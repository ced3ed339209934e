#pragma once
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "tools/forecast-service/ServiceClock.h"
#include "tools/forecast-service/WeatherGenerator.h"

namespace ventoria::forecastservice {

// One three-hour row of a page: a local date and hour.
struct PageRow {
    std::chrono::year_month_day date;
    int hour = 0;
};

inline constexpr int kRowsPerPage = 16;  // two days, one row every three hours

// The rows of a page at a local time: every three hours at 01, 04, ..., 22 in standard time and
// one hour later (02, 05, ..., 23) under daylight-saving time, from the first row at or after
// the start of the current hour, for two days.
std::vector<PageRow> pageRows(const LocalTime& now);

enum class PageKind { Previsioni, Mare };

// The HTML page of a city. A truncated page stops in the middle of its first row.
std::string buildPage(PageKind kind, const WeatherGenerator& generator, std::string_view citta,
                      const LocalTime& now, bool truncated);

// Icon sources the pages use, relative to the service's "/box/" folder.
std::string iconaCielo(int cielo);
std::string iconaMare(int mare);
std::string iconaVento(int direzione);

}  // namespace ventoria::forecastservice
