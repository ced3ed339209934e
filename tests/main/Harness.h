#pragma once
// A whole Ventoria in virtual time, for tests: the main window with a simulated node,
// simulated processes, scripted message boxes and a program folder of its own.
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "main/frame/FrmTemp.h"
#include "platform/sim/JsonLinesTimeline.h"
#include "platform/sim/NodeCommands.h"
#include "platform/sim/ScriptedMessageBoxes.h"
#include "platform/sim/SimProcesses.h"
#include "platform/sim/SimulatedNode.h"
#include "platform/sim/VirtualClock.h"
#include "platform/sim/VirtualEventLoop.h"

namespace ventoria::test {

inline std::filesystem::path freshFolder(const std::string& tag) {
    static std::mt19937_64 rng(std::random_device{}());
    auto p = std::filesystem::temp_directory_path() / ("ventoria-test-" + tag + "-" + std::to_string(rng()));
    std::filesystem::create_directories(p);
    return p;
}

inline void writeFile(const std::filesystem::path& p, const std::string& content) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
}

// The voice clips the installation check asks for: the 71 temperature clips and the city's name.
inline void installVoiceClips(const std::filesystem::path& folder) {
    for (int n = -20; n <= 50; ++n) writeFile(folder / "temp" / ("T" + std::to_string(n) + ".WAV"), "RIFF");
    writeFile(folder / "citta.wav", "RIFF");
}

// True when the folder's file system takes names that differ only in letter case for one file.
inline bool fileNamesIgnoreCase(const std::filesystem::path& folder) {
    const std::filesystem::path probe = folder / "maiuscole.prova";
    { std::ofstream(probe) << "x"; }
    std::error_code ec;
    const bool same = std::filesystem::exists(folder / "MAIUSCOLE.PROVA", ec);
    std::filesystem::remove(probe, ec);
    return same;
}

inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// With the updater and both waiting animations in place the start-up splash closes at its
// station-list check, this long after it was shown; the main window's start-up then goes on.
inline constexpr int kSplashMs = 5000;

struct Harness {
    std::filesystem::path folder;
    TimeZoneRule rule = TimeZoneRule::parse("Europe/Rome");
    VirtualEventLoop loop;
    std::unique_ptr<VirtualClock> clock;
    std::ostringstream timelineText;
    std::unique_ptr<JsonLinesTimeline> timeline;
    std::unique_ptr<ScriptedMessageBoxes> boxes;
    std::unique_ptr<SimProcesses> processes;
    std::unique_ptr<SimulatedNode> node;
    std::unique_ptr<Services> services;
    InstallationSettings installation;
    std::unique_ptr<FrmTemp> frm;
    std::vector<std::string> unhandled;

    // Starts the clock at a local time; the program folder gets the installed pictures,
    // the downloader, the wind clip and the clips the installation check asks for unless
    // the test removes them afterwards. The program may run from that folder.
    explicit Harness(int y = 2026, int mo = 12, int d = 12, int h = 10, int mi = 30, int s = 0) {
        folder = freshFolder("frm");
        clock = std::make_unique<VirtualClock>(loop, utcFromLocal(y, mo, d, h, mi, s, rule), rule);
        timeline = std::make_unique<JsonLinesTimeline>(timelineText, loop, *clock);
        boxes = std::make_unique<ScriptedMessageBoxes>(&loop, timeline.get());
        processes = std::make_unique<SimProcesses>(loop, timeline.get());
        node = std::make_unique<SimulatedNode>(loop, *clock, timeline.get());
        processes->registerImage("EchoLink.exe", [this] { node->terminate(); });
        for (const char* c : {"callsign IQ0TST-L", "name Nodo di prova", "stationlist 1"}) applyNodeCommand(*node, c);
        loop.setUnhandledReporter([this](const std::string& w, const std::string& what) { unhandled.push_back(w + ": " + what); });
        std::filesystem::copy(std::filesystem::path(VENTORIA_SOURCE_DIR) / "resources", folder,
                              std::filesystem::copy_options::recursive);
        writeFile(folder / "wget119", "#!stand-in\n");
        writeFile(folder / "wget", "#!stand-in\n");
        // The updater is in place, as resources/ brings the waiting animations: the start-up
        // splash has nothing to fetch and closes at its station-list check, 5 s after the load.
        writeFile(folder / "aggiorna_brezzolo", "#!stand-in\n");
        writeFile(folder / "vento" / "psse.wav", "RIFF");
        installVoiceClips(folder);
        installation.CodiceCitta = "12345";
        installation.NomeCitta = "reggio+di+calabria";
        installation.NominativoStazione = "IQ0TST";
        installation.IndirizzoMeteo = "https://meteo.test";
    }
    ~Harness() {
        frm.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    FrmTemp& create() {
        services = std::make_unique<Services>(Services{*clock, loop, *boxes, *processes, *node, *timeline, folder, {}});
        services->installationFolders = {folder};
        frm = std::make_unique<FrmTemp>(*services, installation);
        return *frm;
    }
    // Creates the window (unless the test already did) and runs its start-up as the program does.
    FrmTemp& start() {
        if (!frm) create();
        loop.schedule(loop.nowMs(), [this] { frm->Form_Load(); }, "Form_Load");
        loop.runUntil(loop.nowMs());
        return *frm;
    }
    bool runFor(int64_t ms) { return loop.runFor(ms); }
    Form& form() { return frm->form(); }
    std::string caption(const std::string& name, int index = -1) { return form()(name, index).caption(); }
    std::vector<std::string> runningTimers() {
        std::vector<std::string> out;
        for (const auto& [name, t] : frm->timers())
            if (t->enabled()) out.push_back(name);
        return out;
    }
    std::vector<nlohmann::json> events(const std::string& kind) {
        std::vector<nlohmann::json> out;
        std::istringstream in(timelineText.str());
        std::string line;
        while (std::getline(in, line)) {
            auto j = nlohmann::json::parse(line);
            if (j["kind"] == kind) out.push_back(j);
        }
        return out;
    }
};

}  // namespace ventoria::test
