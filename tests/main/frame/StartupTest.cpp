/*
 * Drives the main window's start-up after the splash in virtual time and checks what it leaves
 * behind: the running timers, captions and title, and the options file written with defaults. It
 * also covers the long date and daylight-saving text, the festive picture, error-log records when
 * the session cannot be made, and the refusal of unsuitable nodes. Each test builds a Harness and
 * changes the simulated node through applyNodeCommand, or files in the program folder, before
 * start(). It then reads the forms and the harness's recorded events. EchoLinkStopsAfterTheSplash,
 * hooked on the splash form between create() and start(), changes the node between the splash
 * closing and the main window's load.
 */
#include <gtest/gtest.h>

#include "../Harness.h"
#include "main/frame/Splash.h"

using namespace ventoria;
using ventoria::test::Harness;
using ventoria::test::kSplashMs;
using ventoria::test::readFile;
using ventoria::test::writeFile;

namespace {
// Takes the list by copy and returns it sorted, for comparing with runningTimers().
std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// EchoLink stops the moment the start-up splash, content with the station list, has closed.
class EchoLinkStopsAfterTheSplash : public Form::Observer {
public:
    // Keeps a reference, so the node must outlive this observer.
    explicit EchoLinkStopsAfterTheSplash(SimulatedNode& node) : m_node(node) {}
    void controlChanged(const Control&) override {}
    // Once the splash has been shown and hidden, a node still running is switched off with
    // "running 0". After that, the running() test makes later hide notifications do nothing.
    void formChanged(const Form& f) override {
        if (f.visible()) m_shown = true;
        if (m_shown && !f.visible() && m_node.running()) applyNodeCommand(m_node, "running 0");
    }

private:
    SimulatedNode& m_node;
    bool m_shown = false;
};
}  // namespace

// A normal node at start-up leaves exactly three timers running, fills the captions, shows the
// window and writes a default options file.
TEST(Startup, NormalNodeLeavesTheSchedulerTheFirstDownloadAndTheLinkPollRunning) {
    Harness h(2026, 12, 12, 10, 30, 0);
    FrmTemp& frm = h.start();
    EXPECT_FALSE(h.loop.quitting());
    EXPECT_EQ(h.runningTimers(), sorted({"TimerAvvioSoft", "TimerLOC", "TimerOrario"}));
    EXPECT_EQ(frm.NomeLink, "IQ0TST-L");
    EXPECT_EQ(h.caption("LblInfoQRZ", 1), "IQ0TST-L");
    EXPECT_EQ(h.caption("LblInfoQRZ", 0), "Nodo di prova");
    // The title has finished typing itself by the time start() returns.
    EXPECT_EQ(h.form().caption(), "Ventoria v1.0.2024 - [IQ0TST]");
    EXPECT_TRUE(h.form().visible());
    EXPECT_EQ(h.caption("LblDataOra", 0), "Sabato 12 Dicembre 2026");
    EXPECT_EQ(h.caption("LblDataOra", 1), "Ora solare 10:30");
    EXPECT_EQ(h.caption("LabelPrincipale", 3), "Previsioni meteo su Reggio di calabria");
    EXPECT_EQ(h.caption("LabelPrincipale", 4),
              "(attendi circa un minuto per il primo download della pagina web meteo)");
    EXPECT_EQ(h.caption("LabelMeteo", 0), "(da rilevare)");
    EXPECT_EQ(h.caption("LabelMeteo", 4), "Visibilità: (da rilevare)");
    EXPECT_EQ(h.caption("LblDataOra", 2), "-");
    EXPECT_EQ(h.form()("SSTab1").value(), 0);
    // LabelInfo 0 to 5 start hidden; ImagePulsante 0 to 4 start enabled, with 3 also hidden.
    for (int i = 0; i <= 5; ++i) EXPECT_FALSE(h.form()("LabelInfo", i).visible()) << i;
    for (int i = 0; i <= 4; ++i) EXPECT_TRUE(h.form()("ImagePulsante", i).enabled()) << i;
    EXPECT_FALSE(h.form()("ImagePulsante", 3).visible());
    // Tracing is off: the console stays hidden and empty.
    EXPECT_FALSE(h.form()("TextLog").visible());
    EXPECT_EQ(h.form()("TextLog").text(), "");
    // A new options file with the defaults, and nothing in the error log.
    EXPECT_EQ(readFile(h.folder / "Opzioni.ini"),
              "15\r\n0\r\n0\r\n1\r\n1\r\n1\r\n1\r\n0\r\n1\r\n&H8000000F\r\n1\r\n0\r\n0\r\n1\r\n0\r\n");
    EXPECT_EQ(frm.MinInviaTemp, 15);
    EXPECT_EQ(frm.ListenForzato, 1);
    EXPECT_EQ(h.form()("LabelMeteo", 0).backColor(), 0x8000000Fu);
    // errori.log exists only once a record has been written.
    EXPECT_FALSE(std::filesystem::exists(h.folder / "errori.log"));
    EXPECT_TRUE(h.unhandled.empty());
}

