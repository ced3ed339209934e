// A program folder laid out by the Debian package (the marker file "pacchetto-debian"): the
// update check only tells how to upgrade the package, and nothing of the package's files is
// fetched, replaced or deleted by the start-up's refreshes or the splash.
#include <gtest/gtest.h>

#include "../Harness.h"
#include "common/Pacchetto.h"
#include "main/frame/Splash.h"
#include "main/update/FrmDownl.h"

using namespace ventoria;
using ventoria::test::Harness;
using ventoria::test::readFile;
using ventoria::test::writeFile;
namespace fs = std::filesystem;

namespace {

const std::string kUrlVersione = "http://www.ventoria.example.org/files/ventoria.ver";

// A harness whose folder carries the package marker, naming ventoria-servizio. avvii counts the
// processes started, and logErrori reads errori.log.
struct Pacchettizzato {
    Harness h;
    // The marker is written in the constructor, before any start, so the program already sees the
    // folder as packaged when it starts.
    Pacchettizzato() { writeFile(h.folder / kFilePacchetto, "ventoria-servizio\n"); }
    int avvii() { return int(h.processes->started().size()); }
    std::string logErrori() { return readFile(h.folder / "errori.log"); }
};

}  // namespace

// With no marker there is no package. A plain name such as ventoria-nodo is taken as written.
// Empty content, a path and a capitalised name all fall back to ventoria-servizio.
TEST(Pacchetto, TheMarkerFileNamesThePackage) {
    Harness h;
    EXPECT_EQ(pacchettoInstallato(h.folder), std::nullopt);
    writeFile(h.folder / kFilePacchetto, "ventoria-nodo\n");
    EXPECT_EQ(pacchettoInstallato(h.folder), "ventoria-nodo");
    for (const char* contenuto : {"", "../../etc\n", "Ventoria\n"}) {
        writeFile(h.folder / kFilePacchetto, contenuto);
        EXPECT_EQ(pacchettoInstallato(h.folder), "ventoria-servizio") << contenuto;
    }
}

TEST(Pacchetto, ANewerVersionIsOnlyToldWithHowToUpgradeThePackage) {
    Pacchettizzato p;
    fs::path sito = p.h.folder / "sito" / "ventoria.ver";
    writeFile(sito, "v1.1.2024\r\n");
    // The version check's URL is answered with this file, which announces v1.1.2024 against the
    // running v1.0.2024.
    p.h.processes->serve(kUrlVersione, sito, 500);
    FrmTemp& frm = p.h.start();
    p.h.runFor(ventoria::test::kSplashMs);
    // After the splash, the button at index 2 and then the update image are clicked; runFor(6100)
    // leaves time for the check to finish.
    p.h.loop.dispatch("click", [&] { p.h.form().fire(FormEvent::Click, "ImagePulsante", 2); });
    p.h.loop.dispatch("click", [&] { p.h.form().fire(FormEvent::Click, "ImageAggiorna"); });
    p.h.runFor(6100);

    // Exactly one message box, telling the newer version and how to upgrade the package.
    ASSERT_EQ(p.h.boxes->shown().size(), 1u);
    const MessageBoxRequest& box = p.h.boxes->shown()[0].box;
    EXPECT_EQ(box.icon, MsgIcon::Information);
    EXPECT_EQ(box.buttons, MsgButtons::Ok);
    EXPECT_EQ(box.text,
              "Questa è la versione v1.0.2024 \r\n\r\n"
              "Sul sito web di KARVEL_Soft è disponibile la versione v1.1.2024 \r\n\r\n" +
                  comeAggiornareIlPacchetto("ventoria-servizio"));
    // No hand-over: the updater never starts, the window is back and can check again.
    for (const auto& s : p.h.processes->started()) EXPECT_NE(s.program.filename(), "aggiorna_brezzolo");
    EXPECT_FALSE(frm.frmDownl().form().visible());
    EXPECT_TRUE(p.h.form().enabled());
    EXPECT_TRUE(p.h.form()("ImageAggiorna").visible());
    EXPECT_TRUE(frm.timer("TimerOrario").enabled());
    EXPECT_FALSE(p.h.loop.quitting());
}

