// The update check in virtual time: the update button, the two ticks that fetch and compare the
// site's version file, the answers to the question, the hand-over window that starts the updater
// and ends Ventoria, and the error paths of the check.
#include <gtest/gtest.h>

#include <optional>
#include <set>

#include "../Harness.h"
#include "main/update/FrmDownl.h"

using namespace ventoria;
using ventoria::test::Harness;
using ventoria::test::writeFile;
namespace fs = std::filesystem;

namespace {

// Address of the site's version file. Tick 1 expects it as the downloader's only argument.
const std::string kUrl = "http://www.ventoria.example.org/files/ventoria.ver";
const std::string kNessuna = "Al momento non è disponibile una nuova versione di Ventoria";
// The question for site version v1.1.2024 against program version v1.0.2024, each part ending in a
// space and separated by blank lines.
const std::string kDomanda =
    "Questa è la versione v1.0.2024 \r\n\r\n"
    "Sul sito web di KARVEL_Soft è disponibile la versione v1.1.2024 \r\n\r\n"
    "Avviare la procedura automatica per l'aggiornamento ";

// The processes of the program as the simulation runs them, each start remembered with its
// window; a start of the program named in guasto fails with the given error.
class Processi : public Processes {
public:
    // Wraps the harness processes. start records every launch before any injected failure, so a
    // launch that throws is still counted in avvii.
    explicit Processi(Processes& inner) : m_inner(inner) {}
    int32_t start(const ProcessLaunch& launch) override {
        avvii.push_back(launch);
        // When the program's file name matches guasto's first member, start throws Error with
        // guasto's code instead of starting it.
        if (guasto && launch.program.filename() == guasto->first)
            throw Error(guasto->second, "cannot start " + launch.program.string());
        return m_inner.start(launch);
    }
    std::optional<int32_t> exitStatus(int32_t pid) override { return m_inner.exitStatus(pid); }
    void terminate(int32_t pid, int32_t code) override { m_inner.terminate(pid, code); }
    int terminateByImageName(const std::string& n) override { return m_inner.terminateByImageName(n); }
    int32_t currentProcessId() const override { return m_inner.currentProcessId(); }

    std::vector<ProcessLaunch> avvii;
    // Unset means no launch fails.
    std::optional<std::pair<std::string, int32_t>> guasto;

private:
    // Programma declares h before processi, so *h.processes exists when this reference is bound.
    Processes& m_inner;
};

// A started program on the update page; the site serves the version file given (nothing: the
// address fails) after durataMs.
struct Programma {
    Harness h;
    Processi processi{*h.processes};
    FrmTemp* frm = nullptr;
    Form* f = nullptr;

    // With a version, writes it to folder/sito/ventoria.ver and serves that file. With nullopt,
    // serves an empty optional, so the address fails.
    void servi(std::optional<std::string> versione, int64_t durataMs = 500) {
        std::optional<fs::path> fixture;
        if (versione) {
            fixture = h.folder / "sito" / "ventoria.ver";
            writeFile(*fixture, *versione);
        }
        h.processes->serve(kUrl, fixture, durataMs);
    }
    // Sets the callsign, then rebuilds Services around processi so every launch by the new FrmTemp
    // goes through the wrapper. It starts the form and clicks ImagePulsante 2, which must select
    // tab 2 of SSTab1. The callsign decides whether TimerLOC runs.
    void avvia(const std::string& nominativo = "IQ0TST-L") {
        applyNodeCommand(*h.node, "callsign " + nominativo);
        h.services = std::make_unique<Services>(
            Services{*h.clock, h.loop, *h.boxes, processi, *h.node, *h.timeline, h.folder, {h.folder}});
        h.frm = std::make_unique<FrmTemp>(*h.services, h.installation);
        frm = &h.start();
        f = &h.form();
        ASSERT_TRUE(clic("ImagePulsante", 2));
        ASSERT_EQ((*f)("SSTab1").value(), 2);
    }
    // A click as the window delivers it; false when the window did not pass it on.
    bool clic(const std::string& controllo, int indice = -1) {
        bool handled = false;
        // The click goes through the loop's dispatch. handled is whatever fire returns, and it is
        // false while the form is disabled.
        h.loop.dispatch("click", [&] { handled = f->fire(FormEvent::Click, controllo, indice); });
        return handled;
    }
    bool acceso(const std::string& timer) { return frm->timer(timer).enabled(); }
    bool visibile(const std::string& nome, int indice = -1) { return (*f)(nome, indice).visible(); }
    const std::string& testo() { return (*f)("LabelAgg", 0).caption(); }
    int avviiDi(const std::string& programma) {
        int n = 0;
        // Counts launches by file name, including launches that threw.
        for (const auto& s : processi.avvii) n += s.program.filename() == programma;
        return n;
    }
};

}  // namespace

