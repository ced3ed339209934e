/*
 * Derives one row of weather from a seed, a city name, a date and an hour, with no stored state
 * between calls. The seed and a hash of the city give a city key, the date folded into that key
 * gives a day key, and the hour folded into the day key gives an hour key. Each key seeds its own
 * Rng, so the city's climate, the day's weather and the hour's noise come from separate streams.
 * The row method draws cloud, temperature, sky, wind, humidity, visibility and sea in a fixed
 * order, and each step feeds the later ones.
 */
#include "tools/forecast-service/WeatherGenerator.h"

#include <algorithm>
#include <cmath>

#include "tools/forecast-service/Vocabulary.h"

namespace ventoria::forecastservice {
namespace {

// Every key and every Rng step pass through this scramble, so changing it changes every row for
// every seed.
uint64_t splitmix(uint64_t x) {
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

// b is scrambled before it is xored into a, and the result is scrambled again.
uint64_t mix(uint64_t a, uint64_t b) {
    return splitmix(a ^ splitmix(b));
}

// Folds each byte in by xor then multiply, so the same city text gives the same key on every
// platform. Any difference in case or spacing makes a different city.
uint64_t textHash(std::string_view text) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : text) h = (h ^ c) * 0x100000001b3ull;
    return h;
}

// A small portable generator: the same numbers on every platform and library.
class Rng {
public:
    explicit Rng(uint64_t seed) : m_state(seed) {}
    // The top 53 bits of the new state become a fraction, so the result lies in [0, 1).
    double uniform() {
        m_state = splitmix(m_state);
        return static_cast<double>(m_state >> 11) * 0x1.0p-53;
    }
    double between(double low, double high) { return low + (high - low) * uniform(); }
    // The min keeps the result at most n - 1. For example, below(16) gives 0 to 15.
    int below(int n) { return std::min(n - 1, static_cast<int>(uniform() * n)); }

private:
    uint64_t m_state;
};

constexpr double kPi = 3.14159265358979323846;

// Rounds to one decimal. For example, -0.04 rounds to -0.0, and the comparison turns that into
// 0.0.
double roundTenth(double v) {
    double r = std::round(v * 10.0) / 10.0;
    return r == 0.0 ? 0.0 : r;  // never -0.0
}

// Fog wins over cloud. Otherwise cloud picks the sky by bands, and 1 degree or less turns rain
// into snow. Thunder needs cloud of 0.95 or more and at least 8 degrees: cloud 0.97 at 5 degrees
// gives Pioggia, and at 0 degrees gives Neve.
int skyFor(double cloud, double temperature, bool fog) {
    if (fog) return Nebbia;
    const bool snow = temperature <= 1.0;
    if (cloud < 0.15) return Sereno;
    if (cloud < 0.30) return PocoNuvoloso;
    if (cloud < 0.48) return ParzNuvoloso;
    if (cloud < 0.62) return Nuvoloso;
    if (cloud < 0.72) return Coperto;
    if (cloud < 0.84) return snow ? NeveDebole : PioggiaDebole;
    if (cloud < 0.95 || temperature < 8.0) return snow ? Neve : Pioggia;
    return Temporale;
}

// Returns an index of kVisibilita. Fog gives 4 or 5 (2Km or 500m), and rain and snow give fixed
// classes. The clear and cloudy skies take their class from humidity, so 70 percent gives 1
// (10Km).
int visibilityFor(int cielo, int umidita, Rng& rng) {
    switch (cielo) {
        case Nebbia:
            return 4 + rng.below(2);
        case Temporale:
        case Neve:
            return 4;
        case Pioggia:
        case NeveDebole:
            return 3;
        case PioggiaDebole:
            return 2 + rng.below(2);
        default:
            break;
    }
    if (umidita < 60) return 0;
    if (umidita < 75) return 1;
    if (umidita < 85) return 2;
    return 3;
}

// lower_bound picks the first limit not below the speed: 8 km/h is index 1 and 9 km/h is index 2.
// A swell adds one state, and the min keeps the result within kMare, so 50 km/h with a swell gives
// 5.
int seaFor(int velocita, bool swell) {
    static constexpr std::array<int, 5> kUpTo = {3, 8, 18, 30, 42};
    int state = static_cast<int>(std::lower_bound(kUpTo.begin(), kUpTo.end(), velocita) - kUpTo.begin());
    if (swell) ++state;
    return std::min(state, static_cast<int>(kMare.size()) - 1);
}

}  // namespace

