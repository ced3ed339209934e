/*
 * Tests the TimerOrario scheduler. It covers when bulletins go out against MinInviaTemp, the
 * SoloAlle45 and SoloSenzaTraffico modes, how the cycle minutes 15 and 40 and a running download
 * put a due bulletin off, and what a failing tick does. Each test builds a Programma at a chosen
 * time and adjusts FrmTemp fields or node state. It then steps with runTo or runUntilClock and
 * reads keyedAt, cycleStarts, MinTrasc and the status lines riga(1) and riga(2).
 */
#include <gtest/gtest.h>

#include "BulletinSupport.h"

using namespace ventoria;
using namespace ventoria::test;

namespace {

// The put-off notice, then the two pieces written around the minutes left in the riga(1)
// countdown.
const std::string kRinvio = "Download in corso: i messaggi vocali meteo verranno inviati tra 1 min.";
const std::string kFine = " min. al prossimo invio del messaggio vocale sul tuo Link";
const std::string kConteggio = "Come da impostazioni, mancano";

}  // namespace

// Trace for period 15: 10:00 to 10:14 are 15 counted minutes, so 10:14 is sent. Then 10:16 to
// 10:30 give 10:30, and 10:31 to 10:39 plus 10:41 to 10:46 give 10:46, with minute 40 skipped.
TEST(Scheduler, BulletinsGoOutEveryPeriodCountingNeitherMinute15Nor40) {
    struct Case {
        int16_t period;
        std::vector<std::string> sent;
    };
    // The start-up tick at 10:00 counts the first minute.
    const std::vector<Case> cases = {
        {15, {"10:14", "10:30", "10:46", "11:01", "11:17", "11:32", "11:48"}},
        {20, {"10:20", "10:41", "11:01", "11:22", "11:43"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.period);
        Programma p(10, 0, 1);
        p.frm->MinInviaTemp = c.period;
        ASSERT_TRUE(p.runTo(11, 50));
        EXPECT_EQ(keyedAt(p.h), c.sent);
        // Forecast cycles start at minutes 15 and 40 of every hour, whatever the period.
        EXPECT_EQ(p.cycleStarts(),
                  (std::vector<std::string>{"10:15:00", "10:40:00", "11:15:00", "11:40:00"}));
        EXPECT_FALSE(p.h.node->pttOn());
    }
}

// At 10:05, six minutes are counted (10:00 to 10:05), so 15 − 6 = 9 are left. After the 10:14
// bulletin, 10:16 is the first counted minute, leaving 14.
TEST(Scheduler, CountdownAndModeLinesFollowTheTicks) {
    Programma p(10, 0, 1);
    ASSERT_TRUE(p.runTo(10, 5));
    EXPECT_EQ(p.riga(1), kConteggio + " 9" + kFine);
    EXPECT_EQ(p.riga(2), "(anche in presenza di traffico EchoLink)");
    ASSERT_TRUE(p.runTo(10, 14));
    EXPECT_EQ(p.riga(1), "Ultimo invio del messaggio vocale sul tuo Link: ore 10:14");
    p.frm->AncheEchoLink = 1;
    p.frm->SoloSenzaTraffico = 1;
    ASSERT_TRUE(p.runTo(10, 16));
    EXPECT_EQ(p.riga(1), kConteggio + " 14" + kFine);
    EXPECT_EQ(p.riga(2), "(in assenza di traffico EchoLink)-(invialo anche verso EchoLink)");
}

// A start at 10:01 counts 10:01 to 10:15 as 15, so the bulletin is due at 10:15. It is put off
// with MinTrasc held at 14 and sent at 10:16. A start at 10:26 works the same way at 10:40 and
// 10:41.
TEST(Scheduler, ADueTickOnMinute15Or40IsPutOffOneMinute) {
    struct Case {
        int startMinute, dueMinute;
    };
    // Before the first cycle (Avviato 0) minutes 15 and 40 are counted like any other.
    for (const Case& c : {Case{1, 15}, Case{26, 40}}) {
        SCOPED_TRACE(c.dueMinute);
        Programma p(10, c.startMinute, 0);
        ASSERT_TRUE(p.runTo(10, c.dueMinute));
        EXPECT_EQ(p.riga(1), kRinvio);
        EXPECT_EQ(p.frm->MinTrasc, 14);
        EXPECT_TRUE(keyedAt(p.h).empty());
        ASSERT_TRUE(p.runTo(10, c.dueMinute + 3));
        EXPECT_EQ(keyedAt(p.h), (std::vector<std::string>{"10:" + std::to_string(c.dueMinute + 1)}));
    }
}

// Each due tick during the download shows the notice and holds MinTrasc at 14. The first tick
// after the download, 10:58, sends, and 10:59 counts 1.
TEST(Scheduler, EveryDueTickWhileADownloadRunsIsPutOff) {
    Programma p(10, 41, 0);  // due at 10:55
    ASSERT_TRUE(p.runTo(10, 54));
    p.frm->DownInCorso = 1;
    for (int minute : {55, 56, 57}) {
        ASSERT_TRUE(p.runTo(10, minute));
        EXPECT_EQ(p.riga(1), kRinvio) << minute;
        EXPECT_EQ(p.frm->MinTrasc, 14) << minute;
    }
    EXPECT_TRUE(keyedAt(p.h).empty());
    p.frm->DownInCorso = 0;
    ASSERT_TRUE(p.runTo(10, 59));
    EXPECT_EQ(keyedAt(p.h), (std::vector<std::string>{"10:58"}));
    EXPECT_EQ(p.frm->MinTrasc, 1);
}

// TimerLibero is switched on by the test only to show that a cycle started at once turns it off
// again.
TEST(Scheduler, Minute15WithoutTrafficStartsTheCycleAndIsNotCounted) {
    Programma p(10, 0, 1);
    ASSERT_TRUE(p.runTo(10, 14));
    ASSERT_EQ(p.frm->MinTrasc, 0);  // the bulletin of 10:14
    p.frm->timer("TimerLibero").setEnabled(true);
    ASSERT_TRUE(p.runTo(10, 15));
    EXPECT_EQ(p.cycleStarts(), (std::vector<std::string>{"10:15:00"}));
    EXPECT_EQ(p.frm->MinTrasc, 0);
    EXPECT_FALSE(p.frm->timer("TimerLibero").enabled());
    EXPECT_EQ(p.frm->InAttesa, 0);
}

// keepForecast is off, so the forecast the cycle clears stays cleared. With period 40, 10:00 to
// 10:14 give 15, and 10:16 to 10:39 bring that to 39. The 40th minute, 10:40, is due and is put
// off, so MinTrasc stays at 39.
TEST(Scheduler, WithTrafficAtMinute15TheCycleWaitsAndADueMinute40IsPutOff) {
    Programma p(10, 0, 1);
    p.keepForecast = false;
    p.frm->MinInviaTemp = 40;
    ASSERT_TRUE(runUntilClock(p.h, 10, 14, 30));
    applyNodeCommand(*p.h.node, "traffic 1 0 0");
    ASSERT_TRUE(p.runTo(10, 15));
    EXPECT_EQ(p.frm->InAttesa, 1);
    EXPECT_TRUE(p.frm->timer("TimerLibero").enabled());
    EXPECT_EQ(p.frm->MinTrasc, 15);  // 10:00 to 10:14
    EXPECT_TRUE(p.cycleStarts().empty());

    // Still waiting at 10:40: the minute is counted, and the due bulletin put off.
    ASSERT_TRUE(p.runTo(10, 40));
    EXPECT_TRUE(p.cycleStarts().empty());
    EXPECT_EQ(p.riga(1), kRinvio);
    EXPECT_EQ(p.frm->MinTrasc, 39);

    // The traffic ends; the traffic wait starts the cycle at its next 5-second tick.
    ASSERT_TRUE(runUntilClock(p.h, 10, 40, 32));
    applyNodeCommand(*p.h.node, "traffic 0 0 0");
    ASSERT_TRUE(p.runTo(10, 41));
    // Traffic ends at 10:40:32, and the wait's next 5-second tick starts the cycle at 10:40:35.
    EXPECT_EQ(p.cycleStarts(), (std::vector<std::string>{"10:40:35"}));
    EXPECT_EQ(p.frm->InAttesa, 0);
    EXPECT_FALSE(p.frm->timer("TimerLibero").enabled());
    // The put-off bulletin passes at 10:41; the cycle found no forecast.
    EXPECT_EQ(p.frm->MinTrasc, 0);
    EXPECT_EQ(p.riga(1), "-");
    EXPECT_TRUE(keyedAt(p.h).empty());
}

// The countdown is 45 − minute before minute 45 and 105 − minute after it; for example, 10:50
// gives 55. From 10:31 to 11:50 there are 80 minutes. Skipping 10:40, 10:45, 11:15, 11:40 and
// 11:45 leaves 75 checked. Only 10:45 is keyed, because the 11:45 bulletin is dropped for traffic.
TEST(Scheduler, AtMinute45ModeTheCountdownShowsTheMinutesToTheNextMinute45) {
    Programma p(10, 30, 1);
    p.frm->SoloAlle45 = 1;
    p.frm->SoloSenzaTraffico = 1;
    int checked = 0;
    for (int t = 10 * 60 + 31; t <= 11 * 60 + 50; ++t) {
        const int hour = t / 60, minute = t % 60;
        if (hour == 11 && minute == 45) applyNodeCommand(*p.h.node, "traffic 0 1 0");
        ASSERT_TRUE(p.runTo(hour, minute));
        if (hour == 11 && minute == 45) {
            // Dropped for traffic: the restarted countdown is a full hour.
            EXPECT_EQ(p.riga(1), "Mancano 60" + kFine);
            applyNodeCommand(*p.h.node, "traffic 0 0 0");
            continue;
        }
        if (minute == 15 || minute == 40 || minute == 45) continue;  // no countdown written
        const int left = minute < 45 ? 45 - minute : 105 - minute;
        EXPECT_EQ(p.riga(1), kConteggio + " " + std::to_string(left) + kFine) << hour << ":" << minute;
        ++checked;
    }
    EXPECT_EQ(checked, 75);
    EXPECT_EQ(keyedAt(p.h), (std::vector<std::string>{"10:45"}));
}

// A download running at the due minute 45 puts the bulletin off. It goes out at the first
// following tick with no download: 10:46, or 10:47 when 46 is busy too.
TEST(Scheduler, AtMinute45ModeABulletinPutOffByADownloadGoesOutWhenTheDownloadHasEnded) {
    struct Case {
        std::vector<int> downloading;
        std::string sent;
    };
    for (const Case& c : {Case{{45}, "10:46"}, Case{{45, 46}, "10:47"}}) {
        SCOPED_TRACE(c.sent);
        Programma p(10, 41, 0);
        p.frm->SoloAlle45 = 1;
        for (int minute : c.downloading) {
            ASSERT_TRUE(p.runTo(10, minute - 1));
            p.frm->DownInCorso = 1;
            ASSERT_TRUE(p.runTo(10, minute));
            EXPECT_EQ(p.riga(1), kRinvio);
            p.frm->DownInCorso = 0;
        }
        ASSERT_TRUE(p.runTo(11, 10));
        EXPECT_EQ(keyedAt(p.h), (std::vector<std::string>{c.sent}));
    }
}

// Traffic at the 10:14 tick drops the bulletin only under SoloSenzaTraffico. Both ways MinTrasc
// restarts at 0, so the next bulletin counts 10:16 to 10:30 and goes at 10:30.
TEST(Scheduler, TrafficAtTheDueTickDropsTheBulletinOnlyWhenSendingWithoutTraffic) {
    struct Case {
        int16_t soloSenzaTraffico;
        std::vector<std::string> sent;
        std::string lineAfter;
    };
    const std::vector<Case> cases = {
        {1, {"10:30"}, "Mancano 15" + kFine},
        {0, {"10:14", "10:30"}, "Ultimo invio del messaggio vocale sul tuo Link: ore 10:14"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.soloSenzaTraffico);
        Programma p(10, 0, 1);
        p.frm->SoloSenzaTraffico = c.soloSenzaTraffico;
        ASSERT_TRUE(p.runTo(10, 13));
        applyNodeCommand(*p.h.node, "traffic 0 0 1");
        ASSERT_TRUE(p.runTo(10, 14));
        EXPECT_EQ(p.riga(1), c.lineAfter);
        EXPECT_EQ(p.frm->MinTrasc, 0);
        applyNodeCommand(*p.h.node, "traffic 0 0 0");
        ASSERT_TRUE(p.runTo(10, 31));
        EXPECT_EQ(keyedAt(p.h), c.sent);
    }
}

// T35 is not among the standard clips, so the remove only makes sure it is absent. Either way
// nothing is keyed, MinTrasc restarts and the link poll stays on.
TEST(Scheduler, AMissingTemperatureClipNeverKeysTheTransmitter) {
    struct Case {
        const char* name;
        std::string temperature;
        bool emptyClip;
    };
    for (const Case& c : {Case{"no clip for 35", "35", false}, Case{"empty clip", "12", true}}) {
        SCOPED_TRACE(c.name);
        Programma p(10, 0, 0);
        p.frm->TempAttuale = c.temperature;
        if (c.emptyClip) writeFile(p.h.folder / "temp" / "T12.WAV", "");
        if (!c.emptyClip) std::filesystem::remove(p.h.folder / "temp" / "T35.WAV");
        ASSERT_TRUE(p.runTo(10, 14));
        EXPECT_EQ(p.riga(1), "File vocale della temperatura non trovato: attendi il prossimo rilevamento");
        EXPECT_EQ(p.riga(2), "-");
        EXPECT_TRUE(onAir(p.h).empty());
        EXPECT_EQ(p.frm->MinTrasc, 0);
        EXPECT_TRUE(p.frm->timer("TimerLOC").enabled());
        // This bites only in the empty-clip case, where the zero-byte T12.WAV must have been
        // deleted.
        EXPECT_FALSE(std::filesystem::exists(p.h.folder / "temp" / "T12.WAV") && c.emptyClip);
    }
}

// Listen-only is forced during the bulletin when AncheEchoLink is 0 or the built-in station is
// connected with -L or -R, and is put back to its earlier state afterwards. When sending to the
// link without forcing, it ends off even if it was on before.
TEST(Scheduler, ListenOnlyDuringAndAfterTheBulletin) {
    struct Case {
        const char* name;
        int16_t ancheEchoLink;
        std::string connected;
        bool before, during, after;
    };
    const std::vector<Case> cases = {
        {"forced, off before", 0, "", false, true, false},
        {"forced, on before", 0, "", true, true, true},
        {"to EchoLink, on before", 1, "", true, false, false},
        {"to EchoLink, off before", 1, "", false, false, false},
        {"built-in -L station connected", 1, "QX2BBB-L", false, true, false},
        {"built-in -R station connected, on before", 1, "QX2BBB-R", true, true, true},
        {"another station connected", 1, "QX5ZZZ-L", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Programma p(10, 0, 0);
        p.frm->AncheEchoLink = c.ancheEchoLink;
        if (!c.connected.empty()) applyNodeCommand(*p.h.node, "connect " + c.connected);
        p.h.node->setListenOnly(c.before);
        ASSERT_TRUE(p.runTo(10, 14));

        // Listen-only as the node had it at the first clip and when the transmitter was released.
        bool listen = c.before;
        std::optional<bool> atFirstClip, atRelease;
        for (const TransmissionEntry& e : p.h.node->transmissionLog()) {
            if (e.kind == "play" && !atFirstClip) atFirstClip = listen;
            if (e.kind == "ptt-off" && !atRelease) atRelease = listen;
            if (e.kind == "listen-only-on") listen = true;
            if (e.kind == "listen-only-off") listen = false;
        }
        EXPECT_EQ(atFirstClip, c.during);
        EXPECT_EQ(atRelease, c.during);
        EXPECT_EQ(p.h.node->listenOnly(), c.after);
        EXPECT_EQ(p.frm->ListenForzato, c.during ? 1 : 0);
        // Label 4 is checked only when listen-only ends off.
        if (!c.after) {
            EXPECT_FALSE(p.h.form()("LabelInfo", 4).visible());
        }
        EXPECT_FALSE(p.h.node->pttOn());
        EXPECT_FALSE(p.h.form()("ShapeTX").visible());
    }
}

TEST(Scheduler, TheLinkPollStaysOffAfterABulletinOnTheTwoSpecialNodes) {
    for (const auto& [callsign, pollAfter] : std::vector<std::pair<std::string, bool>>{
             {"IQ0TST-L", true}, {"QX1AAA-R", false}, {"QX1AAA-L", false}}) {
        SCOPED_TRACE(callsign);
        // The callsign is applied before the program starts. After the 10:14 bulletin the link
        // poll is back on only for the first node.
        Programma p(10, 0, 0, callsign);
        ASSERT_TRUE(p.runTo(10, 14));
        EXPECT_EQ(keyedAt(p.h), (std::vector<std::string>{"10:14"}));
        EXPECT_EQ(p.frm->timer("TimerLOC").enabled(), pollAfter);
    }
}

TEST(Scheduler, TheNodeCheckRepeatsAtItsMinutesOnceTheFirstCycleHasStarted) {
    struct Case {
        int startMinute;
        std::string checkedAt;
    };
    // Each start minute is paired with the first node check after it. For example, a start at
    // 10:54 gets no check until 11:03.
    const std::vector<Case> cases = {{0, "10:03"},  {4, "10:08"},  {9, "10:13"},  {14, "10:18"},
                                     {19, "10:23"}, {24, "10:29"}, {30, "10:33"}, {34, "10:38"},
                                     {39, "10:43"}, {44, "10:48"}, {49, "10:53"}, {54, "11:03"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.checkedAt);
        Programma p(10, c.startMinute, 1);
        // runFor returns false once the program has quit, and the clock then shows the minute of
        // the check.
        applyNodeCommand(*p.h.node, "callsign IQ0TST");  // no longer a link node: the check ends the program
        EXPECT_FALSE(p.h.runFor(3600 * 1000));
        EXPECT_EQ(hhmm(p.h), c.checkedAt);
        ASSERT_EQ(p.h.boxes->shown().size(), 1u);
        EXPECT_EQ(p.h.boxes->shown()[0].box.text,
                  "Questo software è utilizzabile con l'accesso a EchoLink come Link Radio -L o -R ");
    }
    // With Avviato 0 no check runs in the hour, so no box is shown and the program keeps running.
    Programma beforeFirstCycle(10, 0, 0);
    applyNodeCommand(*beforeFirstCycle.h.node, "callsign IQ0TST");
    EXPECT_TRUE(beforeFirstCycle.h.runFor(3600 * 1000));
    EXPECT_TRUE(beforeFirstCycle.h.boxes->shown().empty());
}

TEST(Scheduler, EchoLinkGoneInATickRaisesTheAlarm) {
    // For every code and both ways of failing, the tick raises the alarm with no log and no box. A
    // failure at play time has keyed once already. Within 15 more seconds the program ends.
    for (const char* code : {"0x80040F14", "462", "0x800706BE"}) {
        for (const char* how : {"fail", "failplay"}) {
            SCOPED_TRACE(std::string(how) + " " + code);
            Programma p(10, 0, 0);
            // Just before the tick: the link poll (at xx:31 and xx:01) has no time to fail first.
            ASSERT_TRUE(runUntilClock(p.h, 10, 13, 59));
            applyNodeCommand(*p.h.node, std::string(how) + " " + code);
            ASSERT_TRUE(runUntilClock(p.h, 10, 14, 0));
            EXPECT_EQ(p.riga(0), kTestoAllarme);
            EXPECT_FALSE(p.frm->timer("TimerOrario").enabled());
            EXPECT_TRUE(p.frm->timer("Timer5").enabled());
            EXPECT_FALSE(std::filesystem::exists(p.h.folder / "errori.log"));
            EXPECT_EQ(keyedAt(p.h).size(), std::string(how) == "failplay" ? 1u : 0u);
            EXPECT_TRUE(p.h.boxes->shown().empty());
            EXPECT_FALSE(p.h.runFor(15000));
        }
    }
}

// A code not handled as the alarm is written to errori.log with the tick's time, the code,
// TimerOrario and the step, followed by an 80-dash line, all with CRLF line ends. The transmitter
// display, the poll and label 4 end off, and the program quits.
TEST(Scheduler, AnyOtherFailureInATickIsLoggedWithItsStepAndEndsTheProgram) {
    struct Case {
        std::string command, code, step;
    };
    const std::vector<Case> cases = {
        {"fail 70", " 70", "definizione data e ora"},
        {"failplay 5", " 5", "inizio PTT - passaggio alla Sub RipFileVocale"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Programma p(10, 0, 0);
        ASSERT_TRUE(runUntilClock(p.h, 10, 13, 59));
        applyNodeCommand(*p.h.node, c.command);
        EXPECT_FALSE(runUntilClock(p.h, 10, 14, 1));
        // A positive code appears after a space, as in " 70".
        EXPECT_EQ(readFile(p.h.folder / "errori.log"), "12/12/2026 10:14:00 - Errore interno codice" +
                                                           c.code + " nella Sub TimerOrario\r\n" + c.step +
                                                           "\r\n" + std::string(80, '-') + "\r\n");
        EXPECT_NE(p.riga(0), kTestoAllarme);
        EXPECT_FALSE(p.frm->timer("Timer5").enabled());
        EXPECT_FALSE(p.frm->timer("TimerLOC").enabled());
        EXPECT_FALSE(p.h.form()("ShapeTX").visible());
        EXPECT_FALSE(p.h.form()("LabelInfo", 4).visible());
        EXPECT_TRUE(p.h.boxes->shown().empty());
    }
}
