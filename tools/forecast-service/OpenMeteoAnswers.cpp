/*
 * Builds JSON text in the shape of Open-Meteo answers from the weather generator. The forecast and
 * marine answers both walk the same local hours through hourly(), which calls back once per hour,
 * so the arrays they fill line up with the list of time texts. The search answer maps a place name
 * to fixed or hash-derived coordinates. Coordinates are rounded into a place key, so places that
 * round alike share one key and therefore one set of generator rows. parseCoordinate checks the
 * query numbers before these builders are called.
 */
#include "tools/forecast-service/OpenMeteoAnswers.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "tools/forecast-service/Vocabulary.h"

namespace ventoria::forecastservice {
namespace {

using nlohmann::ordered_json;
using namespace std::chrono;

// The WMO weather code of each sky of the generator (Nuvoloso has none of its own: overcast).
constexpr std::array<int, 11> kCodice = {0, 1, 2, 3, 3, 45, 61, 63, 95, 71, 73};
// A visibility in metres for each visibility class of the pages.
constexpr std::array<double, 6> kMetri = {24140, 12000, 8000, 5000, 2500, 500};

// Two decimals, so nearby points share rows: 38.11047, 15.66129 and 38.1149, 15.6571 both give
// "38.11,15.66".
std::string placeKey(double latitude, double longitude) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f,%.2f", latitude, longitude);
    return buf;
}

// The hours of an answer: instants one hour apart from local midnight, each with its time
// text written with the one offset of the answer, and the generator's row for it.
template <typename Fill>
ordered_json hourly(const LocalTime& now, int dayCount, Fill fill) {
    // One offset serves the whole answer and is taken from now: 7200 s in daylight-saving time,
    // else 3600 s. Hours on a day that crosses a change keep the offset of now.
    const int offset = now.oraLegale ? 7200 : 3600;
    // Days since the epoch times 86400 is UTC midnight of that date; subtracting the offset gives
    // the UTC instant of local midnight.
    const int64_t midnight = int64_t(sys_days{now.date}.time_since_epoch().count()) * 86400 - offset;
    ordered_json answer;
    answer["utc_offset_seconds"] = offset;
    answer["timezone"] = "Europe/Rome";
    answer["timezone_abbreviation"] = now.oraLegale ? "CEST" : "CET";
    ordered_json times = ordered_json::array();
    for (int i = 0; i < dayCount * 24; ++i) {
        // Adding the offset back turns the instant into local wall-clock seconds. Dividing by
        // 86400 gives the local date and the remainder gives the hour; i = 25 is hour 01 of the
        // second day.
        const int64_t shown = midnight + int64_t(i) * 3600 + offset;
        const sys_days day{days{shown / 86400}};
        const int hour = int(shown % 86400 / 3600);
        const year_month_day date{day};
        char text[32];
        std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:00", int(date.year()), unsigned(date.month()),
                      unsigned(date.day()), hour);
        times.push_back(text);
        // The callback runs once per hour, in order, right after that hour's time text is added,
        // so arrays that take one value per call line up with hourly_times.
        fill(date, hour);
    }
    answer["hourly_times"] = times;
    return answer;
}

// Rounds to one decimal: 11.84 becomes 11.8.
double tenth(double v) {
    return std::round(v * 10.0) / 10.0;
}

}  // namespace

std::optional<double> parseCoordinate(const std::string& text, double limit) {
    double v = 0;
    // from_chars takes no leading whitespace and no '+', but it does parse "inf" and "nan", hence
    // the isfinite check below.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // Rejects empty text, trailing characters ("38.1x"), non-finite values and anything beyond
    // plus or minus limit. With limit 90, "-90" passes and "90.5" does not.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v) ||
        std::fabs(v) > limit)
        return std::nullopt;
    return v;
}

