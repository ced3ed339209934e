// The node acting while a bulletin holds the program's thread, and faults at an exact clip.
#include <gtest/gtest.h>

#include "BulletinSupport.h"

using namespace ventoria;
using namespace ventoria::test;

namespace {

// A program whose 10:14 bulletin is about to start, with the node acting on its own.
struct Bollettino {
    // Avviato 0 makes the first bulletin fall at 10:14. The node is given a way to ask whether the
    // loop's thread is held, which lets node commands arrive while a bulletin runs.
    Bollettino() : p(10, 0, 0) {
        p.h.node->setThreadBusy([this] { return p.h.loop.threadHeld(); });
        // Stopping one second before 10:14 makes start the loop time of the 10:14:00 tick, so the
        // expected logs begin at 0 with the keying.
        EXPECT_TRUE(runUntilClock(p.h, 10, 13, 59));
        start = p.h.loop.nowMs() + 1000;
    }
    // A node command at ms milliseconds after the bulletin's start.
    void at(int64_t ms, const std::string& command) {
        // Runs the command at start + ms on the loop's clock. The string is captured by value,
        // since the caller's argument is gone by the time the callback runs.
        p.h.loop.scheduleOutside(start + ms, [this, command] { applyNodeCommand(*p.h.node, command); });
    }
    // The node's log as "ms-from-start kind [file]".
    std::vector<std::string> log() {
        std::vector<std::string> out;
        for (const TransmissionEntry& e : p.h.node->transmissionLog()) {
            std::string line = std::to_string(e.timeMs - start) + " " + e.kind;
            // rfind("play", 0) also matches "play-failed", so failed clips carry their file name
            // too.
            if (e.kind.rfind("play", 0) == 0)
                line += " " + std::filesystem::path(e.detail).filename().string();
            out.push_back(line);
        }
        return out;
    }
    Programma p;
    int64_t start = 0;
};

}  // namespace

// Trace: the city clip runs from 0 to 200 and PausaVoci adds 500, so the next item starts at 700.
// The operator's "listen 0" at 100 is undone at 700, just before prev_11 plays.
TEST(MidBulletin, ListenOnlySwitchedOffByTheOperatorIsForcedBackBeforeTheNextItem) {
    Bollettino b;
    b.p.frm->PausaVoci = 500;
    b.at(100, "listen 0");  // during the city clip; the program forced listen-only at the start
    ASSERT_TRUE(runUntilClock(b.p.h, 10, 15, 0));
    const std::vector<std::string> log = b.log();
    ASSERT_GE(log.size(), 6u);
    EXPECT_EQ(
        std::vector<std::string>(log.begin(), log.begin() + 6),
        (std::vector<std::string>{"0 listen-only-on", "0 ptt-on", "0 play citta.wav", "100 listen-only-off",
                                  "700 listen-only-on", "700 play prev_11.wav"}));
    EXPECT_FALSE(b.p.h.node->pttOn());
}

TEST(MidBulletin, AStationConnectingMidBulletinIsShownOnceTheBulletinHasEnded) {
    Bollettino b;
    b.at(100, "connect IZ1AAA");
    bool shownDuring = true;
    // shownDuring becomes true if label 5 was already hidden, meaning the connection was shown
    // mid-bulletin. It starts true, so a callback that never ran also fails the test.
    b.p.h.loop.scheduleOutside(b.start + 300, [&] { shownDuring = !b.p.h.form()("LabelInfo", 5).visible(); });
    ASSERT_TRUE(b.p.h.form()("LabelInfo", 5).visible());  // no station connected
    ASSERT_TRUE(runUntilClock(b.p.h, 10, 15, 0));
    EXPECT_FALSE(shownDuring);
    EXPECT_FALSE(b.p.h.form()("LabelInfo", 5).visible());
    EXPECT_TRUE(b.p.h.node->isConnected("IZ1AAA"));
}

TEST(MidBulletin, EchoLinkKilledDuringAClipRaisesTheAlarmAtOnce) {
    Bollettino b;
    // The log must end with ptt-off at 150: no further item is played once the node is terminated.
    b.at(150, "terminate");  // during the city clip (200 ms)
    ASSERT_TRUE(runUntilClock(b.p.h, 10, 14, 5));
    EXPECT_EQ(b.log(),
              (std::vector<std::string>{"0 listen-only-on", "0 ptt-on", "0 play citta.wav", "150 ptt-off"}));
    EXPECT_EQ(b.p.riga(0), kTestoAllarme);
    EXPECT_TRUE(b.p.frm->timer("Timer5").enabled());
}

// Both cases fail the third clip, the sky clip, when it starts: the first by its position, the
// second by a name that differs from the file's only in letter case. A positive code appears in
// the log after a space; the negative one follows "codice" directly.
TEST(MidBulletin, AClipFailingAtItsStartEndsTheBulletinThere) {
    struct Case {
        std::string command;
        std::string errorCode;
    } cases[] = {
        {"failat 3 0x80040F16", "-2147217642"},
        {"failfile 53 cielo/C_SERENO.wav", " 53"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Bollettino b;
        applyNodeCommand(*b.p.h.node, c.command);
        runUntilClock(b.p.h, 10, 14, 30);
        std::vector<std::string> plays;
        for (const std::string& line : b.log())
            if (line.find(" play") != std::string::npos) plays.push_back(line.substr(line.find(' ') + 1));
        EXPECT_EQ(plays, (std::vector<std::string>{"play citta.wav", "play prev_11.wav",
                                                   "play-failed c_Sereno.WAV"}));
        EXPECT_NE(readFile(b.p.h.folder / "errori.log").find("Errore interno codice" + c.errorCode),
                  std::string::npos)
            << readFile(b.p.h.folder / "errori.log");
        EXPECT_FALSE(b.p.h.node->pttOn());
    }
}
