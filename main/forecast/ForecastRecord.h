#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace ventoria {

// Text of a forecast value that could not be taken from the pages.
inline constexpr const char* kNonRilevabile = "(non rilevabile)";

// The forecast for the coming hour, as the page parser leaves it. All fields are UTF-8
// text and start empty.
struct ForecastRecord {
    std::string CieloAttuale;    // sky, first letter upper case; "(non rilevabile)"
    std::string TempAttuale;     // whole number such as 13, -2, 0; empty when not found
    std::string UmiditaAttuale;  // relative humidity in percent; above 100 stored as 99
    std::string VentoAttuale;    // see testoVento; "(non rilevabile)"
    std::string MareAttuale;     // sea state of the sea page; "(non rilevabile)"
    std::string IconaCielo;      // icon sources as written in the pages (relative paths)
    std::string IconaMare;
    std::string IconaVento;

    bool operator==(const ForecastRecord&) const = default;
};

// The direction words of the page's compass letters: N, S, W and E become "Nord ", "Sud ",
// "Ovest " and "Est " in order, other characters add nothing; when nothing was replaced the
// words are the letters themselves (VAR stays VAR).
std::string paroleDirezione(std::string_view lettere);

// The wind text: intensity + ", velocità " + speed + " Km/h, direzione " (DirezioneVento 1)
// or " Km/h, provenienza " (0) + the direction words of the letters; empty when the letters
// are empty.
std::string testoVento(std::string_view intensita, std::string_view velocita, std::string_view lettere,
                       int16_t DirezioneVento);

// The traditional name of the wind of a wind text ("Maestrale" for Nord Ovest), found
// through the initials of the direction words after "direzione" (DirezioneVento 1) or
// "provenienza" (0); empty when the initials are not one of the 16 compass points.
std::string NomeVento(std::string_view VentoAttuale, int16_t DirezioneVento);

}  // namespace ventoria
