// The reader of the Open-Meteo answers and of the place look-up: whatever the bytes, no
// exception, and every value it leaves is one the voice set speaks and the pages give.
//
// Input: one byte choosing the coming hour among a few instants (around both changes of
// summer time and in plain winter and summer), then the forecast answer, then, after a NUL
// byte, the sea answer (none without the NUL).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "main/bulletin/VoiceNames.h"
#include "main/forecast/OpenMeteoIndirizzi.h"
#include "main/forecast/OpenMeteoLettura.h"
#include "main/forecast/OpenMeteoTabelle.h"
#include "main/forecast/OraRoma.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace ventoria;

namespace {

template <size_t N>
bool inTable(const std::array<std::string_view, N>& table, const std::string& text) {
    for (std::string_view t : table)
        if (t == text) return true;
    return false;
}

bool wholeNumber(const std::string& t, int low, int high) {
    if (t.empty() || t == "-0" || (t.size() > 1 && t[0] == '0') ||
        (t.size() > 2 && t[0] == '-' && t[1] == '0'))
        return false;
    size_t used = 0;
    try {
        const int v = std::stoi(t, &used);
        return used == t.size() && v >= low && v <= high;
    } catch (...) {
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const std::array<int64_t, 6> kAdesso = {
        secondiCivili(2026, 12, 13, 9, 40),  secondiCivili(2026, 7, 1, 8, 40),
        secondiCivili(2026, 10, 24, 23, 30), secondiCivili(2026, 10, 25, 0, 30),
        secondiCivili(2026, 10, 25, 1, 30),  secondiCivili(2026, 3, 29, 0, 30)};
    const int64_t adesso = kAdesso[data[0] % kAdesso.size()];
    const std::string_view resto(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t nul = resto.find('\0');
    const std::string_view previsione = resto.substr(0, nul);
    std::optional<std::string_view> mare;
    if (nul != std::string_view::npos) mare = resto.substr(nul + 1);

    for (int16_t DirezioneVento : {int16_t(0), int16_t(1)}) {
        ForecastRecord record;
        ForecastDisplay display;
        const EsitoOpenMeteo esito =
            leggiOpenMeteo(previsione, mare, istanteOraVentura(adesso), DirezioneVento, record, display);
        if (esito.stato != EsitoOpenMeteo::Stato::Ok) {
            FUZZ_CHECK(record.TempAttuale.empty());
            FUZZ_CHECK(!esito.motivo.empty());
            continue;
        }
        FUZZ_CHECK(
            wholeNumber(record.TempAttuale, openmeteo::kTemperaturaMinima, openmeteo::kTemperaturaMassima));
        FUZZ_CHECK(display.LabelMeteo[1] == record.TempAttuale + "°");
        FUZZ_CHECK(record.CieloAttuale == kNonRilevabile || inTable(openmeteo::kCieli, record.CieloAttuale));
        FUZZ_CHECK(record.MareAttuale == kNonRilevabile || inTable(openmeteo::kMari, record.MareAttuale));
        FUZZ_CHECK(record.UmiditaAttuale.empty() || wholeNumber(record.UmiditaAttuale, 1, 100));
        FUZZ_CHECK(record.UmiditaAttuale.empty() == !voce::umidita(record.UmiditaAttuale).has_value());
        if (record.VentoAttuale != kNonRilevabile) {
            // Every wind text names clips of the set: an intensity word, a speed up to the
            // highest one, a compass point with a traditional name.
            const auto velocita = voce::velocitaVento(record.VentoAttuale);
            FUZZ_CHECK(velocita.has_value() && voce::intensitaVento(record.VentoAttuale).has_value());
            const std::string kmh = velocita->substr(8, velocita->size() - 12);
            FUZZ_CHECK(wholeNumber(kmh, 0, openmeteo::kVelocitaMassima) || kmh == "0");
            FUZZ_CHECK(voce::direzioneVento(record.VentoAttuale, DirezioneVento).has_value());
            FUZZ_CHECK(!NomeVento(record.VentoAttuale, DirezioneVento).empty());
        }
        for (const std::string* icona : {&record.IconaCielo, &record.IconaMare, &record.IconaVento})
            FUZZ_CHECK(icona->empty() || icona->rfind("om/om_", 0) == 0);
    }
    // The place look-up reads the same bytes as an answer of its own.
    if (const auto posizione = openmeteo::leggiLuogo(previsione)) {
        FUZZ_CHECK(posizione->first >= -90 && posizione->first <= 90);
        FUZZ_CHECK(posizione->second >= -180 && posizione->second <= 180);
    }
    return 0;
}