TEST(UpdateCheck, NoNewerVersionReportsItAndGivesTheWindowBack) {
    Programma p;
    p.servi("v1.0.2024\r\n");
    p.avvia();
    Form& f = *p.f;
    // Written after start-up, so the click must delete it before the check runs.
    writeFile(p.h.folder / "ventoria.ver", "v9.9.2099\r\n");  // left by an earlier check
    // Made visible so the click can be seen hiding them.
    for (int i = 0; i <= 3; ++i) f("LabelInfo", i).setVisible(true);
    ASSERT_TRUE(p.acceso("TimerOrario") && p.acceso("TimerLOC") && p.acceso("TimerAvvioSoft"));
    EXPECT_EQ(f("LabelAgg", 1).caption(), "Aggiornamenti");
    EXPECT_EQ(f("LabelAgg", 2).caption(), "http://www.ventoria.example.org");

    // The click deletes the old file, disables the form, stops the three timers and starts
    // TimerAggSoft.
    ASSERT_TRUE(p.clic("ImageAggiorna"));
    EXPECT_FALSE(fs::exists(p.h.folder / "ventoria.ver"));
    EXPECT_FALSE(f.enabled());
    EXPECT_FALSE(p.clic("ImagePulsante", 0));  // no user input while the check runs
    for (const char* t : {"TimerOrario", "TimerLOC", "TimerAvvioSoft"}) EXPECT_FALSE(p.acceso(t)) << t;
    EXPECT_TRUE(p.acceso("TimerAggSoft"));
    for (int i = 0; i <= 4; ++i) EXPECT_FALSE(f("ImagePulsante", i).enabled()) << i;
    EXPECT_FALSE(f("ImagePrincipale").enabled());
    for (int i = 0; i <= 3; ++i) EXPECT_FALSE(p.visibile("LabelInfo", i)) << i;
    EXPECT_FALSE(p.visibile("ImageAggiorna") || p.visibile("ShapeAggiornamenti", 2));
    EXPECT_FALSE(p.visibile("LabelPrincipale", 1) || p.visibile("LabelPrincipale", 2));
    EXPECT_TRUE(p.visibile("ImageAggiornamenti", 1) && p.visibile("ShapeAggiornamenti", 0));

    // Tick 1: the downloader fetches the file under its own name, certificates checked.
    p.h.runFor(3000);
    ASSERT_EQ(p.avviiDi(programFile("wget119")), 1);
    const ProcessLaunch& wget = p.processi.avvii.back();
    EXPECT_EQ(wget.program, p.h.folder / programFile("wget119"));
    // The URL is the only argument, with no --output-document, so the file is saved as
    // ventoria.ver.
    EXPECT_EQ(wget.args, std::vector<std::string>{kUrl});
    EXPECT_EQ(wget.workingDir, p.h.folder);
    EXPECT_TRUE(wget.hidden);
    EXPECT_FALSE(f.enabled());

    // Tick 2: compared, reported, and everything stopped comes back.
    p.h.runFor(3000);
    // The same version as the program: the text names the current version, then kNessuna.
    EXPECT_EQ(p.testo(), "Questa è la versione v1.0.2024\r\n\r\n" + kNessuna);
    EXPECT_TRUE(p.visibile("ShapeAggiornamenti", 1));
    EXPECT_TRUE(p.h.boxes->shown().empty());
    // Site and program versions match, so nothing is marked available and the count is back to 0.
    EXPECT_EQ(p.frm->VersioneSito, p.frm->VersioneSoftware);
    EXPECT_EQ(p.frm->AggDisponibile, 0);
    EXPECT_EQ(p.frm->ContaAgg, 0);
    EXPECT_TRUE(f.enabled());
    // TimerTornaC is started as well as the three timers the click stopped.
    for (const char* t : {"TimerOrario", "TimerLOC", "TimerAvvioSoft", "TimerTornaC"})
        EXPECT_TRUE(p.acceso(t)) << t;
    EXPECT_FALSE(p.acceso("TimerAggSoft"));
    for (int i = 0; i <= 4; ++i) EXPECT_TRUE(f("ImagePulsante", i).enabled()) << i;
    EXPECT_TRUE(f("ImagePrincipale").enabled());
    EXPECT_TRUE(p.visibile("LabelPrincipale", 1) && p.visibile("LabelPrincipale", 2));
    EXPECT_FALSE(p.visibile("ImageAggiornamenti", 1) || p.visibile("ShapeAggiornamenti", 0));
    EXPECT_FALSE(p.visibile("ImageAggiorna") || p.visibile("ShapeAggiornamenti", 2));  // until the next cycle
    EXPECT_TRUE(p.h.unhandled.empty());
}

