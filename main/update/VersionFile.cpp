/*
 * Reads the first line of the site's version file and compares two version texts. versioneNuova
 * takes the major and minor characters through carattere and the year through anno, turns each
 * into a number with numeroIniziale, and then applies its three rules in order.
 */
#include "main/update/VersionFile.h"

#include <limits>

namespace ventoria {

namespace {

// The character at a 1-based position, empty past the end.
std::string_view carattere(std::string_view s, size_t posizione) {
    // Callers pass only 2 and 4, so posizione - 1 never wraps below zero.
    return posizione <= s.size() ? s.substr(posizione - 1, 1) : std::string_view();
}

// The last four characters, or the whole text when it is shorter.
std::string_view anno(std::string_view s) {
    return s.size() > 4 ? s.substr(s.size() - 4) : s;
}

}  // namespace

std::string primaRigaVersione(std::string_view contenuto) {
    return std::string(contenuto.substr(0, contenuto.find_first_of("\r\n")));
}

int32_t numeroIniziale(std::string_view testo) {
    constexpr int64_t kMassimo = std::numeric_limits<int32_t>::max();
    int64_t n = 0;
    for (char c : testo) {
        if (c < '0' || c > '9') break;
        n = n * 10 + (c - '0');
        // n is 64-bit, so n * 10 + 9 from a value below INT32_MAX cannot overflow before this test
        // caps it.
        if (n >= kMassimo) return int32_t(kMassimo);
    }
    return int32_t(n);
}

bool versioneNuova(std::string_view propria, std::string_view remota) {
    const std::string_view maggioreP = carattere(propria, 2), maggioreR = carattere(remota, 2);
    const int32_t Mo = numeroIniziale(maggioreP), Mr = numeroIniziale(maggioreR);
    const int32_t mo = numeroIniziale(carattere(propria, 4)), mr = numeroIniziale(carattere(remota, 4));
    const int32_t Yo = numeroIniziale(anno(propria)), Yr = numeroIniziale(anno(remota));
    const bool stessoAnno = anno(propria) == anno(remota);

    if (stessoAnno && maggioreP == maggioreR && mo < mr) return true;
    if (stessoAnno && Mo < Mr) return true;
    // Example: own "v2.0.2024" and site "v1.0.2025" have different years, so only this rule
    // applies, and 2025 > 2024 makes the site newer despite its lower major.
    return Yr > Yo;
}

}  // namespace ventoria