// Each Rng is seeded from keys alone, so the draws must keep their order. Adding, removing or
// reordering a draw changes every later value of that stream for every seed.
RowWeather WeatherGenerator::row(std::string_view citta, std::chrono::year_month_day date, int hour) const {
    using namespace std::chrono;
    const uint64_t cityKey = mix(m_seed, textHash(citta));
    const int y = static_cast<int>(date.year());
    const unsigned m = static_cast<unsigned>(date.month());
    const unsigned d = static_cast<unsigned>(date.day());
    // The date becomes one number, for example 2024-03-05 gives 20240305, so each day of each city
    // has its own key.
    const uint64_t dayKey = mix(cityKey, static_cast<uint64_t>(y) * 10000 + m * 100 + d);

    // The city's climate: most places lie low, one in three in the mountains.
    Rng city(cityKey);
    // A first draw below 0.33 puts the city 4 to 9 degrees colder. Otherwise it lies between 2
    // degrees below and 2.5 degrees above the base.
    const double cityOffset = city.uniform() < 0.33 ? city.between(-9.0, -4.0) : city.between(-2.0, 2.5);

    const int dayOfYear = (sys_days{date} - sys_days{date.year() / January / 1}).count();
    // summer is 0 at day 20 and 1 about half a year later, so the seasonal base runs from 4.5 to
    // 23.5 degrees.
    const double summer = (1.0 - std::cos(2.0 * kPi * (dayOfYear - 20) / 365.25)) / 2.0;  // 0 to 1

    // The day: a temperature anomaly, its clouds (fewer in summer), its wind and whether fog
    // forms in the morning.
    Rng day(dayKey);
    const double anomaly = day.between(-3.0, 3.0);
    // Raising a fraction to a power above 1 pushes it toward 0, more so in summer, so summer days
    // tend to be clearer.
    const double dayCloud = std::pow(day.uniform(), 1.0 + 0.9 * summer);
    const double cloudTrend = day.between(-0.25, 0.25);
    const double amplitude = day.between(3.0, 6.0);
    // Squaring favours light wind: the base runs from 3 to 41 km/h, and half of the days stay
    // under 12.5 km/h.
    const double windBase = 3.0 + std::pow(day.uniform(), 2.0) * 38.0;
    const int windDir = day.below(static_cast<int>(kDirezioniVento.size()));
    const bool autumnOrWinter = m >= 10 || m <= 2;
    // From March to September the && skips the fog draw, so in those months the swell takes the
    // draw that fog would otherwise use.
    const bool fogDay = autumnOrWinter && day.uniform() < 0.25;
    const bool swell = day.uniform() < 0.3;

    Rng rng(mix(dayKey, static_cast<uint64_t>(hour) + 1));
    RowWeather w;
    // The day's trend tilts cloud across the day and is zero at noon. The hourly jitter is added,
    // then the value is clamped to [0, 0.999].
    const double cloud =
        std::clamp(dayCloud + cloudTrend * (hour - 12) / 12.0 + rng.between(-0.12, 0.12), 0.0, 0.999);

    const double seasonal = 4.5 + 19.0 * summer;
    // The daily swing peaks at 15:00 and bottoms at 03:00, and full cloud halves it.
    const double daily = amplitude * (1.0 - 0.5 * cloud) * std::cos(2.0 * kPi * (hour - 15) / 24.0);
    w.temperatura = roundTenth(seasonal + cityOffset + anomaly + daily + rng.between(-0.6, 0.6));

    const bool fog = fogDay && hour <= 10 && cloud < 0.6;
    w.cielo = skyFor(cloud, w.temperatura, fog);

    double speed = windBase * rng.between(0.7, 1.3);
    if (hour >= 12 && hour <= 18) speed += 4.0;  // afternoon breeze
    if (w.cielo == Temporale) speed += 20.0;
    w.velocita = std::clamp(static_cast<int>(std::lround(speed)), 1, kVelocitaVentoMax);
    // Gusts are 1.2 to 1.6 times the speed plus 2, capped at 90. For example, 20 km/h gives 26 to
    // 34.
    w.raffica = std::min(90, static_cast<int>(std::lround(w.velocita * rng.between(1.2, 1.6))) + 2);
    w.intensita = intensitaPerVelocita(w.velocita);
    const int drift = rng.below(3) - 1;
    // Adding 16 keeps the sum non-negative before the modulo. For example, direction 0 with drift
    // -1 becomes 15, NNW.
    w.direzione = (windDir + drift + 16) % 16;

    const bool night = hour <= 7 || hour >= 22;
    // Cloud and night raise humidity, and each degree above 15 lowers it by 0.8.
    double humidity =
        50.0 + 35.0 * cloud + (night ? 10.0 : 0.0) - (w.temperatura - 15.0) * 0.8 + rng.between(-8, 8);
    if (w.cielo >= PioggiaDebole) humidity = std::max(humidity, 85.0 + rng.between(0, 10));
    // Fog sets 96 to 100.4, and the clamp below caps that at 100.
    if (fog) humidity = 96.0 + rng.between(0, 4.4);
    w.umidita = std::clamp(static_cast<int>(std::lround(humidity)), 20, 100);
    w.visibilita = visibilityFor(w.cielo, w.umidita, rng);

    w.mare = seaFor(w.velocita, swell);
    static constexpr std::array<double, 6> kWaves = {0.0, 0.1, 0.4, 1.0, 2.0, 3.2};
    // The state's typical height is scaled by 0.8 to 1.25. For example, Mosso at 1.0 m gives 0.8
    // to 1.25 before rounding.
    w.onde = roundTenth(kWaves[w.mare] * rng.between(0.8, 1.25));
    return w;
}

}  // namespace ventoria::forecastservice