TEST(UpdateCheck, OnTheNodesWithoutLinkStatusTheCheckLeavesTimerLOCOff) {
    Programma p;
    p.servi("v1.0.2024");
    // On this callsign TimerLOC is off before the check and stays off after it.
    p.avvia("QX1AAA-L");
    ASSERT_FALSE(p.acceso("TimerLOC"));
    ASSERT_TRUE(p.clic("ImageAggiorna"));
    p.h.runFor(6000);
    EXPECT_TRUE(p.f->enabled());
    EXPECT_TRUE(p.acceso("TimerOrario"));
    EXPECT_FALSE(p.acceso("TimerLOC"));
}

TEST(UpdateCheck, AnEmptyLateOrMissingFileMeansNoNewVersion) {
    struct Caso {
        const char* nome;
        std::optional<std::string> versione;
        int64_t durataMs;
    };
    // An empty file, an address that fails, and a download of 4 s, longer than the 3 s tick, all
    // count as no new version.
    const Caso casi[] = {
        {"empty file", std::string(), 500},
        {"not served", std::nullopt, 500},
        {"still downloading after 3 s", std::string("v2.0.2024\r\n"), 4000},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        Programma p;
        p.servi(c.versione, c.durataMs);
        p.avvia();
        ASSERT_TRUE(p.clic("ImageAggiorna"));
        p.h.runFor(6000);
        // Only kNessuna, without the "Questa è la versione" line that a matching version produces.
        EXPECT_EQ(p.testo(), kNessuna);
        EXPECT_TRUE(p.visibile("ShapeAggiornamenti", 1));
        EXPECT_FALSE(p.visibile("ImageAggiorna"));
        EXPECT_TRUE(p.h.boxes->shown().empty());
        EXPECT_TRUE(p.f->enabled());
        // VersioneSito stays at the program's version.
        EXPECT_EQ(p.frm->VersioneSito, "v1.0.2024");
        p.h.runFor(5000);
        EXPECT_FALSE(fs::exists(p.h.folder / "ventoria.ver"));  // a late download was stopped
    }
}

TEST(UpdateCheck, ANewerVersionAnsweredNoKeepsTheButtonAndAsksAgain) {
    Programma p;
    p.servi("v1.1.2024\r\n");
    p.avvia();
    ASSERT_TRUE(p.clic("ImageAggiorna"));
    p.h.runFor(6000);
    ASSERT_EQ(p.h.boxes->shown().size(), 1u);
    const auto& box = p.h.boxes->shown()[0];
    EXPECT_EQ(box.box.text, kDomanda);
    EXPECT_EQ(box.box.icon, MsgIcon::Question);
    EXPECT_EQ(box.box.buttons, MsgButtons::YesNo);
    EXPECT_EQ(box.box.title, "");
    // The harness answered No to the question.
    EXPECT_EQ(box.answer, MsgAnswer::No);
    EXPECT_EQ(p.frm->VersioneSito, "v1.1.2024");
    EXPECT_EQ(p.frm->AggDisponibile, 1);
    // The result text is cleared and its shape hidden, while the update button and its shape stay
    // for another try.
    EXPECT_EQ(p.testo(), "");
    EXPECT_FALSE(p.visibile("ShapeAggiornamenti", 1));
    EXPECT_TRUE(p.visibile("ImageAggiorna") && p.visibile("ShapeAggiornamenti", 2));
    EXPECT_TRUE(p.f->enabled());
    EXPECT_TRUE(p.acceso("TimerOrario") && p.acceso("TimerLOC") && p.acceso("TimerAvvioSoft"));

    // A second check asks again: a second box, a second downloader launch, and still no updater.
    ASSERT_TRUE(p.clic("ImageAggiorna"));
    p.h.runFor(6000);
    EXPECT_EQ(p.h.boxes->shown().size(), 2u);
    EXPECT_EQ(p.avviiDi(programFile("wget119")), 2);
    EXPECT_EQ(p.avviiDi(programFile("aggiorna_brezzolo")), 0);
    EXPECT_FALSE(p.h.loop.quitting());
}

