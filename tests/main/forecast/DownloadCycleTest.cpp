// The forecast download cycle in virtual time, with the stand-in downloader.
#include <gtest/gtest.h>

#include "../Harness.h"

using namespace ventoria;
using ventoria::test::Harness;
using ventoria::test::writeFile;

namespace {

const std::string kMeteo = "https://meteo.test/box/previsioni.php?citta=12345&type=tri1";
const std::string kMare = "https://meteo.test/box/previsioni.php?citta=12345&type=sea1";
std::filesystem::path fixture(const char* name) { return std::filesystem::path(VENTORIA_TEST_DATA) / "forecast" / name; }

// Keeps only processes started from the wget119 program file, in start order. Index 0 is the
// forecast page, 1 the sea page, and later ones are icons.
std::vector<SimProcesses::Started> downloads(Harness& h) {
    std::vector<SimProcesses::Started> out;
    for (const auto& s : h.processes->started())
        if (s.program.filename() == programFile("wget119")) out.push_back(s);
    return out;
}

}  // namespace

TEST(DownloadCycle, FirstCycleStartsAMinuteAfterStartUpAndFetchesBothPages) {
    Harness h(2026, 12, 12, 10, 30, 0);
    h.processes->serve(kMeteo, fixture("meteo_solare.txt"), 2000);
    h.processes->serve(kMare, fixture("mare_solare.txt"), 2000);
    FrmTemp& frm = h.start();
    const int64_t t0 = h.loop.nowMs();  // TimerAvvioSoft was enabled at the end of the start-up

    // Checking at 59999 and then 60000 pins the start-up delay at exactly 60 s.
    h.loop.runUntil(t0 + 59999);
    EXPECT_EQ(frm.Avviato, 0);
    h.loop.runUntil(t0 + 60000);
    EXPECT_EQ(frm.Avviato, 1);
    EXPECT_TRUE(frm.timer("TimerAvvioTemp").enabled());
    EXPECT_EQ(frm.DownInCorso, 0);
    // DownInCorso rises one second after Avviato, and the time label already shows 10:31 before
    // any page is fetched.
    h.loop.runUntil(t0 + 61000);
    EXPECT_EQ(frm.DownInCorso, 1);
    EXPECT_EQ(h.caption("LabelPrincipale", 4), "(download/elaborazione pagina web meteo: attendere prego...)");
    EXPECT_EQ(h.caption("LblDataOra", 2), "L'ultima pagina web meteo é stata scaricata alle ore 10:31");
    EXPECT_TRUE(downloads(h).empty());
    // The forecast download starts by 4 s after the cycle and the sea download by 8 s. Each writes
    // through --output-document into the program folder.
    h.loop.runUntil(t0 + 65000);
    auto started = downloads(h);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].args, (std::vector<std::string>{kMeteo, "--output-document=filemeteo.txt"}));
    EXPECT_EQ(started[0].workingDir, h.folder);
    h.loop.runUntil(t0 + 69000);
    started = downloads(h);
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[1].args, (std::vector<std::string>{kMare, "--output-document=filemare.txt"}));

    // Parsed 16 s after the start of the cycle, then icons and map.
    h.loop.runUntil(t0 + 79000);
    EXPECT_EQ(frm.TempAttuale, "12");  // the row at 10: 11.7 degrees
    EXPECT_EQ(h.caption("LabelPrincipale", 4), "Previsione per le ore 11");
    // Twenty more seconds cover icons and map: the cycle ends, TimerPic is off and TimerLOC is on.
    h.runFor(20000);
    EXPECT_EQ(frm.DownInCorso, 0);
    EXPECT_FALSE(frm.timer("TimerPic").enabled());
    EXPECT_TRUE(frm.timer("TimerLOC").enabled());
    // The update button is hidden by the cycle, and its frame with it: no empty box is left.
    EXPECT_FALSE(h.form()("ImagePulsante", 2).visible());
    EXPECT_FALSE(h.form()("ShapePulsante", 2).visible());
    EXPECT_TRUE(h.unhandled.empty());
}

