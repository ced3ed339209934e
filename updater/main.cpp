// aggiorna_brezzolo: the updater. Ventoria starts it without arguments from the program folder;
// it replaces Ventoria with the newest signed version published for download and starts it again.
// For the demo, --screenshot FILE --quit-after SECONDS saves a picture of the window and ends.
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <clocale>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "common/RigaDiComando.h"
#include "platform/posix/PosixProcesses.h"
#include "platform/posix/ProgramFolder.h"
#include "platform/posix/SystemClock.h"
#include "platform/qt/QtEventLoop.h"
#include "platform/qt/QtFormView.h"
#include "platform/qt/QtMessageBoxes.h"
#include "updater/FrmMain.h"

namespace fs = std::filesystem;
using namespace ventoria;

namespace {

struct Options {
    std::string screenshot;
    double quitAfter = -1;
};

void usage(std::ostream& out) {
    out << "uso: aggiorna_brezzolo [--screenshot FILE.png] [--quit-after SECONDS]\n"
           "     aggiorna_brezzolo --help | --version\n"
           "\n"
           "Il programma d'aggiornamento di Ventoria: Ventoria lo avvia senza argomenti dalla\n"
           "cartella d'installazione; scarica la versione più recente pubblicata (firmata),\n"
           "sostituisce Ventoria e lo riavvia. In un'installazione fatta dal pacchetto Debian\n"
           "non cambia nulla: Ventoria si aggiorna con il pacchetto.\n"
           "\n"
           "  --screenshot FILE.png salva un'immagine della finestra e termina\n"
           "  --quit-after SECONDS  termina dopo SECONDS secondi\n"
           "  --help                mostra questo aiuto\n"
           "  --version             mostra la versione\n";
}

bool parseArgs(int argc, char** argv, Options& o) {
    std::vector<std::string> a(argv + 1, argv + argc);
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] == "--screenshot" && i + 1 < a.size()) {
            o.screenshot = a[++i];
        } else if (a[i] == "--quit-after" && i + 1 < a.size()) {
            try {
                o.quitAfter = std::stod(a[++i]);
            } catch (...) {
                return false;
            }
        } else if (a[i].rfind("-platform", 0) == 0 || a[i].rfind("-style", 0) == 0) {
            ++i;  // Qt's own options
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Before any window: --help and --version need no display.
    if (auto code = aiutoOVersione(argc, argv, "aggiorna_brezzolo", usage, std::cout)) return *code;
    Options o;
    if (!parseArgs(argc, argv, o)) {
        usage(std::cerr);
        return 2;
    }

    QApplication qapp(argc, argv);
    // Qt takes the user's locale for the C library too; numbers in pages and files are read
    // with a decimal point whatever the locale.
    std::setlocale(LC_NUMERIC, "C");
    QtEventLoop loop;
    SystemClock clock;
    QtMessageBoxes boxes;
    PosixProcesses processes;
    NullTimeline timeline;

    UpdaterServices services{clock, loop, boxes, processes, timeline, programFolder()};
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        services.screenWidthTwips = screen->size().width() * 15;
        services.screenHeightTwips = screen->size().height() * 15;
    }
    FrmMain frm(services);
    QtFormView view(frm.form(), loop);
    view.setCloseHandler([&] { frm.Form_Unload(); });
    loop.post([&] { frm.Form_Load(); });

    if (o.quitAfter >= 0 || !o.screenshot.empty()) {
        int ms = int((o.quitAfter >= 0 ? o.quitAfter : 3.0) * 1000);
        QTimer::singleShot(ms, [&] {
            if (!o.screenshot.empty() && !view.saveScreenshot(o.screenshot))
                std::cerr << "aggiorna_brezzolo: cannot save " << o.screenshot << std::endl;
            loop.quit(0, "demo time over");
        });
    }
    return loop.run();
}
