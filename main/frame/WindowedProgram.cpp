// Ventoria's start-up in real time, written once for every toolkit (main/main.cpp with Qt,
// main/main_windows.cpp with Win32), and its command line.
#include "main/frame/WindowedProgram.h"

#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>

#include "common/InstallationSettings.h"
#include "main/frame/FirstRunForm.h"
#include "main/frame/FrmTemp.h"
#include "main/frame/InstallCheck.h"
#include "main/frame/Splash.h"
#include "main/ground/Services.h"
#include "main/node/NodoInUso.h"
#include "main/sim/Scenario.h"
#include "main/sim/SimulationRun.h"
#include "main/sim/UserEvents.h"
#include "main/update/FrmDownl.h"
#include "platform/Timeline.h"
#include "platform/Utf8Path.h"
#include "platform/sim/NodeCommands.h"
#include "platform/sim/SimulatedNode.h"

namespace ventoria {

namespace fs = std::filesystem;

// Prints the usage text in Italian; the installation folder is streamed between the literals from
// kCartellaInstallazione, so the text names the folder of the system the build targets.
void ventoriaUsage(std::ostream& out) {
    out << "uso: Ventoria [--simulate SCENARIO [--timeline FILE]]\n"
           "              [--node-setup FILE] [--node-control FILE] [--recordings DIR]\n"
           "              [--screenshot FILE.png] [--quit-after SECONDS] [--events FILE]\n"
           "     Ventoria --help | --version\n"
           "\n"
           "Ventoria scarica le previsioni meteo della città scelta e, secondo l'orario, le legge\n"
           "sul nodo EchoLink. Si avvia dalla cartella d'installazione "
        << kCartellaInstallazione
        << "; al primo avvio\n"
           "chiede la città e il nominativo.\n"
           "\n"
           "  --simulate SCENARIO   esegue lo scenario in tempo virtuale, senza finestre\n"
           "  --timeline FILE       scrive la cronologia della simulazione in FILE\n"
           "  --node-setup FILE     impostazioni del nodo simulato\n"
           "  --node-control FILE   file di controllo del nodo simulato (nodo-controllo.txt)\n"
           "  --recordings DIR      registra in DIR quello che va in onda sul nodo simulato\n"
           "  --screenshot FILE.png salva un'immagine della finestra e termina\n"
           "  --quit-after SECONDS  termina dopo SECONDS secondi\n"
           "  --events FILE         clic e immagini a tempo (la dimostrazione)\n"
           "  --help                mostra questo aiuto\n"
           "  --version             mostra la versione\n";
}

// Walks the arguments once, and each option but Qt's takes the following argument as its value; a
// repeated option overwrites the earlier value. An unknown argument or a missing value returns
// false at once and leaves o partly filled, e.g. {"--quit-after", "5"} sets quitAfter to 5.0 but
// {"--quit-after"} alone returns false.
bool parseProgramOptions(const std::vector<std::string>& a, ProgramOptions& o) {
    for (size_t i = 0; i < a.size(); ++i) {
        // Moves i onto the value, so the loop's own ++i lands on the next option; false when the
        // option is the last argument.
        auto value = [&](std::string& into) {
            if (i + 1 >= a.size()) return false;
            into = a[++i];
            return true;
        };
        std::string q;
        if (a[i] == "--simulate") {
            if (!value(o.simulate)) return false;
        } else if (a[i] == "--timeline") {
            if (!value(o.timelineFile)) return false;
        } else if (a[i] == "--screenshot") {
            if (!value(o.screenshot)) return false;
        } else if (a[i] == "--quit-after") {
            if (!value(q)) return false;
            // std::stod throws on text that starts with no number and on an out-of-range value,
            // and any throw fails the parse; trailing text is accepted, so "5s" gives 5.
            try {
                o.quitAfter = std::stod(q);
            } catch (...) {
                return false;
            }
        } else if (a[i] == "--node-setup") {
            if (!value(o.nodeSetup)) return false;
        } else if (a[i] == "--node-control") {
            if (!value(o.nodeControl)) return false;
        } else if (a[i] == "--recordings") {
            if (!value(o.recordings)) return false;
        } else if (a[i] == "--events") {
            if (!value(o.events)) return false;
        } else if (a[i].rfind("-platform", 0) == 0 || a[i].rfind("-style", 0) == 0) {
            ++i;  // Qt's own options
        } else {
            return false;
        }
    }
    return true;
}

// The timeline goes to the --timeline file, opened binary, or else to out; any std::exception, an
// unwritable timeline file included, is printed to err and gives status 2, otherwise
// runSimulation's status is returned.
int simulateScenario(const ProgramOptions& o, std::ostream& out, std::ostream& err) {
    try {
        Scenario s = Scenario::load(pathFromUtf8(o.simulate));
        if (!o.timelineFile.empty()) {
            std::ofstream file(pathFromUtf8(o.timelineFile), std::ios::binary);
            if (!file) throw std::invalid_argument("cannot write " + o.timelineFile);
            return runSimulation(s, file);
        }
        return runSimulation(s, out);
    } catch (const std::exception& e) {
        err << "Ventoria: " << e.what() << std::endl;
        return 2;
    }
}

// The order is fixed: installation values, then the node built from them, then the services the
// main window needs, and only then the windows, the timed events and the event loop.
int runWindowedVentoria(const ProgramOptions& o, WindowToolkit& toolkit, const fs::path& folder,
                        const fs::path& devFolder, std::ostream& err) {
    EventLoop& loop = toolkit.loop();
    MessageBoxes& boxes = toolkit.boxes();
    NullTimeline timeline;

    std::optional<InstallationSettings> installation;
    try {
        // A throw means the settings exist but cannot be used: an error box, then status 1; an
        // empty result means there are none yet.
        installation = InstallationSettings::load(folder);
    } catch (const std::exception& e) {
        boxes.show({MsgIcon::Error, MsgButtons::Ok, "", e.what()});
        return 1;
    }
    if (!installation) {
        // First run: ask for the installation values.
        FirstRunForm first(folder, boxes);
        auto firstView = toolkit.show(first.form());
        // ask runs the loop until the form is answered; firstView keeps the form shown meanwhile,
        // and an empty answer ends the program with status 0.
        installation = first.ask(loop);
        if (!installation) return 0;
    }

    // The node software, as the installation chooses it; the simulated node takes its set-up,
    // its control file ("nodo-controllo.txt" in the program folder unless told otherwise) and
    // its recordings.
    std::optional<NodoInUso> nodo;
    try {
        // The node's control file defaults to "nodo-controllo.txt" in the program folder when
        // --node-control is not given.
        NodoOpzioni opzioni{o.nodeSetup,
                            o.nodeControl.empty() ? utf8Name(folder / "nodo-controllo.txt") : o.nodeControl,
                            o.recordings};
        nodo.emplace(loop, toolkit.clock(), *installation, folder, opzioni);
    } catch (const std::exception& e) {
        boxes.show({MsgIcon::Error, MsgButtons::Ok, "", e.what()});
        return 1;
    }

    Services services{toolkit.clock(), loop, boxes, toolkit.processes(), nodo->connector(), timeline, folder, {}};
    // The installation folder, and the folder the build stages the program into.
    services.installationFolders = {kCartellaInstallazione, devFolder};
    // The factor 15 turns pixels into twips, e.g. a 1920 by 1080 screen gives 28800 by 16200;
    // without a known size the services keep their defaults.
    if (auto screen = toolkit.screenPixels()) {
        services.screenWidthTwips = screen->first * 15;
        services.screenHeightTwips = screen->second * 15;
    }
    FrmTemp frm(services, *installation);
    auto view = toolkit.show(frm.form());
    // The splash and download windows are shown with the main view as parent; every view must
    // outlive loop.run.
    auto splashView = toolkit.show(frm.splash().form(), view.get());
    auto downlView = toolkit.show(frm.frmDownl().form(), view.get());
    // Posted, so the main window's load runs from inside the loop once loop.run starts, after all
    // three windows are shown.
    loop.post([&] { frm.Form_Load(); });

    // Timed user events in real time (the demo's clicks and screenshots).
    std::vector<Scenario::Event> timed;
    // Only the events of the --events file are used; a file that cannot be read ends with status 2
    // on err, with no message box.
    if (!o.events.empty()) {
        try {
            timed = Scenario::load(pathFromUtf8(o.events)).events;
        } catch (const std::exception& e) {
            err << "Ventoria: " << e.what() << std::endl;
            return 2;
        }
    }
    // Owns the one-shot timers; it lives until loop.run returns, so every timer can still fire.
    std::vector<std::unique_ptr<Timer>> timers;
    for (const Scenario::Event& e : timed) {
        // Each event is copied into its callback because the loop variable does not outlive the
        // loop; the other captures are locals that outlive loop.run.
        runOnceAfter(loop, timers, "events", int(e.atMs), [&, e] {
            if (e.type == "screenshot") {
                // "Start" picks the splash, "FrmDownl" the download window, and any other name the
                // main window.
                ShownForm& shown = e.form == "Start"      ? *splashView
                                   : e.form == "FrmDownl" ? *downlView
                                                          : *view;
                if (!shown.saveScreenshot(e.text)) err << "Ventoria: cannot save " << e.text << std::endl;
            } else if (e.type == "answer") {
                if (!toolkit.answerOpenBox(e.text))
                    err << "Ventoria: no message box to answer " << e.text << std::endl;
            } else if (e.type == "quit") {
                loop.quit(0, "events: quit");
            } else if (e.type == "node") {
                // Node commands act only on a simulated node and are otherwise ignored.
                if (SimulatedNode* simulato = nodo->simulated()) applyNodeCommand(*simulato, e.text);
            } else {
                // Every other event type is handed to the main window as a user action.
                applyUserEvent(frm, e, timeline);
            }
        });
    }

    // Sets up the end for --quit-after and --screenshot; loop.run's result is the exit status.
    endAfter(loop, timers, o.quitAfter, o.screenshot, *view, err, "Ventoria");
    return loop.run();
}

}  // namespace ventoria
