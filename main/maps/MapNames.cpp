/*
 * String helpers for the forecast cycle. Icon references from pages become file names, and are
 * checked before they are used as paths or addresses. A city code is looked up in the region table
 * to get its region and map, and a click count picks the panel colour.
 */
#include "main/maps/MapNames.h"

#include <cctype>

namespace ventoria {

// Only the first "/" counts: "a/b/c.gif" gives "b/c.gif", which nomeFileSemplice then refuses.
std::string nomeFileIcona(const std::string& riferimento) {
    size_t slash = riferimento.find('/');
    return slash == std::string::npos ? riferimento : riferimento.substr(slash + 1);
}

bool nomeFileSemplice(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.size() > 200) return false;
    if (name.find("..") != std::string::npos) return false;
    for (unsigned char c : name)
        if (!(std::isalnum(c) || c == '_' || c == '-' || c == '.') || c > 127) return false;
    return true;
}

bool riferimentoIconaValido(const std::string& riferimento) {
    if (riferimento.empty()) return true;  // no icon at all
    if (!nomeFileSemplice(nomeFileIcona(riferimento))) return false;
    size_t slash = riferimento.find('/');
    if (slash == std::string::npos) return true;
    std::string prefix = riferimento.substr(0, slash);
    // "d/x.gif" passes; "/x.gif" fails on its empty prefix, and "a/b/x.gif" fails on the "/" left
    // in its file name.
    return prefix.empty() ? false : nomeFileSemplice(prefix);
}

std::string nomeMappa(const std::string& nomeRegione) {
    if (nomeRegione.empty()) return {};
    std::string three = nomeRegione.substr(0, 3);
    for (char& ch : three) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    const std::string mappa = "0." + three + ".png";
    // "Emilia" gives "0.EMI.png", which is renamed "0.EMR.png"; a name shorter than three letters
    // is used whole, so "Po" gives "0.PO.png".
    return mappa == "0.EMI.png" ? "0.EMR.png" : mappa;
}

RegioneTrovata cercaRegione(std::istream& table, const std::string& codiceCitta) {
    RegioneTrovata r;
    std::string line;
    size_t total = 0;
    while (total < (1u << 20)) {
        line.clear();
        char c;
        bool any = false;
        while (table.get(c)) {
            any = true;
            ++total;
            if (c == '\n') break;
            if (line.size() < 65536) line.push_back(c);
        }
        if (!any) break;
        // Without this, a table with CRLF line ends would leave "\r" at the end of the region
        // name.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t first = line.find(';');
        if (first == std::string::npos) continue;
        if (line.substr(0, first) != codiceCitta) continue;
        // "123;x;Lazio" with code "123" gives "Lazio" and "0.LAZ.png"; when no line matches, both
        // stay empty.
        r.nome = line.substr(line.rfind(';') + 1);
        r.mappa = nomeMappa(r.nome);
        return r;
    }
    return r;
}

uint32_t coloreContaColore(int16_t conta) {
    static const uint32_t kColori[] = {0xC0FFC0, 0x80C0FF, 0xFFFFC0, 0xC0FFFF, 0xC0C0FF, 0xC0E0FF,
                                       0xFFFFFF, 0xFFC0FF, 0xFFC0C0, 0x80FFFF, 0x80FF80, 0x8000000F};
    if (conta < 0 || conta > 11) return 0xC0FFC0;
    return kColori[conta];
}

}  // namespace ventoria