TEST(Pacchetto, MissingWindClipsAreNotFetchedAndTheStartUpGoesOn) {
    Pacchettizzato p;
    fs::remove(p.h.folder / "vento" / "psse.wav");
    p.h.start();
    p.h.runFor(ventoria::test::kSplashMs);
    // After the splash, only these three timers are running, and the window is usable even though
    // a clip is missing.
    EXPECT_EQ(p.h.runningTimers(), (std::vector<std::string>{"TimerAvvioSoft", "TimerLOC", "TimerOrario"}));
    EXPECT_TRUE(p.h.form().enabled());
    p.h.runFor(60000);  // the voice refresh would have downloaded sixteen clips by now
    // No process started carries a voice-clip download path in any of its arguments.
    for (const auto& s : p.h.processes->started())
        for (const std::string& a : s.args) EXPECT_EQ(a.find("/aggvocali/"), std::string::npos) << a;
    EXPECT_FALSE(fs::exists(p.h.folder / "vento" / "psse.wav"));
    // The missing clip is logged with the package's reinstall instructions instead of being
    // fetched.
    EXPECT_NE(p.logErrori().find("file vento/psse.wav mancante: " + comeReinstallareIlPacchetto("ventoria-servizio")),
              std::string::npos)
        << p.logErrori();
}

TEST(Pacchetto, AMissingDownloaderIsNotFetchedNorDeletedAndTheProgramEndsSayingHowToRestoreIt) {
#ifdef _WIN32
    // Symbolic links are needed, so the test is skipped on Windows.
    GTEST_SKIP() << "the Debian package's downloader is a symbolic link to the system's GNU Wget";
#endif
    Pacchettizzato p;
    fs::remove(p.h.folder / "wget119");
    // The link points at a path that does not exist, so the downloader counts as missing while the
    // link itself stays in place for the check below.
    fs::create_symlink(p.h.folder / "non-installato" / "wget", p.h.folder / "wget119");  // dangling
    p.h.start();
    // The wait runs 20 s past the splash, so the missing downloader has time to show its error
    // box.
    p.h.runFor(ventoria::test::kSplashMs + 20000);
    ASSERT_EQ(p.h.boxes->shown().size(), 1u);
    EXPECT_EQ(p.h.boxes->shown()[0].box.icon, MsgIcon::Error);
    EXPECT_EQ(p.h.boxes->shown()[0].box.text,
              "Attenzione: il file WGET119 non é stato trovato nella cartella " + p.h.folder.string() +
                  " \r\r" + comeReinstallareIlPacchetto("ventoria-servizio"));
    EXPECT_TRUE(p.h.loop.quitting());
    // No process is started at all, so nothing is downloaded to replace the missing file.
    EXPECT_EQ(p.avvii(), 0);
    // The dangling link is left as it was, neither deleted nor replaced.
    EXPECT_TRUE(fs::is_symlink(p.h.folder / "wget119"));
}

// With the updater and the picture removed, the splash still closes and the program goes on, with
// no process started and no file fetched.
TEST(Pacchetto, TheSplashFetchesNoMissingUpdaterOrPicture) {
    Pacchettizzato p;
    fs::remove(p.h.folder / "aggiorna_brezzolo");
    fs::remove(p.h.folder / "incorso.gif");
    p.h.start();
    p.h.runFor(ventoria::test::kSplashMs + 30000);
    EXPECT_EQ(p.avvii(), 0);
    EXPECT_FALSE(fs::exists(p.h.folder / "aggiorna_brezzolo"));
    EXPECT_FALSE(p.h.frm->splash().form().visible());
    EXPECT_TRUE(p.h.form().enabled());
    EXPECT_FALSE(p.h.loop.quitting());
}

// A folder with no package marker, run without windows: the newer version is only told, and the
// updater is not started.
TEST(SenzaFinestre, ANewerVersionIsOnlyToldAndTheWindowedUpdaterNeverStarts) {
    Harness h;
    fs::path sito = h.folder / "sito" / "ventoria.ver";
    writeFile(sito, "v1.1.2024\r\n");
    h.processes->serve(kUrlVersione, sito, 500);
    h.create();
    // Set after create and before start, so the start-up runs with it already in effect.
    h.services->senzaFinestre = true;
    FrmTemp& frm = h.start();
    h.runFor(ventoria::test::kSplashMs);
    h.loop.dispatch("click", [&] { h.form().fire(FormEvent::Click, "ImagePulsante", 2); });
    h.loop.dispatch("click", [&] { h.form().fire(FormEvent::Click, "ImageAggiorna"); });
    h.runFor(6100);

    ASSERT_EQ(h.boxes->shown().size(), 1u);
    const MessageBoxRequest& box = h.boxes->shown()[0].box;
    EXPECT_EQ(box.buttons, MsgButtons::Ok);
    EXPECT_NE(box.text.find("disponibile la versione v1.1.2024"), std::string::npos) << box.text;
    EXPECT_NE(box.text.find("senza finestre"), std::string::npos) << box.text;
    for (const auto& s : h.processes->started()) EXPECT_NE(s.program.filename(), "aggiorna_brezzolo");
    EXPECT_FALSE(frm.frmDownl().form().visible());
    EXPECT_TRUE(h.form().enabled());
    EXPECT_FALSE(h.loop.quitting());
}