TEST(UpdateCheck, YesHandsOverToTheUpdaterAndEndsVentoria) {
    Programma p;
    p.servi("v1.1.2024\r\n");
    p.avvia();
    // The next box is answered Yes.
    p.h.boxes->queueAnswer(MsgAnswer::Yes);
    // Saved so the end can show that the options file was not rewritten.
    const std::string opzioni = test::readFile(p.h.folder / "Opzioni.ini");
    Form& downl = p.frm->frmDownl().form();
    EXPECT_EQ(downl.caption(), "Ventoria (aggiornamento)");
    EXPECT_FALSE(downl.visible());

    const int64_t clic = p.h.loop.nowMs();
    // The question appears at the second tick, 6 s after the click.
    const int64_t si = clic + 6000;
    bool mostrata = false;
    // Checked at 4 s after Yes, before the updater starts at 5 s.
    p.h.loop.schedule(si + 4000, [&] {
        // The hand-over window, modal and centred; the main window hidden and disabled.
        mostrata = downl.visible();
        EXPECT_TRUE(downl.modal());
        // Centred: left is half of the screen width minus the window width, all in twips.
        EXPECT_EQ(downl.left(), (p.h.services->screenWidthTwips - downl.width()) / 2);
        EXPECT_EQ(downl.top(), (p.h.services->screenHeightTwips - downl.height()) / 2);
        EXPECT_NE(downl("ImageAttesa").picture(), nullptr);
        EXPECT_NE(downl("ImageAttesa").picturePath().find(FrmDownl::kAnimazione), std::string::npos);
        EXPECT_TRUE(p.frm->frmDownl().timerAggESR().enabled());
        EXPECT_FALSE(p.f->visible());
        EXPECT_FALSE(p.f->enabled());
        // The page buttons are left enabled, although the main window is disabled.
        for (int i = 0; i <= 4; ++i) EXPECT_TRUE((*p.f)("ImagePulsante", i).enabled()) << i;
        EXPECT_EQ(p.avviiDi(programFile("aggiorna_brezzolo")), 0);
    });
    ASSERT_TRUE(p.clic("ImageAggiorna"));
    p.h.runFor(30000);

    EXPECT_TRUE(mostrata);
    ASSERT_EQ(p.h.boxes->shown().size(), 1u);
    EXPECT_EQ(p.h.boxes->shown()[0].timeMs, si);
    // The updater: 5 s after Yes, from the program folder, in a normal window, with no argument.
    ASSERT_EQ(p.avviiDi(programFile("aggiorna_brezzolo")), 1);
    const ProcessLaunch& updater = p.processi.avvii.back();
    EXPECT_EQ(updater.program, p.h.folder / programFile("aggiorna_brezzolo"));
    EXPECT_TRUE(updater.args.empty());
    EXPECT_EQ(updater.workingDir, p.h.folder);
    EXPECT_FALSE(updater.hidden);
    auto avvii = p.h.events("process-start");
    EXPECT_EQ(avvii.back()["t"].get<int64_t>(), si + 5000);
    // The hand-over window is hidden again by the time Ventoria ends.
    EXPECT_FALSE(downl.visible());

    // Ventoria ends 10 s after Yes, without the closing handlers: no options written.
    EXPECT_TRUE(p.h.loop.quitting());
    auto fine = p.h.events("update");
    ASSERT_FALSE(fine.empty());
    EXPECT_EQ(fine.back()["step"], "end of Ventoria");
    EXPECT_EQ(fine.back()["t"].get<int64_t>(), si + 10000);
    EXPECT_EQ(p.h.loop.exitCode(), 0);
    // No exit event and an unchanged Opzioni.ini show that the closing handlers did not run.
    EXPECT_TRUE(p.h.events("exit").empty());
    EXPECT_EQ(test::readFile(p.h.folder / "Opzioni.ini"), opzioni);
    EXPECT_FALSE(p.frm->frmDownl().timerAggESR().enabled());
    EXPECT_TRUE(p.h.unhandled.empty());
}