TEST(Startup, TitleTypesItselfWhileTheWindowIsShown) {
    Harness h;
    // An empty station name fixes the title at 23 characters.
    h.installation.NominativoStazione = "";
    h.start();
    // After the splash, "Ventoria v1.0.2024 - []" (23 characters): 0.1 s + 23 x 0.05 s.
    EXPECT_EQ(h.form().caption(), "Ventoria v1.0.2024 - []");
    // start() returns as the last character appears, so the clock stands exactly at that sum, 1250
    // ms after the splash.
    EXPECT_EQ(h.loop.nowMs(), kSplashMs + 100 + 23 * 50);
}

TEST(Startup, SpecialNodeKeepsTheLinkPollOffAndRiduciIconaArmsTheMinimise) {
    Harness h;
    // The callsign is the only thing this test changes on the node to make it special.
    applyNodeCommand(*h.node, "callsign QX1AAA-L");
    // Differs from the default file only in its last line, 1 instead of 0, which is read as
    // RiduciIcona.
    writeFile(h.folder / "Opzioni.ini", "15\r\n0\r\n0\r\n1\r\n1\r\n1\r\n1\r\n0\r\n1\r\n&H8000000F\r\n1\r\n0\r\n0\r\n1\r\n1\r\n");
    FrmTemp& frm = h.start();
    // This node gets no TimerLOC, and RiduciIcona arms TimerRidIcona.
    EXPECT_EQ(h.runningTimers(), sorted({"TimerAvvioSoft", "TimerOrario", "TimerRidIcona"}));
    EXPECT_EQ(frm.RiduciIcona, 1);
    // Within 60 s of virtual time, TimerRidIcona minimises the window.
    h.runFor(60000);
    EXPECT_TRUE(h.form().minimized());
}

TEST(Startup, MissingWindClipsAndDownloaderStartTheRefreshTimersInstead) {
    Harness h;
    // One missing wind clip is enough to start the voice refresh.
    std::filesystem::remove(h.folder / "vento" / "psse.wav");
    FrmTemp& frm = h.start();
    // TimerVocVento alone replaces the normal timers.
    EXPECT_EQ(h.runningTimers(), sorted({"TimerVocVento"}));
    EXPECT_EQ(frm.ContaRefresh, -1);
    EXPECT_EQ(h.caption("LabelPrincipale", 1), "Attendere prego:");
    EXPECT_EQ(h.caption("LabelPrincipale", 2), "stò scaricando dei nuovi file vocali meteo...");

    // A second harness, also missing the downloader.
    Harness both;
    std::filesystem::remove(both.folder / "vento" / "psse.wav");
    writeFile(both.folder / programFile("wget119"), "");  // an empty downloader counts as missing
    both.start();
    // The voice refresh downloads with the new downloader: it waits for the downloader refresh.
    EXPECT_EQ(both.runningTimers(), sorted({"TimerNewFile"}));
    // The empty downloader is deleted rather than kept.
    EXPECT_FALSE(std::filesystem::exists(both.folder / programFile("wget119")));
    EXPECT_EQ(both.caption("LabelPrincipale", 2), "stò scaricando il nuovo file WGET...");
}

// The cases sit on each side of the first day with the picture and across the turn of the year;
// the festive picture is incorsobn.gif.
TEST(Startup, ChristmasPictureFromTheTwentiethOfDecember) {
    struct Case {
        int month, day;
        bool christmas;
    } cases[] = {{12, 20, true}, {12, 31, true}, {12, 19, false}, {1, 1, false}};
    for (const Case& c : cases) {
        Harness h(2026, c.month, c.day, 9, 0, 0);
        h.start();
        std::string pic = h.form()("ImageAttesa", 0).picturePath();
        // The day and month are printed on failure to name the case.
        EXPECT_EQ(pic.find("incorsobn.gif") != std::string::npos, c.christmas) << c.day << "/" << c.month;
    }
}

// Weekday and month names start with a capital. The day has no leading zero, but the hour has one.
TEST(Startup, LongDateIsItalianWithCapitals) {
    Harness h(2026, 12, 14, 9, 0, 0);  // a Monday
    h.start();
    EXPECT_EQ(h.caption("LblDataOra", 0), "Lunedì 14 Dicembre 2026");
    Harness summer(2026, 7, 1, 9, 5, 0);
    summer.start();
    EXPECT_EQ(summer.caption("LblDataOra", 0), "Mercoledì 1 Luglio 2026");
    // A summer date shows "Ora legale" rather than the winter "Ora solare".
    EXPECT_EQ(summer.caption("LblDataOra", 1), "Ora legale 09:05");
}

