// aggiorna_brezzolo's start-up, written once for every toolkit (updater/main.cpp with Qt,
// updater/main_windows.cpp with Win32), and its command line.
#include "updater/WindowedUpdater.h"

#include <memory>

#include "platform/Timeline.h"
#include "updater/FrmMain.h"

namespace ventoria {

void updaterUsage(std::ostream& out) {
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

// An option that needs a value takes the next argument. As the last word it falls through to the
// final else and fails. stod reads a leading number, so "5s" gives 5, and a word with no number
// fails.
bool parseUpdaterOptions(const std::vector<std::string>& a, UpdaterOptions& o) {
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
            // An argument starting with -platform or -style also skips the following argument as
            // its value, whether or not one is there.
            ++i;  // Qt's own options
        } else {
            return false;
        }
    }
    return true;
}

int runWindowedUpdater(const UpdaterOptions& o, WindowToolkit& toolkit, const std::filesystem::path& folder,
                       std::ostream& err) {
    EventLoop& loop = toolkit.loop();
    NullTimeline timeline;
    // With NullTimeline, the records of the window go nowhere in this program.
    UpdaterServices services{toolkit.clock(), loop, toolkit.boxes(), toolkit.processes(), timeline, folder};
    if (auto screen = toolkit.screenPixels()) {
        // Pixels become twips at 15 per pixel: 1920×1080 gives 28800×16200.
        services.screenWidthTwips = screen->first * 15;
        services.screenHeightTwips = screen->second * 15;
    }
    FrmMain frm(services);
    auto view = toolkit.show(frm.form());
    view->setCloseHandler([&] { frm.Form_Unload(); });
    // Form_Load is posted, so it runs from inside loop.run, after the view exists and the close
    // handler is attached.
    loop.post([&] { frm.Form_Load(); });

    // endAfter is given this vector and the view. The vector stays alive until loop.run returns
    // its exit status.
    std::vector<std::unique_ptr<Timer>> timers;
    endAfter(loop, timers, o.quitAfter, o.screenshot, *view, err, "aggiorna_brezzolo");
    return loop.run();
}

}  // namespace ventoria