TEST(UpdateCheck, AnUpdaterThatCannotStartEndsVentoriaAtTheFirstTick) {
    Programma p;
    p.servi("v2.0.2024");
    p.avvia();
    // Starting the updater throws FileNotFound.
    p.processi.guasto = {{programFile("aggiorna_brezzolo"), err::FileNotFound}};
    p.h.boxes->queueAnswer(MsgAnswer::Yes);
    ASSERT_TRUE(p.clic("ImageAggiorna"));
    const int64_t si = p.h.loop.nowMs() + 6000;
    p.h.runFor(30000);
    EXPECT_TRUE(p.h.loop.quitting());
    auto passi = p.h.events("update");
    ASSERT_FALSE(passi.empty());
    EXPECT_EQ(passi.back()["step"], "updater start failed");
    EXPECT_EQ(passi.back()["code"], err::FileNotFound);
    // The failure is logged at the updater's start time, 5 s after Yes, and Ventoria ends there
    // instead of at 10 s.
    EXPECT_EQ(passi.back()["t"].get<int64_t>(), si + 5000);
    EXPECT_FALSE(p.frm->frmDownl().timerAggESR().enabled());
    EXPECT_TRUE(p.h.unhandled.empty());
}

TEST(UpdateCheck, WithoutTheDownloaderTheCheckStopsSilentlyLeavingTheButtonsToTheNextCycle) {
    Programma p;
    p.servi("v2.0.2024");
    p.avvia();
    fs::remove(p.h.folder / programFile("wget119"));  // starting it fails as a file not found (53)
    (*p.f)("LabelPrincipale", 0).setCaption("messaggio");
    ASSERT_TRUE(p.clic("ImageAggiorna"));
    // Tick 1 fails to start the downloader.
    p.h.runFor(3000);

    EXPECT_TRUE(p.h.boxes->shown().empty());
    EXPECT_FALSE(p.h.loop.quitting());
    EXPECT_TRUE(p.f->enabled());
    EXPECT_TRUE(p.acceso("TimerOrario"));
    EXPECT_FALSE(p.acceso("TimerAggSoft"));
    EXPECT_EQ((*p.f)("LabelPrincipale", 0).caption(), "");
    EXPECT_TRUE(p.visibile("LabelPrincipale", 1) && p.visibile("LabelPrincipale", 2));
    EXPECT_FALSE(p.visibile("ImageAggiornamenti", 1) || p.visibile("ShapeAggiornamenti", 0));
    // Not given back on this path.
    for (const char* t : {"TimerLOC", "TimerAvvioSoft", "TimerTornaC"}) EXPECT_FALSE(p.acceso(t)) << t;
    EXPECT_FALSE((*p.f)("ImagePulsante", 0).enabled());
    EXPECT_FALSE(p.visibile("ImageAggiorna"));
    // No check is retried: over the next 10 s the downloader is still launched only once.
    p.h.runFor(10000);
    EXPECT_EQ(p.avviiDi(programFile("wget119")), 1);
    EXPECT_TRUE(p.h.unhandled.empty());
}

TEST(UpdateCheck, AnyOtherErrorShowsTheWarningAndEndsVentoria) {
    Programma p;
    p.servi("v2.0.2024");
    p.avvia();
    // The launch throws PermissionDenied, an error other than file not found.
    p.processi.guasto = {{programFile("wget119"), err::PermissionDenied}};  // a downloader that cannot run
    ASSERT_TRUE(p.clic("ImageAggiorna"));
    p.h.runFor(3000);
    ASSERT_EQ(p.h.boxes->shown().size(), 1u);
    const MessageBoxRequest& box = p.h.boxes->shown()[0].box;
    // The box names the routine TimerAggSoft and the error code as the program formats them.
    EXPECT_EQ(box.text, "ERRORE INTERNO CODICE  70\rnella Routine TimerAggSoft");
    EXPECT_EQ(box.icon, MsgIcon::Exclamation);
    EXPECT_EQ(box.buttons, MsgButtons::Ok);
    EXPECT_EQ(box.title, "");
    EXPECT_TRUE(p.h.loop.quitting());
    // The form is enabled again before the box is shown, and the program then quits.
    EXPECT_TRUE(p.f->enabled());  // given back before the box
    EXPECT_TRUE(p.h.unhandled.empty());
}
