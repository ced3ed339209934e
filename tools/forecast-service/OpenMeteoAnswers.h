#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/forecast-service/ServiceClock.h"
#include "tools/forecast-service/WeatherGenerator.h"

namespace ventoria::forecastservice {

// Answers in the shape of the Open-Meteo API, from the same generator as the pages, so that
// the tests and the demo run without the internet. Like the real service they write one
// utc_offset_seconds for the whole answer (that of `now`) and local ISO time texts.

// /v1/forecast: hourly temperature_2m, relative_humidity_2m, weather_code, wind_speed_10m,
// wind_direction_10m and visibility from 00:00 of today for `days` days.
std::string openMeteoForecast(const WeatherGenerator& generator, double latitude, double longitude,
                              const LocalTime& now, int days);
// /v1/marine: hourly wave_height for the same hours.
std::string openMeteoMarine(const WeatherGenerator& generator, double latitude, double longitude,
                            const LocalTime& now, int days);
// /v1/search: one result in Italy for a place name, with its region ("admin1") where the
// service knows it: a few towns and every provincial capital (tools/cartina/capoluoghi.csv,
// compared without regard to case) have their true coordinates, any other name gets
// coordinates of its own in Italy; no result for an empty name or one starting with
// "sconosciuta".
std::string openMeteoSearch(std::string_view name);

// A query number such as "38.11" within -limit..limit; nothing otherwise.
std::optional<double> parseCoordinate(const std::string& text, double limit);
// A comma-separated list of one to kMaxPlaces such numbers; nothing when any is not one.
std::optional<std::vector<double>> parseCoordinates(const std::string& text, double limit);
inline constexpr size_t kMaxPlaces = 100;

}  // namespace ventoria::forecastservice
