/*
 * Reads and writes installazione.ini as Chiave=valore lines through the kKeys table, which maps
 * each key name to a string member. That table drives parsing, writing and the control-character
 * check alike. problemaValori is the one validation shared by parse, problema and save. save
 * validates first, writes a .tmp file, then renames it over the real one.
 */
#include "common/InstallationSettings.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace ventoria {

namespace {

// Strips blanks, tabs and carriage returns, so files with CRLF line ends parse line by line. A
// line of only blanks becomes empty.
std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

struct Key {
    const char* name;
    std::string InstallationSettings::*field;
};
// The order here is the order toText writes the keys. A member without an entry is rejected by
// parse as an unknown key and left out by toText.
const Key kKeys[] = {
    {"CodiceCitta", &InstallationSettings::CodiceCitta},
    {"NomeCitta", &InstallationSettings::NomeCitta},
    {"NominativoStazione", &InstallationSettings::NominativoStazione},
    {"IndirizzoMeteo", &InstallationSettings::IndirizzoMeteo},
    {"IndirizzoSito", &InstallationSettings::IndirizzoSito},
    {"IndirizzoDownload", &InstallationSettings::IndirizzoDownload},
    {"FileCA", &InstallationSettings::FileCA},
    {"ChiavePubblica", &InstallationSettings::ChiavePubblica},
    {"FonteMeteo", &InstallationSettings::FonteMeteo},
    {"Latitudine", &InstallationSettings::Latitudine},
    {"Longitudine", &InstallationSettings::Longitudine},
    {"IndirizzoOpenMeteo", &InstallationSettings::IndirizzoOpenMeteo},
    {"IndirizzoOpenMeteoMare", &InstallationSettings::IndirizzoOpenMeteoMare},
    {"IndirizzoOpenMeteoLuoghi", &InstallationSettings::IndirizzoOpenMeteoLuoghi},
    {"IndirizzoWeb", &InstallationSettings::IndirizzoWeb},
    {"PortaWeb", &InstallationSettings::PortaWeb},
    {"CertificatoWeb", &InstallationSettings::CertificatoWeb},
    {"ChiaveWeb", &InstallationSettings::ChiaveWeb},
    {"Nodo", &InstallationSettings::Nodo},
    {"ConfigurazioneSvxLink", &InstallationSettings::ConfigurazioneSvxLink},
    {"PidSvxLink", &InstallationSettings::PidSvxLink},
};

// The whole text must be consumed: "45.5" gives 45.5, "45,5" fails at the comma, and from_chars
// takes no leading '+'. Infinite or NaN results and an empty text give nullopt.
std::optional<double> numeroDecimale(const std::string& t) {
    double v = 0;
    const char* end = t.data() + t.size();
    auto [p, ec] = std::from_chars(t.data(), end, v);
    if (t.empty() || ec != std::errc() || p != end || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Everything parse() and save() refuse, as one Italian message; empty when all is well.
std::string problemaValori(const InstallationSettings& s) {
    // One line per key: a line break (or any control character) in a value would write lines
    // of its own into the file.
    for (const Key& k : kKeys)
        for (unsigned char c : s.*(k.field))
            if (c < 0x20 || c == 0x7f)
                return "Il valore di " + std::string(k.name) +
                       " contiene un carattere di controllo (a capo, tabulazione o simile), che non è "
                       "ammesso.";
    // An empty FonteMeteo passes here; fonte() then picks the source.
    if (s.FonteMeteo != "" && s.FonteMeteo != "pagine" && s.FonteMeteo != "open-meteo" &&
        s.FonteMeteo != "automatica")
        return "FonteMeteo \"" + s.FonteMeteo + "\" non è valida: pagine, open-meteo oppure automatica.";
    // The code is skipped only for open-meteo with an empty code. With open-meteo, a non-empty
    // code must still be all digits.
    if (!(s.FonteMeteo == "open-meteo" && s.CodiceCitta.empty()))
        if (std::string problem = checkCodiceCitta(s.CodiceCitta); !problem.empty()) return problem;
    // Each coordinate is checked in its own range, and an empty one passes.
    if (std::string p = checkCoordinata("Latitudine", s.Latitudine, 90); !p.empty()) return p;
    return checkCoordinata("Longitudine", s.Longitudine, 180);
}

}  // namespace

std::string checkCodiceCitta(const std::string& code) {
    if (code.empty()) return "Il codice della città è vuoto: indicare il codice numerico del servizio meteo.";
    if (code.size() > 12) return "Il codice della città è troppo lungo (al massimo 12 cifre).";
    for (char c : code)
        if (c < '0' || c > '9')
            return "Il codice della città \"" + code + "\" non è valido: sono ammesse soltanto cifre.";
    return {};
}

std::string checkCoordinata(const std::string& nome, const std::string& valore, double limite) {
    if (valore.empty()) return {};
    const std::optional<double> v = numeroDecimale(valore);
    // "91" with limite 90 is refused with the message "... da -90 a 90.".
    if (!v || *v < -limite || *v > limite)
        return nome + " \"" + valore + "\" non è valida: un numero decimale con il punto, da " +
               std::to_string(int(-limite)) + " a " + std::to_string(int(limite)) + ".";
    return {};
}

InstallationSettings::Fonte InstallationSettings::fonte() const {
    if (FonteMeteo == "pagine") return Fonte::Pagine;
    if (FonteMeteo == "open-meteo") return Fonte::OpenMeteo;
    if (FonteMeteo == "automatica") return Fonte::Automatica;
    // Any value other than the three names falls through to the default rule, including values
    // that were set in code without going through parse.
    return indirizzoPagineImpostato() ? Fonte::Pagine : Fonte::OpenMeteo;
}

bool InstallationSettings::indirizzoPagineImpostato() const {
    return !IndirizzoMeteo.empty() && IndirizzoMeteo != kIndirizzoMeteoSegnaposto;
}

std::optional<std::pair<double, double>> InstallationSettings::coordinate() const {
    const std::optional<double> lat = numeroDecimale(Latitudine), lon = numeroDecimale(Longitudine);
    // Either value empty or out of range gives nullopt, so empty coordinates mean none are known.
    if (!lat || !lon || std::fabs(*lat) > 90 || std::fabs(*lon) > 180) return std::nullopt;
    return std::make_pair(*lat, *lon);
}

InstallationSettings InstallationSettings::parse(const std::string& text) {
    InstallationSettings s;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::string t = trim(line);
        // '#' marks a comment only as the first non-blank character, so a '#' inside a value is
        // kept.
        if (t.empty() || t[0] == '#') continue;
        // The split is at the first '='. "IndirizzoSito=a=b" gives the value "a=b".
        size_t eq = t.find('=');
        if (eq == std::string::npos)
            throw std::invalid_argument("installazione.ini, riga " + std::to_string(number) +
                                        ": manca il segno '=' (atteso Chiave=valore).");
        std::string key = trim(t.substr(0, eq));
        std::string value = trim(t.substr(eq + 1));
        bool known = false;
        // The loop does not stop at a match, and a repeated key is simply assigned again, so the
        // last line wins.
        for (const Key& k : kKeys)
            if (key == k.name) {
                s.*(k.field) = value;
                known = true;
            }
        if (!known)
            throw std::invalid_argument("installazione.ini, riga " + std::to_string(number) +
                                        ": chiave sconosciuta \"" + key + "\".");
    }
    // Values are checked once all lines are read, so these messages name no line. Keys absent from
    // the file keep their defaults.
    if (std::string problem = problemaValori(s); !problem.empty())
        throw std::invalid_argument("installazione.ini: " + problem);
    return s;
}

std::optional<InstallationSettings> InstallationSettings::load(const std::filesystem::path& folder) {
    // A missing or unreadable file gives nullopt, but a file with bad content throws from parse.
    std::ifstream in(folder / kFileName, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return parse(text.str());
}

std::string InstallationSettings::toText() const {
    std::string out = "# Ventoria: valori dell'installazione\r\n";
    // Values are written without validation. parse reads the CRLF ends back because trim drops the
    // '\r'.
    for (const Key& k : kKeys) out += std::string(k.name) + "=" + this->*(k.field) + "\r\n";
    return out;
}

std::string InstallationSettings::problema() const {
    return problemaValori(*this);
}

void InstallationSettings::save(const std::filesystem::path& folder) const {
    // Validation comes before any file is touched, so a refused value leaves both files as they
    // were.
    if (std::string problem = problemaValori(*this); !problem.empty()) throw std::invalid_argument(problem);
    std::filesystem::path tmp = folder / (std::string(kFileName) + ".tmp");
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << toText();
        out.flush();
        // The check comes after flush, so write errors appear before the rename and the existing
        // file is kept.
        if (!out) throw std::runtime_error("impossibile scrivere " + tmp.string());
    }
    // The rename replaces the existing file. Its failure throws std::filesystem::filesystem_error.
    std::filesystem::rename(tmp, folder / kFileName);
}

}  // namespace ventoria