TEST(DownloadCycle, TheSeaDownloadIsStoppedAtSixteenSecondsButNotTheForecastOne) {
    Harness h(2026, 12, 12, 10, 30, 0);
    h.processes->serve(kMeteo, fixture("meteo_solare.txt"), 14000);  // ends at 18 s
    h.processes->serve(kMare, fixture("mare_solare.txt"), 20000);    // ends at 28 s
    FrmTemp& frm = h.start();
    // The double-click starts a cycle at once, so t0 is the cycle's start.
    frm.LblInfoQRZ_DblClick(1);
    const int64_t t0 = h.loop.nowMs();
    // At 16 s the sea download, begun at 8 s for 20 s, is still running and gets stopped. The
    // forecast download, due at 18 s, is left alone, and IdWget keeps the stopped pid.
    h.loop.runUntil(t0 + 16000);
    auto started = downloads(h);
    ASSERT_EQ(started.size(), 2u);
    EXPECT_TRUE(h.processes->isRunning(started[0].pid));   // the forecast page goes on
    EXPECT_FALSE(h.processes->isRunning(started[1].pid));  // the sea page was stopped
    EXPECT_EQ(frm.downloader().IdWget, started[1].pid);
    // Its output was still empty at 16 s: the page counts as empty.
    EXPECT_EQ(frm.PaginaVuota, 1);
    // One second later the cycle has ended in the not-detectable state with ShapeErr shown.
    h.runFor(1000);
    EXPECT_EQ(frm.DownInCorso, 0);
    EXPECT_EQ(h.caption("LabelMeteo", 2), "(non rilevabile)");
    EXPECT_TRUE(h.form()("ShapeErr").visible());
}

TEST(DownloadCycle, AnEmptyOrMissingPageGivesTheNotDetectableState) {
    struct Case {
        bool served;
    } cases[] = {{true}, {false}};
    for (const Case& c : cases) {
        Harness h(2026, 12, 12, 10, 30, 0);
        writeFile(h.folder / "vuota.txt", "");
        if (c.served) h.processes->serve(kMeteo, h.folder / "vuota.txt", 1000);
        FrmTemp& frm = h.start();
        frm.LblInfoQRZ_DblClick(1);
        // 17 s covers the stop at 16 s and the end of the cycle.
        h.runFor(17000);
        EXPECT_EQ(frm.PaginaVuota, 1);
        EXPECT_FALSE(std::filesystem::exists(h.folder / "filemeteo.txt"));
        EXPECT_EQ(frm.DownInCorso, 0);
        EXPECT_TRUE(frm.TempAttuale.empty());
        EXPECT_EQ(h.caption("LabelMeteo", 0), "(non rilevabile)");
        EXPECT_NE(h.caption("LabelPrincipale", 0).find("Questo software non riesce ad estarre i dati"), std::string::npos);
        EXPECT_TRUE(h.form()("ImagePulsante", 0).enabled());  // the idle look is back
    }
}

TEST(DownloadCycle, ManualReloadStartsAtOnceAndIsRefusedWhileACycleRuns) {
    Harness h(2026, 12, 12, 10, 30, 0);
    h.processes->serve(kMeteo, fixture("meteo_solare.txt"), 1000);
    h.processes->serve(kMare, fixture("mare_solare.txt"), 1000);
    FrmTemp& frm = h.start();
    h.runFor(10000);
    // Ten seconds after start no cycle runs, and a double-click on index 0 must not start one.
    EXPECT_FALSE(h.form().fire(FormEvent::DblClick, "LblInfoQRZ", 0) && frm.DownInCorso == 1);
    EXPECT_EQ(frm.DownInCorso, 0);
    // Index 1 is the label whose double-click starts a cycle, and it also sets Avviato.
    ASSERT_TRUE(h.form().fire(FormEvent::DblClick, "LblInfoQRZ", 1));
    EXPECT_EQ(frm.DownInCorso, 1);
    EXPECT_EQ(frm.Avviato, 1);
    h.form().fire(FormEvent::DblClick, "LblInfoQRZ", 1);  // refused: a cycle runs
    h.runFor(60000);
    // One cycle only: the start-up timer found the cycle already started.
    EXPECT_EQ(downloads(h).size(), 2u + 3u);  // two pages, then three icons (the map has no region)
    EXPECT_EQ(frm.DownInCorso, 0);
}

TEST(DownloadCycle, AMalformedPageWaitsForTheNextCycleInsteadOfEndingTheProgram) {
    Harness h(2026, 12, 12, 10, 30, 0);
    // With the truncated forecast fixture the program must not quit or show a box. It logs one
    // error-log event with code 62 and shows "Lettura file" in the main label.
    h.processes->serve(kMeteo, fixture("meteo_troncata.txt"), 1000);
    h.processes->serve(kMare, fixture("mare_solare.txt"), 1000);
    FrmTemp& frm = h.start();
    frm.LblInfoQRZ_DblClick(1);
    h.runFor(20000);
    EXPECT_FALSE(h.loop.quitting());
    EXPECT_TRUE(h.boxes->shown().empty());
    EXPECT_EQ(frm.DownInCorso, 0);
    EXPECT_FALSE(frm.timer("TimerElabora").enabled());
    const std::string msg = h.caption("LabelPrincipale", 0);
    EXPECT_NE(msg.find("errore codice 62"), std::string::npos) << msg;
    EXPECT_NE(msg.find("Lettura file"), std::string::npos) << msg;
    auto records = h.events("error-log");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["code"], 62);
    EXPECT_TRUE(h.form()("ImagePulsante", 0).enabled());
}
