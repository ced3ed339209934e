#pragma once
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace ventoria {

// A point on the earth, decimal degrees.
struct PuntoGeo {
    double lat = 0;
    double lon = 0;
};

// One region of the region file "cartina/confini-regioni.txt": its names (the first is the
// one shown), its provincial capitals and the rings of its outline.
struct RegioneConfini {
    std::vector<std::string> nomi;
    std::vector<std::string> capoluoghi;
    std::vector<std::vector<PuntoGeo>> anelli;
    const std::string& nome() const { return nomi.front(); }
};

// The region file in the program folder, relative to it.
inline constexpr const char* kFileConfini = "cartina/confini-regioni.txt";

// Reads the region file: "regione;NOME;ALTRI..." opens a region, "capoluoghi;A;B..." lists its
// capitals, "anello;LAT,LON LAT,LON ..." adds a ring; lines starting with "#" are comments.
// A line that does not read (an unknown kind, a number out of range, a ring of fewer than
// three points, a ring or capitals before any region) is passed over. Reads at most 4 MiB,
// 20000 points a ring and 200000 points in all. Never throws.
std::vector<RegioneConfini> leggiConfini(std::istream& in);

// The comparison key of a region's name: its part before a "/" (geocoding answers may add a
// second language after it), ASCII letters only, lower case. "Emilia-Romagna" and "Emilia
// Romagna" give the same key.
std::string chiaveRegione(std::string_view nome);

// The region one of whose names has the key of `nome`; null when none.
const RegioneConfini* trovaRegione(const std::vector<RegioneConfini>& regioni, std::string_view nome);

}  // namespace ventoria
