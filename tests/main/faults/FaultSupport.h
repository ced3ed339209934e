#pragma once
// What the fault scenarios share: a program with real forecast cycles, the checks of a sound
// state after a fault (whole log records, released transmitter, the timers that should run),
// the means to make the program folder read-only or the disk full, and an independent model
// of the bulletin scheduler's rules to compare the on-air outcome with.
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "../bulletin/BulletinSupport.h"

namespace ventoria::test::faults {

namespace fs = std::filesystem;

inline const std::string kUrlMeteo = "https://meteo.test/box/previsioni.php?citta=12345&type=tri1";
inline const std::string kUrlMare = "https://meteo.test/box/previsioni.php?citta=12345&type=sea1";

inline fs::path forecastFixture(const std::string& name) {
    return fs::path(VENTORIA_TEST_DATA) / "forecast" / name;
}

// Valid clips for every temperature a page can give and for the standard forecast's items,
// so that every bulletin of a run with real pages can be played.
inline void writePlayableClips(const fs::path& folder) {
    writeStandardClips(folder);
    for (int n = -20; n <= 50; ++n) writeClip(folder, "temp/T" + std::to_string(n) + ".WAV", 100);
}

// A program started at 10:00 on 12 December whose forecast cycles fetch the standard-time pages;
// the first cycle starts on its own 61 s later.
struct ProgrammaConCicli {
    ProgrammaConCicli() : h(2026, 12, 12, 10, 0, 0) {
        writePlayableClips(h.folder);
        h.processes->serve(kUrlMeteo, forecastFixture("meteo_solare.txt"), 1000);
        h.processes->serve(kUrlMare, forecastFixture("mare_solare.txt"), 1000);
    }
    FrmTemp& start() {
        frm = &h.start();
        return *frm;
    }
    Harness h;
    FrmTemp* frm = nullptr;
};

// One record of errori.log.
struct LogRecord {
    std::string head;  // line 1
    std::optional<std::string> line2;
};

// The records of errori.log (none when the file does not exist). Every record must be whole:
// its head line, the step line where the writer has one, then 80 "-"; every line ended by
// CR LF, nothing after the last record. A broken record fails the test.
inline std::vector<LogRecord> logRecords(const fs::path& file) {
    std::vector<LogRecord> out;
    std::error_code ec;
    if (!fs::exists(file, ec)) return out;
    const std::string text = readFile(file);
    static const std::regex kHead(
        R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d - Errore interno codice( \d+|-\d+) nella Sub (Form_Load |TimerLibero_Timer |TimerOrario|TimerElabora_Timer ))");
    const std::string dashes(80, '-');
    std::vector<std::string> lines;
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find("\r\n", from);
        if (end == std::string::npos) {
            ADD_FAILURE() << "errori.log ends inside a line: '" << text.substr(from) << "'";
            return out;
        }
        lines.push_back(text.substr(from, end - from));
        from = end + 2;
    }
    for (size_t i = 0; i < lines.size();) {
        LogRecord r;
        r.head = lines[i];
        if (!std::regex_match(r.head, kHead)) {
            ADD_FAILURE() << "errori.log line " << i + 1 << " is no record head: '" << r.head << "'";
            return out;
        }
        ++i;
        if (i < lines.size() && lines[i] != dashes) r.line2 = lines[i++];
        if (i >= lines.size() || lines[i] != dashes) {
            ADD_FAILURE() << "the record '" << r.head << "' of errori.log has no closing line";
            return out;
        }
        ++i;
        out.push_back(r);
    }
    return out;
}

// The program runs on, idle: no cycle under way, the scheduler ticking, the transmitter
// released, nothing escaped from a handler, every log record whole.
inline void expectIdleAndSound(Harness& h, bool linkPollRuns) {
    FrmTemp& frm = *h.frm;
    EXPECT_FALSE(h.loop.quitting());
    EXPECT_EQ(frm.DownInCorso, 0);
    EXPECT_TRUE(frm.timer("TimerOrario").enabled());
    for (const char* t : {"TimerD", "TimerElabora", "TimerPic", "Timer5"})
        EXPECT_FALSE(frm.timer(t).enabled()) << t;
    EXPECT_EQ(frm.timer("TimerLOC").enabled(), linkPollRuns);
    EXPECT_FALSE(h.node->pttOn());
    EXPECT_FALSE(h.form()("ShapeTX").visible());
    EXPECT_TRUE(h.unhandled.empty()) << (h.unhandled.empty() ? "" : h.unhandled.front());
    EXPECT_TRUE(h.boxes->shown().empty());
    EXPECT_FALSE(fs::exists(h.folder / "infom.rig"));
    logRecords(h.folder / "errori.log");
}