// Stopping the node right after the splash makes every session that the main window's load tries
// fail, each logged once.
TEST(Startup, ASessionThatCannotBeCreatedIsLoggedOncePerFailingOperation) {
    Harness h(2024, 12, 11, 19, 28, 0);
    h.create();
    // Added after create(), which makes the splash form, and before start(), which shows it.
    EchoLinkStopsAfterTheSplash stop(*h.node);
    h.frm->splash().form().addObserver(&stop);
    FrmTemp& frm = h.start();
    // The name and user stay empty when the session cannot be read.
    EXPECT_EQ(frm.NomeLink, "");
    EXPECT_EQ(frm.NameUser, "");
    std::string log = readFile(h.folder / "errori.log");
    const std::string dashes(80, '-');
    // The session (429), then each read of it: the call sign, the name, the node check.
    std::string expected = "11/12/2024 19:28:05 - Errore interno codice 429 nella Sub Form_Load \r\n\r\n" + dashes +
                           "\r\n" + "11/12/2024 19:28:05 - Errore interno codice 91 nella Sub Form_Load \r\n\r\n" +
                           dashes + "\r\n" +
                           "11/12/2024 19:28:05 - Errore interno codice 91 nella Sub Form_Load \r\n\r\n" + dashes +
                           "\r\n" + "11/12/2024 19:28:05 - Errore interno codice 91 nella Sub Form_Load \r\n\r\n" +
                           dashes + "\r\n";
    // The log is compared as a prefix, since more records may follow the first four. Each is
    // stamped five seconds after the harness's start time, when the splash closed.
    EXPECT_EQ(log.substr(0, expected.size()), expected);
    auto records = h.events("error-log");
    ASSERT_GE(records.size(), 4u);
    // The first record is the failed session, code 429.
    EXPECT_EQ(records[0]["code"], 429);
}

// An options file of one line: its first value is used, the failed reads are logged, and start-up
// goes on normally.
TEST(Startup, AFailingOptionsReadIsLoggedAndTheStartGoesOn) {
    Harness h;
    writeFile(h.folder / "Opzioni.ini", "30\r\n");
    FrmTemp& frm = h.start();
    EXPECT_EQ(frm.MinInviaTemp, 30);
    auto records = h.events("error-log");
    ASSERT_EQ(records.size(), 2u);  // lines 2 and 3 cannot be read
    EXPECT_EQ(records[0]["code"], 62);
    EXPECT_EQ(records[1]["code"], 62);
    // The same three timers as with a full options file.
    EXPECT_EQ(h.runningTimers(), sorted({"TimerAvvioSoft", "TimerLOC", "TimerOrario"}));
}

// Each case sets the callsign, DTMF mode and full duplex. Accepted nodes run on silently; refused
// ones quit with one exclamation box before the window appears. The last case fails both checks
// and gets the audio message, so the audio check comes before the callsign one.
TEST(NodeCheck, UnsuitableNodesAreRefusedWithTheirMessage) {
    // The parts are joined by a lone "\r".
    const std::string audio = std::string("Per l'invio dei messaggi vocali da questo programma, ") + "\r" +
                              "sul tuo software EchoLink necessita attivare il DTMF come Internal " + "\r" +
                              "oppure attivare Open Full Duplex nel Setup Audio ";
    const std::string type = "Questo software è utilizzabile con l'accesso a EchoLink come Link Radio -L o -R ";
    struct Case {
        std::string callsign;
        int dtmf, fullDuplex;
        std::string message;  // empty: accepted
    } cases[] = {
        {"IQ0TST-L", 2, 1, ""},      {"IQ0TST-R", 0, 0, ""},  {"IQ0TST-R", 1, 0, ""}, {"IQ0TST-L", 3, 0, ""},
        {"IQ0TST-L", 2, 0, audio},   {"IQ0TST", 0, 0, type},  {"IQ0TST-l", 0, 0, type}, {"L", 0, 0, type},
        {"IQ0TST", 2, 0, audio},  // both fail: only the first message
    };
    // Among the shown cases, only DTMF mode 2 needs full duplex. A lower-case "-l" suffix is
    // refused, as is a bare "L", so the suffix test is case-sensitive.
    for (const Case& c : cases) {
        Harness h;
        applyNodeCommand(*h.node, "callsign " + c.callsign);
        applyNodeCommand(*h.node, "dtmf " + std::to_string(c.dtmf));
        applyNodeCommand(*h.node, "fullduplex " + std::to_string(c.fullDuplex));
        h.start();
        // The trace is set after start(), so it labels only the checks below it.
        SCOPED_TRACE(c.callsign + " dtmf " + std::to_string(c.dtmf));
        if (c.message.empty()) {
            EXPECT_FALSE(h.loop.quitting());
            EXPECT_TRUE(h.boxes->shown().empty());
            continue;
        }
        EXPECT_TRUE(h.loop.quitting());
        ASSERT_EQ(h.boxes->shown().size(), 1u);
        EXPECT_EQ(h.boxes->shown()[0].box.text, c.message);
        EXPECT_EQ(h.boxes->shown()[0].box.icon, MsgIcon::Exclamation);
        EXPECT_FALSE(h.form().visible());  // ended before the window was shown
        EXPECT_FALSE(h.frm->timer("TimerOrario").enabled());
    }
}
