#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/InstallationSettings.h"

namespace ventoria::openmeteo {

// The work files of an Open-Meteo cycle in the program folder.
inline constexpr const char* kFilePrevisione = "filemeteo.json";
inline constexpr const char* kFileMare = "filemare.json";
inline constexpr const char* kFileLuogo = "fileluogo.json";

// The line the console shows while this source is in use.
inline constexpr const char* kAttribuzione = "Dati meteo: Open-Meteo.com (CC BY 4.0)";

// The forecast address: IndirizzoOpenMeteo + "/v1/forecast" with the coordinates, the hourly
// variables of the record, timezone=Europe/Rome and two days (the coming hour may be tomorrow).
std::string indirizzoPrevisione(const InstallationSettings& s, double latitudine, double longitudine);
// The sea address: IndirizzoOpenMeteoMare + "/v1/marine" with hourly wave_height.
std::string indirizzoMare(const InstallationSettings& s, double latitudine, double longitudine);
// The place look-up: IndirizzoOpenMeteoLuoghi + "/v1/search" for NomeCitta (its "+" stay
// blanks, every other byte outside letters and digits is %-encoded), one result, Italian
// names, Italy only.
std::string indirizzoLuogo(const InstallationSettings& s);
// The same look-up for another place name (a provincial capital): blanks become "+".
std::string indirizzoLuogoNome(const InstallationSettings& s, std::string_view nome);
// The regional map's forecast: IndirizzoOpenMeteo + "/v1/forecast" with the places'
// latitudes and longitudes as comma-separated lists (one answer for all of them), hourly
// temperature_2m and weather_code, timezone=Europe/Rome, two days.
std::string indirizzoLuoghi(const InstallationSettings& s, const std::vector<std::pair<double, double>>& luoghi);
// The regional map's answer file in the program folder.
inline constexpr const char* kFileCartina = "filecartina.json";

// A coordinate as the addresses and installazione.ini write it: up to four decimals, a point.
std::string testoCoordinata(double gradi);

// The coordinates of the first result of a place look-up answer in Italy; nothing when the
// answer is not readable, has no result, or its numbers are missing or out of range.
std::optional<std::pair<double, double>> leggiLuogo(std::string_view risposta);
// The same first result with its region ("admin1"; empty when the answer names none or
// names it with control characters or at more than 100 bytes).
struct Luogo {
    double latitudine = 0;
    double longitudine = 0;
    std::string regione;
};
std::optional<Luogo> leggiLuogoRegione(std::string_view risposta);

}  // namespace ventoria::openmeteo
