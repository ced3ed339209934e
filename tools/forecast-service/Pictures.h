#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace ventoria::forecastservice {

// Every icon the pages refer to, keyed by its source ("ico/3.png"): sky icons as PNG with
// transparency, sea icons as GIF with a transparent colour, wind icons as opaque PNG.
std::map<std::string, std::string> buildIcons();

// Ventoria's own icons for the Open-Meteo source, keyed by file name, drawn as the pages' icons:
// "om_cielo_N.png" for the sky texts of that source (N as in its table), "om_mare_N.png" for
// its ten sea states (calmest first), "om_vento_LETTERS.png" for the 16 compass points. PNG
// with transparency for sky and sea, opaque for wind.
std::map<std::string, std::string> buildOpenMeteoIcons();

// The regional map for a file name such as "0.EMR.png" (day number, region code): a 1000 x 800
// PNG with the region's name, a land shape and weather symbols, always the same for a name.
// Nothing when the name does not have that form.
std::optional<std::string> buildMap(std::string_view name);

inline constexpr int kMapWidth = 1000;
inline constexpr int kMapHeight = 800;

}  // namespace ventoria::forecastservice
