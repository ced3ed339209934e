#pragma once
// The region file of the map tests: two square regions side by side, and its reading from text.
#include <sstream>
#include <string>
#include <vector>

#include "main/maps/ConfiniRegioni.h"

namespace ventoria::mapstest {

// Two square regions side by side: "Quadrata" from 40 to 42 N and 10 to 12 E, "Vicina" east of it.
inline constexpr const char* kDueRegioni =
    "# prova\n"
    "regione;Quadrata;Regione Quadrata\n"
    "capoluoghi;Alfa;Beta;Gamma\n"
    "anello;40,10 40,12 42,12 42,10\n"
    "regione;Vicina\n"
    "anello;40,12 40,13 42,13 42,12\n";

inline std::vector<RegioneConfini> leggiTesto(const std::string& t) {
    std::istringstream in(t);
    return leggiConfini(in);
}

}  // namespace ventoria::mapstest
