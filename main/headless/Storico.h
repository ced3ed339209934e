#pragma once
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Clock.h"
#include "platform/Timeline.h"

namespace ventoria {

// The history the web page shows: the last 200 bulletins (time, items, seconds on the air,
// outcome and why) and 48 hours of forecast temperature and wind. It reads the program's
// timeline ("bulletin" and "forecast-cycle parsed" records) and passes every record on. Kept in
// a file, the history outlives a restart of the service.
class Storico : public Timeline {
public:
    static constexpr size_t kBollettini = 200;
    static constexpr int64_t kOreLetture = 48;

    struct Bollettino {
        std::string ora;                 // "dd/mm/yyyy hh:mm"
        std::vector<std::string> voci;   // the items of a bulletin that went out
        double secondiInOnda = 0;
        std::string esito;               // "inviato", "scartato", "rinviato", "interrotto"
        std::string motivo;
        bool prova = false;              // a test send from the settings page
    };
    struct Lettura {
        int64_t minuto;      // minutes since 1/1/1970 in local time
        std::string ora;
        double temperatura;  // °C
        double vento;        // km/h; negative when the forecast gave none
    };

    // items: what a bulletin says now (read when it starts). publish: receives the history
    // as JSON after every change.
    Storico(const Clock& clock, Timeline& next, std::function<std::vector<std::string>()> items,
            std::function<void(const std::string& json)> publish);

    // From now on the history is kept in file: what the file holds is read back first, and the
    // file is written again (atomically) after every change. A file that cannot be read as a
    // history is moved aside to "<file>.illeggibile" and the history starts empty; a file that
    // cannot be written is told on standard error once, and the history goes on in memory.
    void conserva(const std::filesystem::path& file);

    void record(const std::string& kind, const nlohmann::json& details) override;
    nlohmann::json toJson() const;
    const std::deque<Bollettino>& bollettini() const { return m_bollettini; }
    const std::deque<Lettura>& letture() const { return m_letture; }

private:
    void aggiungi(Bollettino b);
    void leggiPrevisione(const nlohmann::json& details);
    void cambiato();
    void leggi(const nlohmann::json& saved);

    const Clock& m_clock;
    Timeline& m_next;
    std::function<std::vector<std::string>()> m_items;
    std::function<void(const std::string&)> m_publish;
    std::deque<Bollettino> m_bollettini;
    std::deque<Lettura> m_letture;
    bool m_inOnda = false;
    int64_t m_inizioMs = 0;
    std::vector<std::string> m_vociInOnda;
    std::filesystem::path m_file;
    bool m_erroreDetto = false;
};

// The first number in a text ("-3", "12,5", "velocità 15 Km/h"), if any.
bool primoNumero(const std::string& text, double& out);

}  // namespace ventoria
