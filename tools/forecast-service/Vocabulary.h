#pragma once
#include <array>
#include <string>
#include <string_view>

// The words the forecast service writes into its pages. vocabulary.json beside this header
// lists the same words for the voice set; a test keeps the two equal.
namespace ventoria::forecastservice {

// Sky texts, in the form Ventoria stores them; the order is the generator's scale.
enum Cielo : int {
    Sereno,
    PocoNuvoloso,
    ParzNuvoloso,
    Nuvoloso,
    Coperto,
    Nebbia,
    PioggiaDebole,
    Pioggia,
    Temporale,
    NeveDebole,
    Neve,
};
inline constexpr std::array<std::string_view, 11> kCielo = {
    "Sereno",  "Poco nuvoloso", "Parzialmente nuvoloso", "Nuvoloso", "Coperto", "Nebbia", "Pioggia debole",
    "Pioggia", "Temporale",     "Neve debole",           "Neve",
};

// Sea states from the calmest to the roughest.
inline constexpr std::array<std::string_view, 6> kMare = {
    "Calmo", "Quasi calmo", "Poco mosso", "Mosso", "Molto mosso", "Agitato",
};

// Wind intensity words, each used up to the speed (km/h) at the same index.
inline constexpr std::array<std::string_view, 5> kIntensitaVento = {
    "Debole", "Moderato", "Teso", "Forte", "Burrasca",
};
inline constexpr int kVelocitaVentoMax = 60;
inline constexpr std::array<int, 5> kIntensitaFinoA = {10, 20, 30, 45, kVelocitaVentoMax};

// Compass letters of the wind cell, clockwise from north.
inline constexpr std::array<std::string_view, 16> kDirezioniVento = {
    "N", "NNE", "NE", "ENE", "E", "ESE", "SE", "SSE", "S", "SSW", "SW", "WSW", "W", "WNW", "NW", "NNW",
};

// The sky text as the page writes it ("Parz nuvoloso" for the partly cloudy sky).
std::string cieloPagina(int cielo);
// The intensity word as the page writes it: first letter lower case.
std::string intensitaPagina(int intensita);
// Index of the intensity word for a speed in km/h.
int intensitaPerVelocita(int velocita);

}  // namespace ventoria::forecastservice
