#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "main/forecast/ForecastDisplay.h"
#include "main/forecast/ForecastRecord.h"

namespace ventoria {

// How a reading of the Open-Meteo answers ended.
struct EsitoOpenMeteo {
    enum class Stato {
        Ok,             // TempAttuale holds a temperature
        NonRilevabile,  // no usable entry for the coming hour (TempAttuale empty)
        Errore,         // the forecast answer is not a readable answer at all
    };
    Stato stato = Stato::NonRilevabile;
    std::string motivo;  // why not Ok, in Italian, for the message line
};

// Largest answer read; anything longer is refused unread.
inline constexpr size_t kRispostaMassima = 4 * 1024 * 1024;
namespace openmeteo {
inline constexpr size_t kRispostaMassimaFile = kRispostaMassima + 1;

// The bytes of a downloaded answer file, at most kRispostaMassimaFile (one more than the reader
// accepts, so that a longer answer is still refused); nothing when the file is missing or empty.
std::optional<std::string> leggiRisposta(const std::filesystem::path& file);
}  // namespace openmeteo

// Reads the forecast answer (hourly temperature_2m, relative_humidity_2m, weather_code,
// wind_speed_10m, wind_direction_10m, visibility) and the sea answer (hourly wave_height;
// nothing when there is none) for the entry whose instant (its time text less
// utc_offset_seconds) is `istanteOra`, into the record and the panel texts the page parser
// writes: LabelMeteo(1) temperature, (4) visibility, (5) humidity. Texts, temperature
// rounding and wind text are those of the pages. A field that is missing, null, of another
// unit, out of range or in an array whose length differs from the times' is not detectable;
// a missing temperature makes the whole reading not detectable. Icons name the shipped set
// ("om/om_cielo_N.png", "om/om_mare_N.png", "om/om_vento_LETTERE.png"; the files are img/om_*.png). Never
// throws for any input.
EsitoOpenMeteo leggiOpenMeteo(std::string_view previsione, std::optional<std::string_view> mare,
                              int64_t istanteOra, int16_t DirezioneVento, ForecastRecord& record,
                              ForecastDisplay& display);

// One place of an answer for several places, at the coming hour.
struct OraLuogo {
    std::string temperatura;     // whole degrees as the record writes them ("12", "-3")
    std::optional<size_t> cielo;  // index into openmeteo::kCieli; nothing when the code is missing
};
// Reads an answer for `luoghi` places asked in one request (hourly temperature_2m and
// weather_code): the API's array of one answer per place in the order asked, or its plain
// object when one place was asked. Each place is read as leggiOpenMeteo reads the town: a
// place whose temperature for `istanteOra` is missing or unusable, a place the array does not
// reach, and every place of an unreadable answer, is nothing. Never throws.
std::vector<std::optional<OraLuogo>> leggiOpenMeteoLuoghi(std::string_view risposta, size_t luoghi,
                                                          int64_t istanteOra);

}  // namespace ventoria
