/*
 * Reads and writes the map's lookup cache as semicolon-separated text lines. leggi splits each
 * line into fields and fills the two maps, keeping only lines whose kind, field count, names and
 * numbers all pass the checks. scrivi rebuilds the whole text from the maps in key order, skipping
 * names the same check refuses, so everything written reads back. It then hands the text to
 * writeFileAtomically.
 */
#include "main/maps/PosizioniCartina.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <vector>

#include "main/ground/AtomicFile.h"

namespace ventoria {

namespace {

// Accepts only a whole-string number within ±limite: "45.07" with limit 90 gives 45.07, while
// "45.07x", "", "nan" and "91" (limit 90) all fail.
bool numero(const std::string& t, double limite, double& v) {
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    return !t.empty() && ec == std::errc() && end == t.data() + t.size() && std::isfinite(v) && std::fabs(v) <= limite;
}

// A name the file can hold: no separator, no control character, not empty.
bool nomeValido(const std::string& n) {
    // The 200-byte cap and the character checks keep a name on one line and inside one field of
    // the file.
    if (n.empty() || n.size() > 200) return false;
    for (unsigned char c : n)
        if (c < ' ' || c == ';' || c == 127) return false;
    return true;
}

}  // namespace

PosizioniCartina PosizioniCartina::leggi(const std::filesystem::path& programFolder) {
    PosizioniCartina p;
    std::ifstream in(programFolder / kFile, std::ios::binary);
    std::string riga;
    size_t letti = 0, righe = 0;
    // Stops at about 1 MiB counted in bytes, with one byte added for each line break, or at 5000
    // lines, whichever comes first. A missing or unreadable file leaves the loop at once and
    // returns empty maps.
    while (letti < (1u << 20) && righe < 5000 && std::getline(in, riga)) {
        letti += riga.size() + 1;
        ++righe;
        // scrivi ends each line with "\r\n" and getline keeps the '\r', which would otherwise end
        // up in the last field.
        if (!riga.empty() && riga.back() == '\r') riga.pop_back();
        std::vector<std::string> c;
        // Splits on every ';' and keeps empty fields: "luogo;Roma;41.9;12.5" gives four fields and
        // "a;;b" gives three.
        for (size_t from = 0;;) {
            const size_t s = riga.find(';', from);
            c.push_back(riga.substr(from, s == std::string::npos ? std::string::npos : s - from));
            if (s == std::string::npos) break;
            from = s + 1;
        }
        PuntoGeo g;
        // A later line with the same name overwrites an earlier one; the header line and unknown
        // kinds match neither branch and are passed over.
        if (c.size() == 4 && c[0] == "luogo" && nomeValido(c[1]) && numero(c[2], 90, g.lat) && numero(c[3], 180, g.lon))
            p.luoghi[c[1]] = g;
        else if (c.size() == 3 && c[0] == "regione" && nomeValido(c[1]) && nomeValido(c[2]))
            p.regioni[c[1]] = c[2];
    }
    return p;
}

void PosizioniCartina::scrivi(const std::filesystem::path& programFolder) const {
    std::string testo = "# Posizioni cercate una volta per la cartina regionale Open-Meteo: non si cercano di nuovo.\r\n";
    char numeri[64];
    for (const auto& [nome, g] : luoghi) {
        if (!nomeValido(nome)) continue;
        // Each coordinate is written with four decimals, so a value read back is the rounded one.
        std::snprintf(numeri, sizeof numeri, "%.4f;%.4f", g.lat, g.lon);
        testo += "luogo;" + nome + ";" + numeri + "\r\n";
    }
    for (const auto& [citta, regione] : regioni)
        if (nomeValido(citta) && nomeValido(regione)) testo += "regione;" + citta + ";" + regione + "\r\n";
    writeFileAtomically(programFolder / kFile, testo);
}

}  // namespace ventoria
