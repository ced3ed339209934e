// Ventoria: the program. With --simulate it runs headless in virtual time; otherwise
// it opens its windows with Qt in real time, beside the node software.
#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/InstallationSettings.h"
#include "common/RigaDiComando.h"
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
#include "platform/posix/PosixProcesses.h"
#include "platform/posix/ProgramFolder.h"
#include "platform/posix/SystemClock.h"
#include "platform/qt/QtEventLoop.h"
#include "platform/qt/QtFormView.h"
#include "platform/qt/QtMessageBoxes.h"
#include "platform/sim/NodeCommands.h"
#include "platform/sim/SimulatedNode.h"

namespace fs = std::filesystem;
using namespace ventoria;

namespace {

struct Options {
    std::string simulate;
    std::string timelineFile;
    std::string screenshot;
    double quitAfter = -1;
    std::string nodeSetup;
    std::string nodeControl;
    std::string recordings;
    std::string events;
};

void usage(std::ostream& out) {
    out << "uso: Ventoria [--simulate SCENARIO [--timeline FILE]]\n"
           "              [--node-setup FILE] [--node-control FILE] [--recordings DIR]\n"
           "              [--screenshot FILE.png] [--quit-after SECONDS] [--events FILE]\n"
           "     Ventoria --help | --version\n"
           "\n"
           "Ventoria scarica le previsioni meteo della città scelta e, secondo l'orario, le legge\n"
           "sul nodo EchoLink. Si avvia dalla cartella d'installazione /opt/ventoria; al primo avvio\n"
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

bool parseArgs(int argc, char** argv, Options& o) {
    std::vector<std::string> a(argv + 1, argv + argc);
    for (size_t i = 0; i < a.size(); ++i) {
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

int simulate(const Options& o) {
    try {
        Scenario s = Scenario::load(o.simulate);
        if (!o.timelineFile.empty()) {
            std::ofstream out(o.timelineFile);
            if (!out) throw std::invalid_argument("cannot write " + o.timelineFile);
            return runSimulation(s, out);
        }
        return runSimulation(s, std::cout);
    } catch (const std::exception& e) {
        std::cerr << "Ventoria: " << e.what() << std::endl;
        return 2;
    }
}

// Answers the message box on screen as a person would click it; false when none is open.
bool answerOpenBox(const std::string& answer) {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return false;
    QAbstractButton* button = box->button(answer == "Yes"  ? QMessageBox::Yes
                                          : answer == "No" ? QMessageBox::No
                                                           : QMessageBox::Ok);
    if (button == nullptr) return false;
    button->click();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Before any window: --help and --version need no display.
    if (auto code = aiutoOVersione(argc, argv, "Ventoria", usage, std::cout)) return *code;
    Options o;
    if (!parseArgs(argc, argv, o)) {
        usage(std::cerr);
        return 2;
    }
    if (!o.simulate.empty()) return simulate(o);

    QApplication qapp(argc, argv);
    // Qt takes the user's locale for the C library too; numbers in pages and files are read
    // with a decimal point whatever the locale.
    std::setlocale(LC_NUMERIC, "C");
    QtEventLoop loop;
    SystemClock clock;
    QtMessageBoxes boxes;
    PosixProcesses processes;
    NullTimeline timeline;
    fs::path folder = programFolder();

    std::optional<InstallationSettings> installation;
    try {
        installation = InstallationSettings::load(folder);
    } catch (const std::exception& e) {
        boxes.show({MsgIcon::Error, MsgButtons::Ok, "", e.what()});
        return 1;
    }
    if (!installation) {
        // First run: ask for the installation values.
        FirstRunForm first(folder, boxes);
        QtFormView firstView(first.form(), loop);
        installation = first.ask(loop);
        if (!installation) return 0;
    }

    // The node software, as the installation chooses it; the simulated node takes its set-up,
    // its control file (here "nodo-controllo.txt" unless told otherwise) and its recordings.
    std::optional<NodoInUso> nodo;
    try {
        NodoOpzioni opzioni{o.nodeSetup,
                            o.nodeControl.empty() ? (folder / "nodo-controllo.txt").string() : o.nodeControl,
                            o.recordings};
        nodo.emplace(loop, clock, *installation, folder, opzioni);
    } catch (const std::exception& e) {
        boxes.show({MsgIcon::Error, MsgButtons::Ok, "", e.what()});
        return 1;
    }

    Services services{clock, loop, boxes, processes, nodo->connector(), timeline, folder, {}};
    // The installation folder, and the folder the build stages the program into.
    services.installationFolders = {kCartellaInstallazione, VENTORIA_DEV_FOLDER};
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        services.screenWidthTwips = screen->size().width() * 15;
        services.screenHeightTwips = screen->size().height() * 15;
    }
    FrmTemp frm(services, *installation);
    QtFormView view(frm.form(), loop);
    QtFormView splashView(frm.splash().form(), loop, &view);
    QtFormView downlView(frm.frmDownl().form(), loop, &view);
    loop.post([&] { frm.Form_Load(); });

    // Timed user events in real time (the demo's clicks and screenshots).
    std::vector<Scenario::Event> timed;
    if (!o.events.empty()) {
        try {
            timed = Scenario::load(o.events).events;
        } catch (const std::exception& e) {
            std::cerr << "Ventoria: " << e.what() << std::endl;
            return 2;
        }
    }
    for (const Scenario::Event& e : timed) {
        QTimer::singleShot(int(e.atMs), [&, e] {
            loop.dispatch("events", [&] {
                if (e.type == "screenshot") {
                    QtFormView& shown = e.form == "Start"      ? splashView
                                        : e.form == "FrmDownl" ? downlView
                                                               : view;
                    if (!shown.saveScreenshot(e.text))
                        std::cerr << "Ventoria: cannot save " << e.text << std::endl;
                } else if (e.type == "answer") {
                    if (!answerOpenBox(e.text))
                        std::cerr << "Ventoria: no message box to answer " << e.text << std::endl;
                } else if (e.type == "quit") {
                    loop.quit(0, "events: quit");
                } else if (e.type == "node") {
                    if (SimulatedNode* simulato = nodo->simulated()) applyNodeCommand(*simulato, e.text);
                } else {
                    applyUserEvent(frm, e, timeline);
                }
            });
        });
    }

    if (o.quitAfter >= 0 || !o.screenshot.empty()) {
        int ms = int((o.quitAfter >= 0 ? o.quitAfter : 3.0) * 1000);
        QTimer::singleShot(ms, [&] {
            if (!o.screenshot.empty() && !view.saveScreenshot(o.screenshot))
                std::cerr << "Ventoria: cannot save " << o.screenshot << std::endl;
            loop.quit(0, "demo time over");
        });
    }
    return loop.run();
}
