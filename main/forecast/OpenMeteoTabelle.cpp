/*
 * Maps raw Open-Meteo values onto the fixed texts and icon indexes declared in the header: weather
 * codes to sky texts, wind speed to intensity, wind degrees to compass sectors, wave height to sea
 * states, and metres to the visibility line.
 */
#include "main/forecast/OpenMeteoTabelle.h"

#include <cmath>
#include <vector>

namespace ventoria::openmeteo {

std::optional<size_t> indiceCielo(int codice) {
    // The WMO codes of each sky text, in the order of kCieli.
    static const std::array<std::vector<int>, kCieli.size()> kCodici = {{{0},
                                                                         {1},
                                                                         {2},
                                                                         {3},
                                                                         {45, 48},
                                                                         {51, 53, 55, 56, 57, 61, 66, 80},
                                                                         {63, 65, 67, 81, 82},
                                                                         {71, 77, 85},
                                                                         {73, 75, 86},
                                                                         {95, 96, 99}}};
    // Linear search over the small table; code 61, for example, is found in row 5, Pioggia debole.
    for (size_t i = 0; i < kCodici.size(); ++i)
        for (int c : kCodici[i])
            if (c == codice) return i;
    return std::nullopt;
}

std::string_view intensitaVento(int kmh) {
    if (kmh <= 19) return "Debole";
    if (kmh <= 28) return "Moderato";
    if (kmh <= 38) return "Teso";
    if (kmh <= 61) return "Forte";
    return "Burrasca";
}

size_t indicePunto(double gradi) {
    // Shifting by half a sector centres each sector on its point: 350° becomes 1.25 and sector 0
    // (N), 11.25° becomes 22.5 and sector 1 (NNE), and 360° becomes 11.25 and stays on N.
    const double g = std::fmod(gradi + 11.25, 360.0);
    return static_cast<size_t>(std::floor(g / 22.5)) % kPunti.size();
}

size_t indiceMare(double metri) {
    // Upper bounds are inclusive: 0.3 m passes 0.0 and 0.1 and stops at 0.5, index 2; anything
    // above 14 gives 9, Tempestoso.
    static constexpr std::array<double, 9> kFinoA = {0.0, 0.1, 0.5, 1.25, 2.5, 4.0, 6.0, 9.0, 14.0};
    for (size_t i = 0; i < kFinoA.size(); ++i)
        if (metri <= kFinoA[i]) return i;
    return kFinoA.size();
}

std::string testoVisibilita(double metri) {
    std::string distanza;
    if (metri >= 1000.0) {
        distanza = std::to_string(static_cast<long long>(std::floor(metri / 1000.0))) + "Km";
    } else {
        // Below 1 km the metres are cut to the hundred: 750 gives "700m", judged pessima.
        distanza = std::to_string(static_cast<long long>(std::floor(metri / 100.0)) * 100) + "m";
    }
    const char* giudizio = metri >= 20000   ? "eccellente"
                           : metri >= 10000 ? "ottima"
                           : metri >= 7000  ? "buona"
                           : metri >= 4000  ? "discreta"
                           : metri >= 2000  ? "scarsa"
                                            : "pessima";
    return "Visibilità " + distanza + ": " + giudizio;
}

}  // namespace ventoria::openmeteo
