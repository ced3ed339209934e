/*
 * Keeps a history of bulletins and of temperature and wind readings, built from the timeline
 * events that Storico::record passes on to the next Timeline. A "sending" bulletin event opens an
 * on-air interval, which a later "sent" closes into a Bollettino; other outcomes become bulletins
 * at once, and a parsed forecast-cycle event adds a Lettura. After each change cambiato publishes
 * the history as JSON and, once conserva has named a file, rewrites that file. conserva also loads
 * a saved history into the lists through leggi.
 */
#include "main/headless/Storico.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "main/ground/AtomicFile.h"

namespace ventoria {

namespace {
// Date and time to the minute, for example "11/12/2024 19:28".
std::string oraTesto(const LocalDateTime& t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d", t.day, t.month, t.year, t.hour, t.minute);
    return buf;
}
// Days since 1/1/1970 of a civil date (proleptic Gregorian).
int64_t giorni(int y, int m, int d) {
    // Counting years from March puts the leap day last, so January and February belong to the year
    // before: 1/1/1970 gives y = 1969, doy = 306 and a result of 0.
    y -= m <= 2;
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}
// Minutes on the local clock, compared to keep the reading window.
int64_t minuti(const LocalDateTime& t) { return (giorni(t.year, t.month, t.day) * 24 + t.hour) * 60 + t.minute; }
}  // namespace

bool primoNumero(const std::string& text, double& out) {
    for (size_t i = 0; i < text.size(); ++i) {
        // A minus counts only when a digit follows it, so a lone dash is skipped.
        bool meno = text[i] == '-' && i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]));
        if (!meno && !std::isdigit(static_cast<unsigned char>(text[i]))) continue;
        std::string n;
        size_t j = i;
        if (meno) n += text[j++];
        // Commas become dots, so "12,5 °C" is read as 12.5.
        while (j < text.size() && (std::isdigit(static_cast<unsigned char>(text[j])) || text[j] == ',' || text[j] == '.'))
            n += text[j] == ',' ? '.' : text[j], ++j;
        out = std::strtod(n.c_str(), nullptr);
        return true;
    }
    return false;
}

Storico::Storico(const Clock& clock, Timeline& next, std::function<std::vector<std::string>()> items,
                 std::function<void(const std::string&)> publish)
    : m_clock(clock), m_next(next), m_items(std::move(items)), m_publish(std::move(publish)) {}

void Storico::record(const std::string& kind, const nlohmann::json& details) {
    m_next.record(kind, details);
    // Parsed forecast events become readings, never bulletins.
    if (kind == "forecast-cycle" && details.value("step", "") == "parsed") {
        leggiPrevisione(details);
        return;
    }
    if (kind != "bulletin") return;
    const std::string outcome = details.value("outcome", "");
    const bool prova = details.value("test", false);
    Bollettino b;
    b.ora = oraTesto(m_clock.now());
    b.prova = prova;
    if (outcome == "sending") {
        // A second "sending" while one is on air records the first as interrupted, with its items
        // and 0 seconds.
        if (m_inOnda) aggiungi({b.ora, m_vociInOnda, 0, "interrotto", "il bollettino precedente non è finito", prova});
        m_inOnda = true;
        m_inizioMs = m_clock.monotonicMs();
        // The items are taken when sending starts, so the "sent" record lists what was on air.
        m_vociInOnda = m_items ? m_items() : std::vector<std::string>{};
        return;
    }
    if (outcome == "sent") {
        b.voci = m_vociInOnda;
        // On the monotonic clock: sending at 10000 ms and sent at 42500 ms give 32.5 seconds; with
        // nothing on air it is 0.
        b.secondiInOnda = m_inOnda ? double(m_clock.monotonicMs() - m_inizioMs) / 1000.0 : 0;
        b.esito = "inviato";
        m_inOnda = false;
    } else if (outcome == "put off") {
        b.esito = "rinviato";
        b.motivo = "download delle previsioni in corso";
    } else if (outcome == "dropped for traffic") {
        b.esito = "scartato";
        b.motivo = "traffico EchoLink";
    } else if (outcome == "no forecast") {
        b.esito = "scartato";
        b.motivo = "nessuna previsione";
    } else if (outcome == "temperature clip missing") {
        b.esito = "scartato";
        b.motivo = "file vocale della temperatura mancante: " + details.value("file", "");
    } else {
        // Outcomes not listed here leave no record.
        return;
    }
    aggiungi(std::move(b));
}

void Storico::aggiungi(Bollettino b) {
    // Newest last; the oldest drop off the front beyond kBollettini.
    m_bollettini.push_back(std::move(b));
    while (m_bollettini.size() > kBollettini) m_bollettini.pop_front();
    cambiato();
}

