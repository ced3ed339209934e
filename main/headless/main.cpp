// ventoria-headless: Ventoria with no window toolkit, for a node PC without a screen. The
// same program as the desktop one (main/main.cpp), in real time on a POSIX event loop, with
// its windows and message boxes served as a web page (platform/web).
#include <malloc.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "common/InstallationSettings.h"
#include "common/RigaDiComando.h"
#include "main/frame/FirstRunForm.h"
#include "main/frame/FrmTemp.h"
#include "main/frame/InstallCheck.h"
#include "main/frame/Splash.h"
#include "main/ground/AtomicFile.h"
#include "main/ground/Services.h"
#include "main/headless/Storico.h"
#include "main/node/NodoInUso.h"
#include "main/sim/Scenario.h"
#include "main/sim/SimulationRun.h"
#include "main/update/FrmDownl.h"
#include "platform/posix/DescriptorLimit.h"
#include "platform/posix/PosixEventLoop.h"
#include "platform/posix/PosixProcesses.h"
#include "platform/posix/ProgramFolder.h"
#include "platform/posix/SystemClock.h"
#include "platform/posix/SystemdNotifier.h"
#include "platform/svxlink/SvxLinkJoin.h"
#include "platform/web/WebMessageBoxes.h"
#include "platform/web/WebSecurity.h"
#include "platform/web/WebServer.h"
#include "platform/web/WebView.h"

namespace fs = std::filesystem;
using namespace ventoria;