// The program folder becomes read-only for the program: the folder and the files named get
// no write permission, and the file-system user of this thread becomes an unprivileged one,
// for whom permissions hold (root ignores them). Everything is given back at the end.
class CartellaSolaLettura {
public:
    CartellaSolaLettura(const fs::path& folder, std::vector<fs::path> files)
        : m_folder(folder), m_files(std::move(files)) {
        chmod(m_folder.c_str(), 0555);
        for (const fs::path& f : m_files) chmod(f.c_str(), 0444);
        setfsuid(kNobody);
        m_active = setfsuid(uid_t(-1)) == kNobody;
    }
    ~CartellaSolaLettura() {
        setfsuid(0);
        chmod(m_folder.c_str(), 0755);
        for (const fs::path& f : m_files) chmod(f.c_str(), 0644);
    }
    // False when the system refused the change of user: the folder is then not read-only.
    bool active() const { return m_active; }

private:
    static constexpr uid_t kNobody = 65534;
    fs::path m_folder;
    std::vector<fs::path> m_files;
    bool m_active = false;
};

// The disk is full for every file past `bytes`: writes beyond it fail with EFBIG (the signal
// that would end the process is ignored meanwhile). The limit and the signal are given back.
class DiscoPieno {
public:
    explicit DiscoPieno(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_old;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~DiscoPieno() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
        // Standard error sent to a file met the limit too: its stream works again.
        std::cerr.clear();
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = SIG_DFL;
};

// The bulletin scheduler's rules, tick by tick, kept apart from the program: minutes 15 and 40
// start the forecast cycle (or, with traffic, a wait for the traffic to end) and are not
// counted; a bulletin is due every `period` counted minutes, or at minute 45 (and at the next
// minute when that one was put off); a due bulletin is put off at minutes 15 and 40 and while
// a download runs, dropped for traffic when sending only without traffic, and not sent
// without a forecast.
struct RegoleBollettino {
    int16_t period = 15;
    bool at45 = false;
    bool onlyWithoutTraffic = false;
};

class ModelloScheduler {
public:
    explicit ModelloScheduler(RegoleBollettino rules) : m_rules(rules) {}

    struct Esito {
        std::optional<std::string> bulletin;  // "sent", "put off", "dropped for traffic", "no forecast"
        bool startsCycle = false;
        bool startsWait = false;
    };

    Esito tick(int minute, bool traffic, bool downloading, bool started, bool forecast) {
        Esito e;
        if (!m_rules.at45) m_putOffAt45 = false;
        if ((minute == 15 || minute == 40) && started) {
            if (!traffic) {
                m_waiting = false;
                e.startsCycle = true;
                return e;
            }
            if (!m_waiting) {
                m_waiting = true;
                e.startsWait = true;
                return e;
            }
        }
        ++m_counted;
        const bool due = m_rules.at45 ? (minute == 45 || m_putOffAt45) : m_counted >= m_rules.period;
        if (!due) return e;
        if (minute == 15 || minute == 40 || downloading) {
            --m_counted;
            if (m_rules.at45) m_putOffAt45 = true;
            e.bulletin = "put off";
            return e;
        }
        m_putOffAt45 = false;
        m_counted = 0;
        if (m_rules.onlyWithoutTraffic && traffic)
            e.bulletin = "dropped for traffic";
        else if (!forecast)
            e.bulletin = "no forecast";
        else
            e.bulletin = "sent";
        return e;
    }
    // A poll of the traffic wait: true when it starts the cycle that waited.
    bool poll(bool traffic) {
        if (!m_waiting || traffic) return false;
        m_waiting = false;
        return true;
    }
    bool waiting() const { return m_waiting; }

private:
    RegoleBollettino m_rules;
    int m_counted = 0;
    bool m_waiting = false;
    bool m_putOffAt45 = false;
};

// The bulletin outcomes the program reported, as the scheduler decided them.
inline bool isDecision(const std::string& outcome) {
    return outcome == "sent" || outcome == "put off" || outcome == "dropped for traffic" ||
           outcome == "no forecast" || outcome == "temperature clip missing";
}

// Compares a run with the scheduler's rules. It is fed the scheduler's ticks (time and the wall
// minute the clock showed) and the program's timeline events in order; verifyUntil() then runs
// the rules over the ticks, with the traffic the test injected and with the downloads that were
// running (from the cycles' start and end events), and compares what falls due, is put off,
// dropped or sent, and when forecast cycles start (at minutes 15 and 40, or at the first poll of
// the traffic wait, every 5 s, that finds no traffic), with what the program did. The very first
// cycle, started by the start-up timers, is not the scheduler's and is only taken as the moment
// from which minutes 15 and 40 start cycles.
class Verifica {
public:
    explicit Verifica(RegoleBollettino rules) : m_model(rules) {}

    std::function<bool(int64_t)> trafficAt = [](int64_t) { return false; };
    std::function<std::string(int64_t)> label = [](int64_t t) { return std::to_string(t); };

