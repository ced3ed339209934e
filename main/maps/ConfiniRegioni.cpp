/*
 * Reads the semicolon-separated region file line by line into regions with names, capitals and
 * coordinate rings, and finds a region by a key made of a name's letters only. leggiConfini splits
 * each line with campi and hands ring text to leggiAnello, which checks every coordinate through
 * numero. Capitals and rings always attach to the region opened last, and lines of either kind
 * read before any region are dropped. Counters of bytes read and points kept bound the work on
 * large input.
 */
#include "main/maps/ConfiniRegioni.h"

#include <charconv>
#include <cmath>

namespace ventoria {

namespace {

constexpr size_t kLetturaMassima = 4u * 1024 * 1024;
constexpr size_t kPuntiAnello = 20000;
constexpr size_t kPuntiTotali = 200000;

// Splits on every ';' and keeps empty fields, so "a;;b" gives three fields and an empty text gives
// one empty field; the views point into riga, which must outlive them.
std::vector<std::string_view> campi(std::string_view riga) {
    std::vector<std::string_view> out;
    size_t from = 0;
    while (true) {
        const size_t p = riga.find(';', from);
        out.push_back(riga.substr(from, p == std::string_view::npos ? std::string_view::npos : p - from));
        if (p == std::string_view::npos) return out;
        from = p + 1;
    }
}

// The whole token must parse, with no leftover characters, and be finite and within ±limite: "91"
// fails as a latitude (limite 90) but passes as a longitude (limite 180).
bool numero(std::string_view t, double limite, double& v) {
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    return !t.empty() && ec == std::errc() && end == t.data() + t.size() && std::isfinite(v) && std::fabs(v) <= limite;
}

// Pairs are separated by spaces and runs of spaces are skipped; one bad pair, or a point beyond
// kPuntiAnello, rejects the whole ring rather than truncating it.
bool leggiAnello(std::string_view testo, std::vector<PuntoGeo>& anello) {
    size_t from = 0;
    while (from < testo.size()) {
        size_t fine = testo.find(' ', from);
        if (fine == std::string_view::npos) fine = testo.size();
        const std::string_view coppia = testo.substr(from, fine - from);
        from = fine + 1;
        if (coppia.empty()) continue;
        const size_t virgola = coppia.find(',');
        PuntoGeo p;
        if (virgola == std::string_view::npos || !numero(coppia.substr(0, virgola), 90, p.lat) ||
            !numero(coppia.substr(virgola + 1), 180, p.lon) || anello.size() >= kPuntiAnello)
            return false;
        anello.push_back(p);
    }
    return anello.size() >= 3;
}

}  // namespace

std::vector<RegioneConfini> leggiConfini(std::istream& in) {
    std::vector<RegioneConfini> regioni;
    std::string riga;
    size_t letti = 0, punti = 0;
    // letti counts each line plus its newline and is checked before reading the next line, so the
    // line that crosses the limit is still read in full.
    while (letti < kLetturaMassima && std::getline(in, riga)) {
        letti += riga.size() + 1;
        if (!riga.empty() && riga.back() == '\r') riga.pop_back();
        if (riga.empty() || riga[0] == '#') continue;
        const std::vector<std::string_view> c = campi(riga);
        // campi always returns at least one field, so c[0] exists even for a line with no ';'.
        if (c[0] == "regione" && c.size() >= 2 && !c[1].empty()) {
            RegioneConfini r;
            for (size_t i = 1; i < c.size(); ++i)
                if (!c[i].empty()) r.nomi.emplace_back(c[i]);
            regioni.push_back(std::move(r));
        } else if (c[0] == "capoluoghi" && !regioni.empty()) {
            for (size_t i = 1; i < c.size(); ++i)
                if (!c[i].empty()) regioni.back().capoluoghi.emplace_back(c[i]);
        } else if (c[0] == "anello" && c.size() == 2 && !regioni.empty()) {
            std::vector<PuntoGeo> anello;
            // A ring that would push the total past kPuntiTotali is dropped, but a later smaller
            // ring can still fit.
            if (leggiAnello(c[1], anello) && punti + anello.size() <= kPuntiTotali) {
                punti += anello.size();
                regioni.back().anelli.push_back(std::move(anello));
            }
        }
    }
    return regioni;
}

std::string chiaveRegione(std::string_view nome) {
    // Only the part before the first '/' counts; digits, spaces, punctuation and every byte
    // outside ASCII letters are dropped, so "Valle d'Aosta/Vallée d'Aoste" gives "valledaosta".
    nome = nome.substr(0, nome.find('/'));
    std::string k;
    for (unsigned char ch : nome) {
        if (ch >= 'A' && ch <= 'Z') k.push_back(char(ch - 'A' + 'a'));
        else if (ch >= 'a' && ch <= 'z') k.push_back(char(ch));
    }
    return k;
}

const RegioneConfini* trovaRegione(const std::vector<RegioneConfini>& regioni, std::string_view nome) {
    const std::string k = chiaveRegione(nome);
    // A name without letters has an empty key and finds nothing, so such names never match one
    // another.
    if (k.empty()) return nullptr;
    // Linear scan that recomputes each name's key on every call; when two regions share a key, the
    // one earlier in the file wins.
    for (const RegioneConfini& r : regioni)
        for (const std::string& n : r.nomi)
            if (chiaveRegione(n) == k) return &r;
    return nullptr;
}

}  // namespace ventoria
