#include "main/forecast/OpenMeteoTabelle.h"

#include <cmath>

namespace ventoria::openmeteo {

std::optional<size_t> indiceCielo(int codice) {
    switch (codice) {
        case 0: return 0;
        case 1: return 1;
        case 2: return 2;
        case 3: return 3;
        case 45: case 48: return 4;
        case 51: case 53: case 55: case 56: case 57: case 61: case 66: case 80: return 5;
        case 63: case 65: case 67: case 81: case 82: return 6;
        case 71: case 77: case 85: return 7;
        case 73: case 75: case 86: return 8;
        case 95: case 96: case 99: return 9;
        default: return std::nullopt;
    }
}

std::string_view intensitaVento(int kmh) {
    if (kmh <= 19) return "Debole";
    if (kmh <= 28) return "Moderato";
    if (kmh <= 38) return "Teso";
    if (kmh <= 61) return "Forte";
    return "Burrasca";
}

size_t indicePunto(double gradi) {
    const double g = std::fmod(gradi + 11.25, 360.0);
    return static_cast<size_t>(std::floor(g / 22.5)) % kPunti.size();
}

size_t indiceMare(double metri) {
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
