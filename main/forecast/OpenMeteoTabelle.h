#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace ventoria::openmeteo {

// The words of the Open-Meteo source, chosen so that a forecast reads the same whichever
// source gave it. Every word and number they can give has its clip in the voice set.

// Sky texts of the weather codes, in the order of the sky icons (img/om_cielo_N.png).
inline constexpr std::array<std::string_view, 10> kCieli = {
    "Sereno",         "Poco nuvoloso", "Parzialmente nuvoloso", "Coperto", "Nebbia",
    "Pioggia debole", "Pioggia",       "Neve debole",           "Neve",    "Temporale",
};
// Sea states from the calmest, in the order of the sea icons (img/om_mare_N.png).
inline constexpr std::array<std::string_view, 10> kMari = {
    "Calmo",   "Quasi calmo",   "Poco mosso", "Mosso",        "Molto mosso",
    "Agitato", "Molto agitato", "Grosso",     "Molto grosso", "Tempestoso",
};
// Compass letters, clockwise from north in steps of 22.5 degrees (W for west, as the pages write it).
inline constexpr std::array<std::string_view, 16> kPunti = {
    "N", "NNE", "NE", "ENE", "E", "ESE", "SE", "SSE", "S", "SSW", "SW", "WSW", "W", "WNW", "NW", "NNW",
};
// Highest wind speed (km/h) and the range of temperatures (degrees) the voice set speaks.
inline constexpr int kVelocitaMassima = 150;
inline constexpr int kTemperaturaMinima = -40;
inline constexpr int kTemperaturaMassima = 50;

// Index into kCieli of a WMO weather code; nothing for a code outside the table.
std::optional<size_t> indiceCielo(int codice);
// The wind intensity of a speed in whole km/h: 0-19 Debole, 20-28 Moderato, 29-38 Teso,
// 39-61 Forte, 62 and more Burrasca.
std::string_view intensitaVento(int kmh);
// Index into kPunti of the direction the wind blows from, in degrees (0 to 360): 16 sectors
// of 22.5 degrees centred on north (N from 348.75 up to 11.25).
size_t indicePunto(double gradi);
// Index into kMari of a wave height in metres (not negative): 0 Calmo, up to 0.1 Quasi calmo,
// 0.5 Poco mosso, 1.25 Mosso, 2.5 Molto mosso, 4 Agitato, 6 Molto agitato, 9 Grosso, 14 Molto
// grosso, more Tempestoso.
size_t indiceMare(double metri);
// The visibility line: "Visibilità " + distance + ": " + judgement; the distance in whole km
// ("12Km") from 1 km up, in metres down to the 100 below it ("500m"); the judgement from 20 km
// eccellente, 10 ottima, 7 buona, 4 discreta, 2 scarsa, below pessima. Distances are cut, not
// rounded up, so that the text never promises more than the value.
std::string testoVisibilita(double metri);

}  // namespace ventoria::openmeteo