std::string openMeteoForecast(const WeatherGenerator& generator, double latitude, double longitude,
                              const LocalTime& now, int days) {
    const std::string key = placeKey(latitude, longitude);
    ordered_json t = ordered_json::array(), rh = t, code = t, speed = t, dir = t, vis = t;
    ordered_json h = hourly(now, days, [&](const year_month_day& date, int hour) {
        const RowWeather w = generator.row(key, date, hour);
        t.push_back(w.temperatura);
        rh.push_back(w.umidita);
        // at() throws std::out_of_range for a sky index outside the table, and so does the
        // visibility lookup below.
        code.push_back(kCodice.at(size_t(w.cielo)));
        // The generator's speeds are whole km/h; the service writes tenths, as Open-Meteo does.
        speed.push_back(tenth(std::max(0.0, w.velocita + ((hour % 5) - 2) * 0.1)));
        // Sixteen sectors of 22.5° each, plus 0, 3 or 6 degrees depending on the hour, wrapped
        // into [0, 360): sector 15 at hour 2 gives 337.5 + 6 = 343.5.
        dir.push_back(std::fmod(w.direzione * 22.5 + (hour % 3) * 3.0 + 360.0, 360.0));
        vis.push_back(kMetri.at(size_t(w.visibilita)));
    });
    ordered_json answer;
    answer["latitude"] = latitude;
    answer["longitude"] = longitude;
    // These are fixed values. ordered_json keeps keys in the order they are written, so the output
    // lists them in this order.
    answer["generationtime_ms"] = 0.1;
    answer["utc_offset_seconds"] = h["utc_offset_seconds"];
    answer["timezone"] = h["timezone"];
    answer["timezone_abbreviation"] = h["timezone_abbreviation"];
    answer["elevation"] = 10.0;
    answer["hourly_units"] = {
        {"time", "iso8601"},          {"temperature_2m", "°C"},   {"relative_humidity_2m", "%"},
        {"weather_code", "wmo code"}, {"wind_speed_10m", "km/h"}, {"wind_direction_10m", "°"},
        {"visibility", "m"}};
    answer["hourly"] = {{"time", h["hourly_times"]}, {"temperature_2m", t},     {"relative_humidity_2m", rh},
                        {"weather_code", code},      {"wind_speed_10m", speed}, {"wind_direction_10m", dir},
                        {"visibility", vis}};
    return answer.dump();
}

std::string openMeteoMarine(const WeatherGenerator& generator, double latitude, double longitude,
                            const LocalTime& now, int days) {
    const std::string key = placeKey(latitude, longitude);
    ordered_json waves = ordered_json::array();
    ordered_json h = hourly(now, days, [&](const year_month_day& date, int hour) {
        waves.push_back(generator.row(key, date, hour).onde);
    });
    ordered_json answer;
    answer["latitude"] = latitude;
    answer["longitude"] = longitude;
    answer["generationtime_ms"] = 0.1;
    answer["utc_offset_seconds"] = h["utc_offset_seconds"];
    answer["timezone"] = h["timezone"];
    answer["timezone_abbreviation"] = h["timezone_abbreviation"];
    answer["hourly_units"] = {{"time", "iso8601"}, {"wave_height", "m"}};
    answer["hourly"] = {{"time", h["hourly_times"]}, {"wave_height", waves}};
    return answer.dump();
}

std::string openMeteoSearch(std::string_view name) {
    ordered_json answer;
    answer["generationtime_ms"] = 0.1;
    // rfind(..., 0) == 0 is a prefix test; such names get an answer with no results key at all.
    if (name.empty() || name.rfind("sconosciuta", 0) == 0) return answer.dump();
    struct Town {
        std::string_view name;
        double latitude, longitude;
    };
    static constexpr Town kTowns[] = {{"reggio di calabria", 38.11047, 15.66129},
                                      {"bologna", 44.49381, 11.33875},
                                      {"roma", 41.89193, 12.51133},
                                      {"lamezia terme", 38.96255, 16.30938}};
    double latitude = 0, longitude = 0;
    bool known = false;
    // Exact, case-sensitive comparison with the lowercase names in the table.
    for (const Town& t : kTowns)
        if (t.name == name) {
            latitude = t.latitude;
            longitude = t.longitude;
            known = true;
        }
    if (!known) {
        // Any other name gets coordinates from a multiply-xor hash of its bytes, the same on every
        // call. Latitude ranges from 37.000 to 45.999 and longitude from 7.500 to 17.499.
        uint64_t h = 0xcbf29ce484222325ull;
        for (unsigned char c : name) h = (h ^ c) * 0x100000001b3ull;
        latitude = 37.0 + double(h % 9000) / 1000.0;
        longitude = 7.5 + double((h / 9000) % 10000) / 1000.0;
    }
    std::string shown(name);
    // Only the first byte is capitalised: "lamezia terme" is shown as "Lamezia terme".
    if (!shown.empty()) shown[0] = char(std::toupper(static_cast<unsigned char>(shown[0])));
    // The answer always holds exactly one result, with id 1.
    answer["results"] = ordered_json::array({{{"id", 1},
                                              {"name", shown},
                                              {"latitude", latitude},
                                              {"longitude", longitude},
                                              {"country_code", "IT"},
                                              {"timezone", "Europe/Rome"},
                                              {"country", "Italia"}}});
    return answer.dump();
}

}  // namespace ventoria::forecastservice
