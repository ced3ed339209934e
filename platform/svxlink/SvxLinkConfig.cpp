/*
 * Reads SvxLink's INI configuration into a map of sections and derives an SvxLinkSetup from it.
 * readSvxLinkSetup parses svxlink.conf, then the .conf files of CFG_DIR in name order into the
 * same map, so later files override earlier keys. svxLinkSetupFrom then finds the node logic and
 * the voice logic and checks the voice receiver's lines. Every problem it finds is thrown as
 * std::invalid_argument through Reader::fail, with an Italian message naming the file.
 */
#include "platform/svxlink/SvxLinkConfig.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace ventoria {

namespace fs = std::filesystem;

namespace {

// Text that is all whitespace trims to an empty string.
std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Empty items are dropped: "A,,B " gives {"A", "B"}.
std::vector<std::string> splitList(const std::string& s) {
    std::vector<std::string> out;
    std::stringstream in(s);
    std::string item;
    while (std::getline(in, item, ','))
        if (std::string t = trim(item); !t.empty()) out.push_back(t);
    return out;
}

std::string readText(const fs::path& file) {
    // Binary mode keeps "\r\n" as it is; the parser's trim removes the '\r'.
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::invalid_argument("Impossibile leggere la configurazione di SvxLink " + file.string() +
                                    ": controllare il percorso ConfigurazioneSvxLink in installazione.ini.");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Lookups over parsed sections that turn any missing or wrong line into the sysop-facing
// exception. It holds a reference, so the sections must outlive it.
class Reader {
public:
    Reader(const SvxLinkSections& s, const fs::path& file) : m_s(s), m_file(file) {}

    // A missing section and a missing key both give def. An empty value also looks missing to
    // need().
    std::string get(const std::string& section, const std::string& key, const std::string& def = {}) const {
        auto sec = m_s.find(section);
        if (sec == m_s.end()) return def;
        auto it = sec->second.find(key);
        return it == sec->second.end() ? def : it->second;
    }
    std::string need(const std::string& section, const std::string& key) const {
        std::string v = get(section, key);
        if (v.empty()) fail("nella sezione [" + section + "] manca la riga " + key + "=");
        return v;
    }
    // The whole value must be a number: "48000" gives 48000, while "48000Hz" fails because stoi
    // uses only 5 of its 7 characters. Out-of-range values throw, are caught and also fail. An
    // empty or absent value gives def.
    int number(const std::string& section, const std::string& key, int def) const {
        std::string v = get(section, key);
        if (v.empty()) return def;
        try {
            size_t used = 0;
            int n = std::stoi(v, &used);
            if (used == v.size()) return n;
        } catch (const std::exception&) {
        }
        // fail() never returns, so no value is needed after it.
        fail("nella sezione [" + section + "] il valore di " + key + " (\"" + v + "\") non è un numero");
    }
    [[noreturn]] void fail(const std::string& what) const {
        throw std::invalid_argument("Configurazione di SvxLink " + m_file.string() + ": " + what +
                                    ". Vedere docs/svxlink.md per le righe da aggiungere.");
    }
    const SvxLinkSections& sections() const { return m_s; }

private:
    const SvxLinkSections& m_s;
    fs::path m_file;
};

}  // namespace

void parseSvxLinkIni(const std::string& text, SvxLinkSections& into) {
    std::istringstream in(text);
    std::string line, section;
    while (std::getline(in, line)) {
        std::string t = trim(line);
        // Only a '#' at the start of the trimmed line makes a comment; a '#' later in the line
        // stays part of the value.
        if (t.empty() || t[0] == '#') continue;
        if (t.front() == '[' && t.back() == ']') {
            section = trim(t.substr(1, t.size() - 2));
            // Creates the section even when it has no keys, so an empty section still counts as
            // present.
            into[section];
            continue;
        }
        size_t eq = t.find('=');
        // Lines before the first header and lines without '=' are ignored.
        if (eq == std::string::npos || section.empty()) continue;
        std::string key = trim(t.substr(0, eq));
        std::string value = trim(t.substr(eq + 1));
        // Exactly one pair of surrounding quotes is removed: "\"A\"" becomes A, while "\"A" stays
        // as it is.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // A later line or a later file with the same key replaces the earlier value.
        into[section][key] = value;
    }
}

SvxLinkSetup readSvxLinkSetup(const fs::path& configFile) {
    SvxLinkSections sections;
    parseSvxLinkIni(readText(configFile), sections);
    // count() is checked first so that a missing [GLOBAL] is not created here.
    std::string cfgDir = sections.count("GLOBAL") ? sections["GLOBAL"]["CFG_DIR"] : std::string();
    if (!cfgDir.empty()) {
        // A relative CFG_DIR is resolved against the directory of svxlink.conf, not the working
        // directory.
        fs::path dir = fs::path(cfgDir).is_absolute() ? fs::path(cfgDir) : configFile.parent_path() / cfgDir;
        std::vector<fs::path> files;
        std::error_code ec;
        // A missing or unreadable directory adds no files and raises no error.
        for (const auto& e : fs::directory_iterator(dir, ec))
            if (e.path().extension() == ".conf") files.push_back(e.path());
        // Sorting makes the override order predictable. Path order is lexicographic, so
        // "10-a.conf" is read before "2-b.conf".
        std::sort(files.begin(), files.end());
        for (const fs::path& f : files) parseSvxLinkIni(readText(f), sections);
    }
    return svxLinkSetupFrom(sections, configFile);
}

SvxLinkSetup svxLinkSetupFrom(const SvxLinkSections& sections, const fs::path& configFile) {
    Reader r(sections, configFile);
    SvxLinkSetup s;
    s.configFile = configFile;
    // Only logics listed in LOGICS are searched. One logic may be both the node logic and the
    // voice logic.
    const std::vector<std::string> logics = splitList(r.need("GLOBAL", "LOGICS"));
    for (const std::string& logic : logics) {
        if (!r.get(logic, "VENTORIA_STATO").empty()) {
            if (!s.nodeLogic.empty())
                r.fail("VENTORIA_STATO compare in più logiche: lasciarlo solo in quella del nodo");
            s.nodeLogic = logic;
        }
        if (r.get(logic, "VENTORIA_VOCE") == "1") {
            if (!s.voiceLogic.empty()) r.fail("VENTORIA_VOCE=1 compare in più logiche");
            s.voiceLogic = logic;
        }
    }
    if (s.nodeLogic.empty()) r.fail("nessuna logica elencata in LOGICS ha la riga VENTORIA_STATO=");
    if (s.voiceLogic.empty()) r.fail("nessuna logica elencata in LOGICS ha la riga VENTORIA_VOCE=1");
    // need() cannot fail here, because nodeLogic was chosen for having a non-empty VENTORIA_STATO.
    s.stateFile = r.need(s.nodeLogic, "VENTORIA_STATO");
    s.dtmfPty = r.get(s.nodeLogic, "DTMF_CTRL_PTY");
    s.fullDuplex = r.get(s.nodeLogic, "TYPE") == "Repeater";
    s.sampleRate = r.number("GLOBAL", "CARD_SAMPLE_RATE", 48000);
    s.channels = r.number("GLOBAL", "CARD_CHANNELS", 2);
    if (s.sampleRate < 8000 || s.channels < 1 || s.channels > 8)
        r.fail("CARD_SAMPLE_RATE o CARD_CHANNELS non validi");

    // The voice logic's RX names the receiver section, which must exist and have AUDIO_DEV.
    const std::string rx = r.need(s.voiceLogic, "RX");
    const std::string dev = r.need(rx, "AUDIO_DEV");
    // udp:HOST:PORT
    size_t colon = dev.rfind(':');
    if (dev.rfind("udp:", 0) != 0 || colon <= 4)
        r.fail("il ricevitore [" + rx +
               "] della logica di Ventoria deve avere AUDIO_DEV=udp:127.0.0.1:PORTA");
    s.voiceHost = dev.substr(4, colon - 4);
    try {
        // Text that stoi cannot read gives 0, which the range check below then refuses.
        s.voicePort = std::stoi(dev.substr(colon + 1));
    } catch (const std::exception&) {
        s.voicePort = 0;
    }
    if (s.voicePort <= 0 || s.voicePort > 65535) r.fail("la porta di AUDIO_DEV in [" + rx + "] non è valida");
    s.voiceChannel = r.number(rx, "AUDIO_CHANNEL", 0);
    // The channel must be one of the card's channels: with CARD_CHANNELS=2, only 0 or 1 are
    // accepted.
    if (s.voiceChannel < 0 || s.voiceChannel >= s.channels)
        r.fail("AUDIO_CHANNEL di [" + rx + "] oltre CARD_CHANNELS");
    if (r.get(rx, "SQL_DET") != "PTY") r.fail("il ricevitore [" + rx + "] deve avere SQL_DET=PTY");
    s.squelchPty = r.need(rx, "PTY_PATH");

    const std::string tx = r.get(s.nodeLogic, "TX");
    // An absent TX or "NONE" leaves the timeout at 0, meaning none.
    if (!tx.empty() && tx != "NONE") s.transmitterTimeoutS = r.number(tx, "TIMEOUT", 0);

    for (const std::string& m : splitList(r.get(s.nodeLogic, "MODULES")))
        if (m == "ModuleEchoLink") s.echoLink = true;
    s.callsign = r.get(s.nodeLogic, "CALLSIGN");
    if (s.echoLink) {
        // With EchoLink, the module's CALLSIGN replaces the logic's, and both ID and CALLSIGN
        // become required.
        s.echoLinkId = r.need("ModuleEchoLink", "ID");
        s.callsign = r.need("ModuleEchoLink", "CALLSIGN");
        std::string d = r.get("ModuleEchoLink", "DESCRIPTION");
        // DESCRIPTION writes line breaks as the two characters backslash and n; only the text
        // before the first one is kept. If that is empty, LOCATION is used.
        size_t nl = d.find("\\n");
        if (nl != std::string::npos) d = d.substr(0, nl);
        s.description = trim(d).empty() ? r.get("ModuleEchoLink", "LOCATION") : trim(d);
    }
    if (s.echoLink && s.dtmfPty.empty())
        r.fail("la logica [" + s.nodeLogic +
               "] deve avere DTMF_CTRL_PTY= (Ventoria vi comanda il listen-only di EchoLink)");
    return s;
}

}  // namespace ventoria
