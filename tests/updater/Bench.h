#pragma once
// The updater in virtual time, for tests: its window with simulated processes (the downloader
// stand-in serves fixtures), scripted message boxes and a program folder of its own.
#include <gtest/gtest.h>
#include <sodium.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "platform/ProgramFile.h"
#include "platform/sim/JsonLinesTimeline.h"
#include "platform/sim/ScriptedMessageBoxes.h"
#include "platform/sim/SimProcesses.h"
#include "platform/sim/VirtualClock.h"
#include "platform/sim/VirtualEventLoop.h"
#include "updater/FrmMain.h"
#include "../TestKeys.h"

namespace ventoria::test {

namespace fs = std::filesystem;

inline fs::path freshFolder(const std::string& tag) {
    static std::mt19937_64 rng(std::random_device{}());
    fs::path p = fs::temp_directory_path() / ("ventoria-updater-" + tag + "-" + std::to_string(rng()));
    fs::create_directories(p);
    return p;
}

inline void writeFile(const fs::path& p, const std::string& content) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
}

// The file's bytes; nothing when there is no regular file.
inline std::optional<std::string> readFile(const fs::path& p) {
    std::error_code ec;
    if (!fs::is_regular_file(p, ec)) return std::nullopt;
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Passes every call on, keeping what was started (when, and the whole request); a program
// whose file name is listed in failures does not start and throws that error instead.
class SpyProcesses : public Processes {
public:
    struct Started {
        int64_t t;
        ProcessLaunch launch;
        int32_t pid;
    };
    SpyProcesses(Processes& inner, const EventLoop& loop) : m_inner(inner), m_loop(loop) {}
    int32_t start(const ProcessLaunch& launch) override {
        if (auto f = failures.find(launch.program.filename().string()); f != failures.end())
            throw Error(f->second, "cannot start " + launch.program.string());
        int32_t pid = m_inner.start(launch);
        started.push_back({m_loop.nowMs(), launch, pid});
        return pid;
    }
    std::optional<int32_t> exitStatus(int32_t pid) override { return m_inner.exitStatus(pid); }
    void terminate(int32_t pid, int32_t exitCode) override { m_inner.terminate(pid, exitCode); }
    int terminateByImageName(const std::string& name) override { return m_inner.terminateByImageName(name); }
    int32_t currentProcessId() const override { return m_inner.currentProcessId(); }

    // The starts of one program (by file name).
    std::vector<Started> of(const std::string& name) const {
        std::vector<Started> out;
        for (const Started& s : started)
            if (s.launch.program.filename() == name) out.push_back(s);
        return out;
    }

    std::vector<Started> started;
    std::map<std::string, int32_t> failures;

private:
    Processes& m_inner;
    const EventLoop& m_loop;
};

// The built-in download area.
inline const std::string kBase = "https://ventoria.example.org/download/";
inline const std::string kVecchio = "#!/bin/sh\n# Ventoria v1.0.2024\n";
inline const std::string kNuovo = "#!/bin/sh\n# Ventoria v1.1.2024\n";

struct Bench {
    fs::path folder = freshFolder("folder");
    fs::path fixtures = freshFolder("fixtures");
    TimeZoneRule rule = TimeZoneRule::parse("Europe/Rome");
    VirtualEventLoop loop;
    VirtualClock clock{loop, utcFromLocal(2026, 12, 12, 10, 30, 0, rule), rule};
    std::ostringstream timelineText;
    JsonLinesTimeline timeline{timelineText, loop, clock};
    ScriptedMessageBoxes boxes{&loop, &timeline};
    SimProcesses sim{loop, &timeline};
    SpyProcesses processes{sim, loop};
    UpdaterServices services{clock, loop, boxes, processes, timeline, folder};
    KeyPair key;
    std::unique_ptr<FrmMain> frm;
    std::vector<std::string> unhandled;

    // A program folder with Ventoria (kVecchio), the downloader and the installation settings
    // holding the test's public key.
    Bench() {
        writeFile(folder / programFile("Ventoria"), kVecchio);
        writeFile(folder / programFile("wget"), "#!stand-in\n");
        installazione("ChiavePubblica=" + key.publicHex() + "\n");
        loop.setUnhandledReporter(
            [this](const std::string& w, const std::string& what) { unhandled.push_back(w + ": " + what); });
        frm = std::make_unique<FrmMain>(services);
    }
    ~Bench() {
        frm.reset();
        std::error_code ec;
        fs::remove_all(folder, ec);
        fs::remove_all(fixtures, ec);
    }

    // installazione.ini: the city code, then the given lines.
    void installazione(const std::string& lines) {
        writeFile(folder / "installazione.ini", "CodiceCitta=12345\nNomeCitta=reggio+di+calabria\n" + lines);
    }
    // Serves url (below kBase) with bytes for the downloader stand-in; each download takes ms.
    void serve(const std::string& name, const std::string& bytes, int64_t ms = 500) {
        writeFile(fixtures / name, bytes);
        sim.serve(kBase + name, fixtures / name, ms);
    }
    // Publishes a new Ventoria.dat with its signature.
    void pubblica(const std::string& bytes, int64_t ms = 500) {
        serve("Ventoria.dat", bytes, ms);
        serve("Ventoria.dat.sig", key.sign(bytes));
    }
    // Runs fn at virtual time ms.
    void at(int64_t ms, std::function<void()> fn) { loop.schedule(ms, std::move(fn)); }

    // Loads the window at 0 and runs up to a minute; the time the updater ended (-1: it did not).
    int64_t run() {
        loop.schedule(
            0, [this] { frm->Form_Load(); }, "Form_Load");
        loop.runUntil(60000);
        return loop.quitting() ? loop.nowMs() : -1;
    }

    // What a person sees and what lies in the program folder at one moment.
    struct Foto {
        std::string label1, label2;
        int barra = 0;
        std::optional<std::string> ventoria, old, dat, sig;
        bool operator==(const Foto&) const = default;
    };
    Foto foto() {
        Form& f = frm->form();
        return {f("Label1").caption(),
                f("Label2").caption(),
                f("ProgBarXP1").value(),
                readFile(folder / programFile("Ventoria")),
                readFile(folder / "Ventoria.old"),
                readFile(folder / "Ventoria.dat"),
                readFile(folder / "Ventoria.dat.sig")};
    }
    // Takes a Foto at each of the given times.
    std::map<int64_t, Foto>& fotoAlle(std::vector<int64_t> times) {
        for (int64_t t : times) at(t, [this, t] { foto_[t] = foto(); });
        return foto_;
    }

private:
    std::map<int64_t, Foto> foto_;
};

inline std::ostream& operator<<(std::ostream& o, const Bench::Foto& f) {
    auto file = [](const std::optional<std::string>& s) {
        return s ? "\"" + *s + "\"" : std::string("(none)");
    };
    return o << "{Label1 \"" << f.label1 << "\", Label2 \"" << f.label2 << "\", bar " << f.barra
             << ", Ventoria " << file(f.ventoria) << ", .old " << file(f.old) << ", .dat " << file(f.dat)
             << ", .sig " << (f.sig ? "present" : "(none)") << "}";
}

}  // namespace ventoria::test