    void tick(int64_t t, int minute) { m_ticks.push_back({t, minute}); }
    void event(const nlohmann::json& e) {
        const std::string kind = e["kind"];
        const int64_t t = e["t"];
        if (kind == "forecast-cycle") {
            const std::string step = e["step"];
            if (step == "CaricaDatiTemp") {
                if (!m_firstStart) {
                    m_firstStart = t;
                } else {
                    m_observedStarts.push_back(t);
                }
                if (m_cycles.empty() || m_cycles.back().end >= 0) m_cycles.push_back({t});
            } else if ((step == "end" || step == "non rilevabile" || step == "malformed page") &&
                       !m_cycles.empty() && m_cycles.back().end < 0) {
                m_cycles.back().end = t;
                m_cycles.back().parsed = step == "end";
            }
        } else if (kind == "bulletin" && isDecision(e["outcome"])) {
            m_observed.push_back({t, e["outcome"]});
        } else if (kind == "node" && e["action"] == "ptt-on") {
            m_keyings.push_back(t);
        }
    }

    // Runs the rules over the ticks up to `until` and compares; a cycle still running at
    // `until` must have started less than a minute before. `until` lies well after the last
    // tick before it (a bulletin has been decided and sent by then).
    void verifyUntil(int64_t until) {
        std::vector<std::string> expected, observed, expectedStarts, observedStarts, sent, keyed;
        size_t used = 0;
        for (; used < m_ticks.size() && m_ticks[used].t <= until; ++used) {
            const auto [t, minute] = m_ticks[used];
            // Polls of the traffic wait before this tick.
            while (m_model.waiting() && m_nextPoll < t) {
                if (m_model.poll(trafficAt(m_nextPoll))) expectedStarts.push_back(label(m_nextPoll));
                m_nextPoll += 5000;
            }
            const bool started = m_firstStart && *m_firstStart < t;
            bool busy = false, forecast = false;
            for (const Ciclo& c : m_cycles) {
                if (c.start < t && (c.end < 0 || c.end > t)) busy = true;
                if (c.end >= 0 && c.end < t) forecast = c.parsed;
            }
            const ModelloScheduler::Esito r = m_model.tick(minute, trafficAt(t), busy, started, forecast);
            if (r.startsCycle) expectedStarts.push_back(label(t));
            if (r.startsWait) m_nextPoll = t + 5000;
            if (r.bulletin) {
                expected.push_back(label(t) + " " + *r.bulletin);
                ++counts[*r.bulletin];
                if (*r.bulletin == "sent") sent.push_back(label(t));
            }
            // What the program did at this tick (a bulletin is decided, and sent, within seconds).
            const int64_t next = used + 1 < m_ticks.size() ? m_ticks[used + 1].t : t + 60000;
            for (const auto& [at, outcome] : m_observed)
                if (at >= t && at < next) observed.push_back(label(t) + " " + outcome);
            for (int64_t at : m_keyings)
                if (at >= t && at < next) keyed.push_back(label(t));
        }
        while (m_model.waiting() && m_nextPoll <= until) {
            if (m_model.poll(trafficAt(m_nextPoll))) expectedStarts.push_back(label(m_nextPoll));
            m_nextPoll += 5000;
        }
        for (int64_t s : m_observedStarts)
            if (s <= until) observedStarts.push_back(label(s));
        EXPECT_EQ(observed, expected);
        EXPECT_EQ(keyed, sent);
        EXPECT_EQ(observedStarts, expectedStarts);
        for (const Ciclo& c : m_cycles) {
            EXPECT_LT((c.end < 0 ? until : c.end) - c.start, 60000)
                << "a cycle started at " << label(c.start);
        }
        // Keep only what later ticks still need.
        m_ticks.erase(m_ticks.begin(), m_ticks.begin() + used);
        std::erase_if(m_observed, [&](const auto& o) { return o.first < until; });
        std::erase_if(m_keyings, [&](int64_t k) { return k < until; });
        std::erase_if(m_observedStarts, [&](int64_t s) { return s <= until; });
        if (m_cycles.size() > 3) m_cycles.erase(m_cycles.begin(), m_cycles.end() - 3);
    }

    std::map<std::string, int> counts;

private:
    struct Tick {
        int64_t t;
        int minute;
    };
    struct Ciclo {
        int64_t start;
        int64_t end = -1;
        bool parsed = false;
    };
    ModelloScheduler m_model;
    std::vector<Tick> m_ticks;
    std::vector<Ciclo> m_cycles;
    std::optional<int64_t> m_firstStart;
    std::vector<int64_t> m_observedStarts, m_keyings;
    std::vector<std::pair<int64_t, std::string>> m_observed;
    int64_t m_nextPoll = 0;
};

}  // namespace ventoria::test::faults
