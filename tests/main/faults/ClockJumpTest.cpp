// The wall clock moving by an hour (the daylight-saving changes of the time-zone rule, or a
// clock set by hand in the middle of a forecast cycle): the scheduler sends, drops and puts off
// bulletins and starts cycles exactly as its rules say for the minutes the clock shows, and no
// timer is left stuck.
#include "FaultSupport.h"

using namespace ventoria;
using namespace ventoria::test;
using namespace ventoria::test::faults;

namespace {

struct Case {
    const char* name;
    int month, day, hour;  // start, local time, at hh:00:00
    int64_t jumpAtMs;      // a clock set by hand this long after the start (0: none)
    int64_t jumpMs;
    bool at45;
    int runHours;                     // of elapsed time
    std::vector<std::string> sentAt;  // the wall clock of each bulletin, where the case lists them
};

void runCase(const Case& c) {
    SCOPED_TRACE(c.name);
    // The window's start-up (and the scheduler's first tick) falls on hh:00:00.
    Harness h(2026, c.month, c.day, c.hour, 0, -kSplashMs / 1000);
    writePlayableClips(h.folder);
    // Rows at 03, 09, 15 and 21 serve every hour of standard and summer time alike.
    h.processes->serve(kUrlMeteo, forecastFixture("meteo_trioraria.txt"), 1000);
    h.processes->serve(kUrlMare, forecastFixture("mare_solare.txt"), 1000);

    RegoleBollettino rules;
    rules.at45 = c.at45;
    Verifica verifica(rules);
    verifica.label = [&](int64_t t) {
        return formatClock(localTimeAt(h.clock->utcMs() - h.loop.nowMs() + t, h.rule));
    };
    h.loop.setTickObserver([&](const std::string& what) {
        if (what == "tick TimerOrario") verifica.tick(h.loop.nowMs(), h.clock->now().minute);
    });
    const int64_t t0 = h.loop.nowMs() + kSplashMs;
    verifica.tick(t0, 0);  // the start-up's own tick
    FrmTemp& frm = h.start();
    frm.SoloAlle45 = c.at45 ? 1 : 0;
    if (c.jumpAtMs > 0)
        h.loop.schedule(
            t0 + c.jumpAtMs, [&] { h.clock->jump(c.jumpMs); }, "clock set by hand");

    ASSERT_TRUE(h.runFor(int64_t(c.runHours) * 3600 * 1000));
    std::istringstream in(h.timelineText.str());
    for (std::string line; std::getline(in, line);) verifica.event(nlohmann::json::parse(line));
    verifica.verifyUntil(h.loop.nowMs());
    if (!c.sentAt.empty()) {
        std::vector<std::string> sent;
        for (const TransmissionEntry& e : h.node->transmissionLog())
            if (e.kind == "ptt-on") sent.push_back(e.wallClock.substr(11, 5));
        EXPECT_EQ(sent, c.sentAt);
    }
    EXPECT_GT(verifica.counts["sent"], 0);
    expectIdleAndSound(h, true);
    EXPECT_EQ(h.events("echolink-alarm").size(), 0u);
}

}  // namespace

TEST(ClockJump, BulletinsAndCyclesFollowTheRulesWhenTheClockMovesByAnHour) {
    const int64_t hour = 3600 * 1000;
    const std::vector<Case> cases = {
        // 25 October 2026: at 03:00 summer time the clock goes back to 02:00.
        {"autumn change, every 15 minutes", 10, 25, 1, 0, 0, false, 5, {}},
        {"autumn change, at minute 45",
         10,
         25,
         1,
         0,
         0,
         true,
         5,
         {"01:45", "02:45", "02:45", "03:45", "04:45"}},
        // 29 March 2026: at 02:00 standard time the clock goes on to 03:00.
        {"spring change, every 15 minutes", 3, 29, 1, 0, 0, false, 3, {}},
        {"spring change, at minute 45", 3, 29, 1, 0, 0, true, 3, {"01:45", "03:45", "04:45"}},
        // Set by hand 10 s into the cycle of 10:15, between its downloads and its parsing.
        {"an hour back during a cycle", 12, 12, 10, 15 * 60000 + 10000, -hour, false, 3, {}},
        {"an hour on during a cycle", 12, 12, 10, 15 * 60000 + 10000, hour, false, 3, {}},
        {"an hour back during a cycle, at minute 45",
         12,
         12,
         10,
         15 * 60000 + 10000,
         -hour,
         true,
         3,
         {"09:45", "10:45", "11:45"}},
    };
    for (const Case& c : cases) runCase(c);
}
