#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <string_view>

namespace ventoria::forecastservice {

// Visibility classes of the page: a distance and a judgement.
struct Visibilita {
    std::string_view distanza;
    std::string_view giudizio;
};
inline constexpr std::array<Visibilita, 6> kVisibilita = {{
    {">10Km", "eccellente"},
    {"10Km", "ottima"},
    {"7Km", "buona"},
    {"4Km", "discreta"},
    {"2Km", "scarsa"},
    {"500m", "pessima"},
}};

// The weather of one three-hour row. Indexes refer to the lists of Vocabulary.h and kVisibilita.
struct RowWeather {
    int cielo = 0;
    double temperatura = 0;  // degrees Celsius, rounded to one decimal
    int direzione = 0;
    int velocita = 1;  // km/h, 1 to kVelocitaVentoMax
    int raffica = 1;   // gusts, km/h
    int intensita = 0;
    int umidita = 50;  // percent, 20 to 100
    int visibilita = 0;
    int mare = 0;
    double onde = 0;  // wave height in metres, one decimal
};

// Plausible Italian weather from a seed: a city's climate, a day's weather and the hour's
// values all follow from (seed, city, date, hour), so equal arguments always give equal rows.
class WeatherGenerator {
public:
    explicit WeatherGenerator(uint64_t seed) : m_seed(seed) {}
    RowWeather row(std::string_view citta, std::chrono::year_month_day date, int hour) const;

private:
    uint64_t m_seed;
};

}  // namespace ventoria::forecastservice