namespace {

constexpr const char* kFilePassword = "password-web";

struct Options {
    NodoOpzioni nodo;
    std::optional<int> porta;
    std::string portFile;
    bool impostaPassword = false;
    std::string simulate, timeline;
    // --collega-svxlink / --scollega-svxlink: joins the SvxLink node to Ventoria or leaves it.
    enum class SvxLink { None, Join, Leave } svxlink = SvxLink::None;
    SvxLinkJoinOptions join;
};

void usage(std::ostream& out) {
    out << "uso: ventoria-headless [--node-setup FILE] [--node-control FILE] [--recordings DIR]\n"
           "                       [--porta N] [--port-file FILE]\n"
           "       ventoria-headless --imposta-password   (legge la password da standard input)\n"
           "       ventoria-headless --simulate SCENARIO [--timeline FILE]\n"
           "       ventoria-headless --collega-svxlink [FILE] [--logica NOME] [--radice DIR]\n"
           "       ventoria-headless --scollega-svxlink [FILE] [--elimina-stato] [--radice DIR]\n"
           "\n"
           "--collega-svxlink aggiunge Ventoria al nodo SvxLink (FILE: /etc/svxlink/svxlink.conf),\n"
           "--scollega-svxlink la toglie; --logica sceglie la logica del nodo quando LOGICS ne ha\n"
           "più d'una, --elimina-stato toglie anche /var/lib/ventoria. --radice DIR prende ogni\n"
           "percorso di sistema (/etc, /usr/share/svxlink, /var/lib) sotto DIR: per le prove e\n"
           "per preparare un'immagine del sistema.\n"
           "\n"
           "       ventoria-headless --help | --version\n";
}

bool parsePort(const std::string& text, int& port) {
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    port = std::stoi(text);
    return port <= 65535;
}

bool parseArgs(int argc, char** argv, Options& o) {
    std::vector<std::string> a(argv + 1, argv + argc);
    for (size_t i = 0; i < a.size(); ++i) {
        auto value = [&](std::string& into) {
            if (i + 1 >= a.size()) return false;
            into = a[++i];
            return true;
        };
        std::string v;
        if (a[i] == "--node-setup") {
            if (!value(o.nodo.setupFile)) return false;
        } else if (a[i] == "--node-control") {
            if (!value(o.nodo.controlFile)) return false;
        } else if (a[i] == "--recordings") {
            if (!value(o.nodo.recordings)) return false;
        } else if (a[i] == "--port-file") {
            if (!value(o.portFile)) return false;
        } else if (a[i] == "--porta") {
            int p = 0;
            if (!value(v) || !parsePort(v, p)) return false;
            o.porta = p;
        } else if (a[i] == "--simulate") {
            if (!value(o.simulate)) return false;
        } else if (a[i] == "--timeline") {
            if (!value(o.timeline)) return false;
        } else if (a[i] == "--imposta-password") {
            o.impostaPassword = true;
        } else if (a[i] == "--collega-svxlink" || a[i] == "--scollega-svxlink") {
            if (o.svxlink != Options::SvxLink::None) return false;
            o.svxlink = a[i] == "--collega-svxlink" ? Options::SvxLink::Join : Options::SvxLink::Leave;
            // The configuration file is optional.
            if (i + 1 < a.size() && a[i + 1].rfind("--", 0) != 0) o.join.configFile = a[++i];
        } else if (a[i] == "--radice") {
            if (!value(v) || v.empty()) return false;
            o.join.root = v;
        } else if (a[i] == "--logica") {
            if (!value(o.join.nodeLogic)) return false;
        } else if (a[i] == "--elimina-stato") {
            o.join.removeState = true;
        } else {
            return false;
        }
    }
    // The options of the join go with it only.
    const bool joinOptions = o.join.root != "/" || !o.join.nodeLogic.empty() || o.join.removeState;
    if (joinOptions && o.svxlink == Options::SvxLink::None) return false;
    if (!o.join.nodeLogic.empty() && o.svxlink != Options::SvxLink::Join) return false;
    if (o.join.removeState && o.svxlink != Options::SvxLink::Leave) return false;
    return true;
}

// Joins the SvxLink node to Ventoria or leaves it: what changed on standard output, a refusal on
// standard error.
int collegaSvxLink(Options& o, const fs::path& folder) {
    o.join.programFolder = folder;
    // Under --radice the file is a system path too, taken under that folder.
    if (o.join.root != "/") {
        o.join.root = fs::absolute(o.join.root);
        if (o.join.configFile.is_relative()) o.join.configFile = "/" / o.join.configFile;
    } else if (o.join.configFile.is_relative()) {
        o.join.configFile = fs::absolute(o.join.configFile);
    }
    try {
        SvxLinkJoinReport r =
            o.svxlink == Options::SvxLink::Join ? joinSvxLinkNode(o.join) : leaveSvxLinkNode(o.join);
        for (const std::string& line : r.lines) std::cout << line << "\n";
        std::cout.flush();
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "ventoria-headless: " << e.what() << std::endl;
        return 1;
    }
}

// Reads the new password from standard input (one line) and stores its hash.
int impostaPassword(const fs::path& folder) {
    std::string password;
    std::getline(std::cin, password);
    if (!password.empty() && password.back() == '\r') password.pop_back();
    if (password.size() < 8) {
        std::cerr << "ventoria-headless: la password deve avere almeno 8 caratteri" << std::endl;
        return 2;
    }
    try {
        fs::path file = folder / kFilePassword;
        writeFileAtomically(file, hashWebPassword(password) + "\n");
        ::chmod(file.c_str(), 0640);
    } catch (const std::exception& e) {
        std::cerr << "ventoria-headless: " << e.what() << std::endl;
        return 1;
    }
    std::cerr << "ventoria-headless: password della pagina web impostata" << std::endl;
    return 0;
}

std::string leggiPassword(const fs::path& folder) {
    std::ifstream in(folder / kFilePassword);
    std::string hash;
    std::getline(in, hash);
    return hash;
}

PosixEventLoop* g_loop = nullptr;
extern "C" void onSignal(int) {
    if (g_loop) g_loop->requestQuit();
}

// What a bulletin says, from the options in force.
std::vector<std::string> vociBollettino(const FrmTemp& f) {
    std::vector<std::string> v;
    if (f.VoceCitta == 1) v.push_back("città");
    v.push_back("ora");
    if (f.VoceCielo == 1) v.push_back("cielo");
    if (f.VoceTemperatura == 1) v.push_back("temperatura");
    if (f.VoceUmidita == 1) v.push_back("umidità");
    if (f.VoceVento == 1) v.push_back(f.VoceVelocita == 1 ? "vento, velocità e direzione" : "vento");
    if (f.VoceMare == 1) v.push_back("mare");
    return v;
}

// Keeps the view off the forms from the moment they start to go.
struct FormsShown {
    WebView& view;
    std::vector<Form*> forms;
    ~FormsShown() {
        for (Form* f : forms) view.removeForm(*f);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (auto code = aiutoOVersione(argc, argv, "ventoria-headless", usage, std::cout)) return *code;
    Options o;
    if (!parseArgs(argc, argv, o)) {
        usage(std::cerr);
        return 2;
    }
    fs::path folder = programFolder();
    if (o.impostaPassword) return impostaPassword(folder);
    if (o.svxlink != Options::SvxLink::None) return collegaSvxLink(o, folder);
    if (!o.simulate.empty()) {
        // The same virtual-time simulation as Ventoria --simulate (docs/simulation.md).
        try {
            Scenario s = Scenario::load(o.simulate);
            if (o.timeline.empty()) return runSimulation(s, std::cout);
            std::ofstream out(o.timeline);
            if (!out) throw std::invalid_argument("cannot write " + o.timeline);
            return runSimulation(s, out);
        } catch (const std::exception& e) {
            std::cerr << "Ventoria: " << e.what() << std::endl;
            return 2;
        }
    }

    std::optional<InstallationSettings> installation;
    try {
        installation = InstallationSettings::load(folder);
    } catch (const std::exception& e) {
        std::cerr << "Ventoria: " << e.what() << std::endl;
        return 1;
    }

    // Connections to the page take descriptors: the soft limit goes up to the hard one, so that
    // the program's own files (errori.log, the settings) still open under a burst of them.
    raiseDescriptorLimit();
    // The server's threads share two malloc arenas instead of one each: a node PC has little memory.
    mallopt(M_ARENA_MAX, 2);
    PosixEventLoop loop;
    g_loop = &loop;
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    std::signal(SIGPIPE, SIG_IGN);
    SystemClock clock;
    PosixProcesses processes;
    NullTimeline nessuna;

    // The page: address, port and HTTPS files from the installation (defaults before the first run).
    WebState state;
    WebView view(loop, state);
    WebMessageBoxes boxes(loop, view);
    // A service nobody watches: a box whose only answer is OK closes by itself after 30 s, so
    // that an ending it announces (the node program not running yet, a fault) comes and the
    // service manager can start the program again.
    boxes.setOkLimitMs(30000);
    InstallationSettings web = installation ? *installation : InstallationSettings{};
    WebServerConfig config;
    config.address = web.IndirizzoWeb;
    if (!parsePort(web.PortaWeb, config.port)) {
        std::cerr << "Ventoria: installazione.ini: PortaWeb non valida: " << web.PortaWeb << std::endl;
        return 1;
    }
    if (o.porta) config.port = *o.porta;
    config.certificateFile = web.CertificatoWeb;
    config.keyFile = web.ChiaveWeb;
    config.passwordHash = leggiPassword(folder);
    WebServer server(
        state, view, [&loop](std::function<void()> fn) { loop.post(std::move(fn)); }, config);
    try {
        server.start();
    } catch (const std::exception& e) {
        std::cerr << "Ventoria: " << e.what() << std::endl;
        return 1;
    }
    std::string url = std::string(server.https() ? "https" : "http") + "://" + config.address + ":" +
                      std::to_string(server.port()) + "/";
    std::cerr << "Ventoria: pagina web su " << url << std::endl;
    // The service manager hears that the program serves, and a heartbeat from the loop while it
    // turns (nothing happens outside systemd).
    SystemdNotifier notifier;
    ServiceHeartbeat heartbeat(loop, notifier);
    notifier.ready();
    if (!o.portFile.empty()) {
        std::ofstream(o.portFile + ".tmp") << "{\"porta\":" << server.port() << "}\n";
        fs::rename(o.portFile + ".tmp", o.portFile);
    }

    if (!installation) {
        // First run: the installation values are asked for on the page.
        FirstRunForm first(folder, boxes);
        FormsShown shown{view, {&first.form()}};
        view.addForm(first.form());
        installation = first.ask(loop);
        if (!installation) return 0;
    }

    std::optional<NodoInUso> nodo;
    try {
        nodo.emplace(loop, clock, *installation, folder, o.nodo);
    } catch (const std::exception& e) {
        std::cerr << "Ventoria: " << e.what() << std::endl;
        return 1;
    }

    const FrmTemp* programma = nullptr;
    Storico storico(
        clock, nessuna, [&] { return programma ? vociBollettino(*programma) : std::vector<std::string>{}; },
        [&state](const std::string& json) { state.publishHistory(json); });
    storico.conserva(folder / "storico.json");
    Services services{clock, loop, boxes, processes, nodo->connector(), storico, folder, {}};
    // The installation folder, and the folder the build stages the program into.
    services.installationFolders = {kCartellaInstallazione, VENTORIA_DEV_FOLDER};
    services.senzaFinestre = true;
    FrmTemp frm(services, *installation);
    programma = &frm;
    FormsShown shown{view, frm.forms()};
    for (Form* f : shown.forms) view.addForm(*f);
    // Freed memory (pictures of a forecast cycle, pages served) goes back to the system.
    auto trim = loop.createTimer("malloc_trim", 60000);
    trim->onTick([] { malloc_trim(0); });
    trim->setEnabled(true);
    loop.post([&] { frm.Form_Load(); });
    int code = loop.run();
    std::cerr << "Ventoria: fine (" << loop.quitReason() << ")" << std::endl;
    notifier.stopping();
    server.stop();
    return code;
}
