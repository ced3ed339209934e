/*
 * Turns vocabulary indexes into the words the pages print, and wind speeds into intensity indexes.
 * at() makes an index outside a list throw std::out_of_range.
 */
#include "tools/forecast-service/Vocabulary.h"

#include <cctype>

namespace ventoria::forecastservice {

std::string cieloPagina(int cielo) {
    if (cielo == ParzNuvoloso) return "Parz nuvoloso";
    return std::string(kCielo.at(cielo));
}

std::string intensitaPagina(int intensita) {
    std::string word(kIntensitaVento.at(intensita));
    word[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(word[0])));
    return word;
}

int intensitaPerVelocita(int velocita) {
    for (size_t i = 0; i < kIntensitaFinoA.size(); ++i) {
        if (velocita <= kIntensitaFinoA[i]) return static_cast<int>(i);
    }
    // Speeds above kVelocitaVentoMax get the last word. For example, 25 km/h first fits under 30,
    // which is index 2, Teso.
    return static_cast<int>(kIntensitaFinoA.size()) - 1;
}

}  // namespace ventoria::forecastservice
