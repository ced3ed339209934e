#pragma once
#include <filesystem>
#include <map>
#include <string>

#include "main/maps/ConfiniRegioni.h"

namespace ventoria {

// What the drawn regional map has looked up once and keeps in the program folder, so that it
// is never looked up again: the coordinates of the provincial capitals (by their name in the
// region file) and the region of a town that has no line in the region table (by NomeCitta).
// File "posizioni-cartina.txt": "luogo;NOME;LAT;LON" and "regione;NOMECITTA;REGIONE" lines.
struct PosizioniCartina {
    std::map<std::string, PuntoGeo> luoghi;
    std::map<std::string, std::string> regioni;

    static constexpr const char* kFile = "posizioni-cartina.txt";

    // The file's entries; lines that do not read, and everything past 1 MiB or 5000 lines,
    // are passed over; a missing file is empty. Never throws.
    static PosizioniCartina leggi(const std::filesystem::path& programFolder);
    // Replaces the file atomically; throws Error as writeFileAtomically does.
    void scrivi(const std::filesystem::path& programFolder) const;
};

}  // namespace ventoria