void Storico::leggiPrevisione(const nlohmann::json& details) {
    double temperatura = 0, vento = -1;
    // Without a temperature no reading is kept; a wind without a number is stored as -1.
    if (!primoNumero(details.value("TempAttuale", ""), temperatura)) return;
    const std::string testoVento = details.value("VentoAttuale", "");
    size_t velocita = testoVento.find("velocit");
    // The search starts at "velocit", so a number earlier in the text is not taken for the speed.
    if (velocita == std::string::npos || !primoNumero(testoVento.substr(velocita), vento)) vento = -1;
    LocalDateTime now = m_clock.now();
    Lettura l{minuti(now), oraTesto(now), temperatura, vento};
    // Readings more than kOreLetture hours older than the new one are then dropped from the front.
    m_letture.push_back(l);
    while (!m_letture.empty() && l.minuto - m_letture.front().minuto > kOreLetture * 60) m_letture.pop_front();
    cambiato();
}

void Storico::cambiato() {
    // With the replace handler, invalid UTF-8 in a text is substituted instead of making dump
    // throw.
    const std::string json = toJson().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (m_publish) m_publish(json);
    if (m_file.empty()) return;
    try {
        writeFileAtomically(m_file, json + "\n");
        // A failure is told once, and again only after a save has succeeded in between.
        m_erroreDetto = false;
    } catch (const std::exception& e) {
        if (!m_erroreDetto) std::cerr << "Ventoria: storico non salvato: " << e.what() << std::endl;
        m_erroreDetto = true;
    }
}

void Storico::conserva(const std::filesystem::path& file) {
    m_file = file;
    std::ifstream in(file, std::ios::binary);
    // Without a file only the path is kept; nothing is loaded or published.
    if (!in) return;  // no history yet
    std::stringstream text;
    text << in.rdbuf();
    in.close();
    try {
        leggi(nlohmann::json::parse(text.str()));
    } catch (const std::exception& e) {
        // Whatever leggi had already added is discarded along with both lists, and the file is
        // moved aside so that its contents survive the next save; a failed rename is ignored.
        m_bollettini.clear();
        m_letture.clear();
        std::filesystem::path aside = file;
        aside += ".illeggibile";
        std::error_code ec;
        std::filesystem::rename(file, aside, ec);
        std::cerr << "Ventoria: storico illeggibile (" << e.what() << "), spostato in " << aside.string()
                  << std::endl;
        return;
    }
    if (m_publish) m_publish(toJson().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// The history as toJson() wrote it: bulletins newest first, readings oldest first. Throws on
// anything else.
void Storico::leggi(const nlohmann::json& saved) {
    if (!saved.is_object()) throw std::invalid_argument("non è un oggetto JSON");
    const nlohmann::json& bollettini = saved.at("bollettini");
    const nlohmann::json& letture = saved.at("letture");
    if (!bollettini.is_array() || !letture.is_array()) throw std::invalid_argument("elenchi mancanti");
    // Saved newest first, so walking backwards restores the oldest-first order of the list.
    for (auto it = bollettini.rbegin(); it != bollettini.rend(); ++it) {
        Bollettino b;
        b.ora = it->at("ora").get<std::string>();
        b.voci = it->at("voci").get<std::vector<std::string>>();
        b.secondiInOnda = it->at("secondi").get<double>();
        b.esito = it->at("esito").get<std::string>();
        b.motivo = it->at("motivo").get<std::string>();
        b.prova = it->at("prova").get<bool>();
        m_bollettini.push_back(std::move(b));
    }
    while (m_bollettini.size() > kBollettini) m_bollettini.pop_front();
    // Readings must come oldest first; one older than the reading before it rejects the whole
    // file.
    for (const nlohmann::json& l : letture) {
        Lettura r{l.at("minuto").get<int64_t>(), l.at("ora").get<std::string>(), l.at("temperatura").get<double>(),
                  l.at("vento").get<double>()};
        if (!m_letture.empty() && r.minuto < m_letture.back().minuto)
            throw std::invalid_argument("letture fuori ordine");
        m_letture.push_back(std::move(r));
    }
    // Readings older than 48 hours before now are no longer shown.
    const int64_t adesso = minuti(m_clock.now());
    while (!m_letture.empty() && adesso - m_letture.front().minuto > kOreLetture * 60) m_letture.pop_front();
}

nlohmann::json Storico::toJson() const {
    nlohmann::json bollettini = nlohmann::json::array();
    // Bulletins are written newest first, the reverse of the list; readings keep their
    // oldest-first order.
    for (auto it = m_bollettini.rbegin(); it != m_bollettini.rend(); ++it)
        bollettini.push_back({{"ora", it->ora},
                              {"voci", it->voci},
                              {"secondi", it->secondiInOnda},
                              {"esito", it->esito},
                              {"motivo", it->motivo},
                              {"prova", it->prova}});
    nlohmann::json letture = nlohmann::json::array();
    for (const Lettura& l : m_letture)
        letture.push_back({{"minuto", l.minuto}, {"ora", l.ora}, {"temperatura", l.temperatura}, {"vento", l.vento}});
    return {{"bollettini", bollettini}, {"letture", letture}};
}

}  // namespace ventoria
