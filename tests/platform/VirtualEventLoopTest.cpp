/*
 * Drives a VirtualEventLoop through simulated time and checks the order and timing of what it
 * runs: repeating timers armed by setEnabled, one-shot scheduled actions, posted work and outside
 * work. It also covers nested waits that may or may not let other handlers run, ticks missed
 * during a wait, and handlers that throw ProgramEnd or an Error. Each test records events with the
 * loop's current time, so the expected lists pin both order and instant.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Error.h"
#include "platform/sim/VirtualEventLoop.h"

using namespace ventoria;

namespace {

// Prefixes each entry with the loop's nowMs(), so a line such as "1500 A" checks the firing time
// as well as the order.
struct Log {
    const VirtualEventLoop& loop;
    std::vector<std::string> lines;
    void add(const std::string& what) { lines.push_back(std::to_string(loop.nowMs()) + " " + what); }
};

}  // namespace

TEST(VirtualEventLoop, FiresDueTimersInDeadlineOrder) {
    VirtualEventLoop loop;
    Log log{loop, {}};
    auto a = loop.createTimer("A", 1500);
    auto b = loop.createTimer("B", 1000);
    a->onTick([&] { log.add("A"); });
    b->onTick([&] { log.add("B"); });
    a->setEnabled(true);
    b->setEnabled(true);
    loop.runUntil(3000);
    // At 3000 both are due; A goes first because its deadline was set at 1500, before B's was set
    // at 2000. runUntil leaves nowMs() at its target.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"1000 B", "1500 A", "2000 B", "3000 A", "3000 B"}));
    EXPECT_EQ(loop.nowMs(), 3000);
}

// Ties are broken by the order of setEnabled calls, not of onTick or createTimer; a timer given a
// handler but never enabled does not fire.
TEST(VirtualEventLoop, EqualDeadlinesFireInArmingOrderAndDisabledTimersStaySilent) {
    VirtualEventLoop loop;
    Log log{loop, {}};
    auto first = loop.createTimer("first", 500);
    auto second = loop.createTimer("second", 500);
    auto off = loop.createTimer("off", 100);
    second->onTick([&] { log.add("second"); });
    first->onTick([&] { log.add("first"); });
    off->onTick([&] { log.add("off"); });
    second->setEnabled(true);
    first->setEnabled(true);
    loop.runUntil(500);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"500 second", "500 first"}));
}

TEST(VirtualEventLoop, TimersHandOverByDisablingThemselvesAndEnablingTheNext) {
    VirtualEventLoop loop;
    Log log{loop, {}};
    auto d = loop.createTimer("TimerD", 4000);
    auto e = loop.createTimer("TimerElabora", 500);
    int dd = 0;
    d->onTick([&] {
        ++dd;
        log.add("D" + std::to_string(dd));
        if (dd == 2) {
            d->setEnabled(false);
            e->setEnabled(true);
        }
    });
    e->onTick([&] {
        log.add("E");
        e->setEnabled(false);
        // The new deadline is counted from 8500, the moment of enabling, so D3 comes at 12500
        // rather than on D's old 4000 ms phase.
        d->setEnabled(true);  // re-enabled from inside a tick: a full interval from now
    });
    d->setEnabled(true);
    loop.runUntil(13000);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"4000 D1", "8000 D2", "8500 E", "12500 D3"}));
}

TEST(VirtualEventLoop, EnablingAnEnabledTimerKeepsItsDeadlineButANewIntervalRestartsIt) {
    VirtualEventLoop loop;
    Log log{loop, {}};
    auto t = loop.createTimer("T", 1000);
    t->onTick([&] { log.add("T"); });
    t->setEnabled(true);
    loop.runUntil(600);
    // Enabling a timer that is already enabled keeps its 1000 ms deadline rather than restarting
    // the count from 600.
    t->setEnabled(true);
    loop.runUntil(1000);
    ASSERT_EQ(log.lines, (std::vector<std::string>{"1000 T"}));
    loop.runUntil(1500);
    // setInterval restarts the count from now: the next tick is due at 1500 + 2000 = 3500, so
    // nothing fires at 3400.
    t->setInterval(2000);
    loop.runUntil(3400);
    EXPECT_EQ(log.lines.size(), 1u);
    loop.runUntil(3500);
    EXPECT_EQ(log.lines.back(), "3500 T");
}

TEST(VirtualEventLoop, WaitWithEventsRunsOtherTimersButNotTheWaitingOne) {
    VirtualEventLoop loop;
    Log log{loop, {}};
    auto slow = loop.createTimer("slow", 1000);
    auto fast = loop.createTimer("fast", 300);
    fast->onTick([&] { log.add("fast"); });
    slow->onTick([&] {
        log.add("slow begins");
        // Inside wait(…, true) the other timers keep firing (1200, 1500, 1800), but slow's own
        // tick due at 2000 waits until this handler returns.
        loop.wait(1000, true);  // its own next tick (2000) must not re-enter
        log.add("slow ends");
    });
    slow->setEnabled(true);
    fast->setEnabled(true);
    loop.runUntil(2000);
    // runUntil(2000) does not cut short the wait begun at 2000: the log runs to 3000, where fast's
    // tick due then fires before the wait returns.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"300 fast", "600 fast", "900 fast", "1000 slow begins",
                                                   "1200 fast", "1500 fast", "1800 fast", "2000 slow ends",
                                                   "2000 slow begins", "2100 fast", "2400 fast", "2700 fast",
                                                   "3000 fast", "3000 slow ends"}));
}

TEST(VirtualEventLoop, WaitWithoutEventsLetsNothingRunAndMissedTicksCoalesce) {
    VirtualEventLoop loop;
    Log log{loop, {}};
    auto busy = loop.createTimer("busy", 10000);
    auto fast = loop.createTimer("fast", 1000);
    fast->onTick([&] { log.add("fast"); });
    busy->onTick([&] {
        log.add("busy");
        // With false nothing else runs during the wait, so simulated time jumps from 10000 to
        // 13500.
        loop.wait(3500, false);
        log.add("busy done");
    });
    busy->setEnabled(true);
    fast->setEnabled(true);
    loop.runUntil(15000);
    // fast ticks 10..13 s were missed while the thread slept: one late tick, then on phase.
    std::vector<std::string> expected{"1000 fast", "2000 fast", "3000 fast", "4000 fast", "5000 fast",
                                      "6000 fast", "7000 fast", "8000 fast", "9000 fast", "10000 busy",
                                      "13500 busy done", "13500 fast", "14000 fast", "15000 fast"};
    // busy fires before fast at 10000 because its deadline was set at 0 and fast's at 9000; fast's
    // missed ticks 10000 to 13000 collapse into one at 13500, and the next stays on its 1000 ms
    // phase at 14000.
    EXPECT_EQ(log.lines, expected);
}

TEST(VirtualEventLoop, ScheduledActionsAndPostedWorkRunAtTheirTime) {
    VirtualEventLoop loop;
    Log log{loop, {}};
    loop.schedule(2500, [&] {
        log.add("action");
        // Posted work runs once the current action returns, at the same simulated time.
        loop.post([&] { log.add("posted"); });
    });
    loop.runUntil(10000);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"2500 action", "2500 posted"}));
}

TEST(VirtualEventLoop, OutsideWorkRunsAtItsOwnTimeWhileAHandlerHoldsTheThread) {
    VirtualEventLoop loop;
    Log log{loop, {}};
    auto held = [&] { return std::string(loop.threadHeld() ? " held" : ""); };
    loop.schedule(1000, [&] {
        log.add("bulletin");
        loop.wait(2000, false);
        log.add("bulletin done");
    });
    // Outside work runs at its own time even while the thread is held in a wait that lets nothing
    // else run, and threadHeld() reports that hold.
    loop.scheduleOutside(1500, [&] {
        log.add("node" + held());
        loop.post([&] { log.add("event"); });
    });
    loop.schedule(1600, [&] { log.add("action"); });
    // By 4000 the bulletin has finished, so threadHeld() is false and nothing is appended.
    loop.scheduleOutside(4000, [&] { log.add("node again" + held()); });
    loop.runUntil(5000);
    // The outside work ran inside the wait; what it posted and the ordinary action waited for
    // the thread, then ran in time order.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"1000 bulletin", "1500 node held", "3000 bulletin done",
                                                   "3000 event", "3000 action", "4000 node again"}));
}

TEST(VirtualEventLoop, ProgramEndStopsTheLoopAndUnwindsWaits) {
    VirtualEventLoop loop;
    Log log{loop, {}};
    auto t = loop.createTimer("T", 1000);
    // ProgramEnd carries the exit code and the reason that exitCode() and quitReason() later
    // report.
    t->onTick([&] { throw ProgramEnd{3, "ended by the test"}; });
    loop.schedule(500, [&] {
        t->setEnabled(true);
        loop.wait(5000, true);
        log.add("must not get here");
    });
    // The tick at 1500 (armed at 500 with a 1000 ms interval) throws out of the nested wait, so
    // the rest of that action never runs, runUntil returns false and time stays at 1500.
    EXPECT_FALSE(loop.runUntil(60000));
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(loop.exitCode(), 3);
    EXPECT_EQ(loop.quitReason(), "ended by the test");
    EXPECT_EQ(loop.nowMs(), 1500);
}

TEST(VirtualEventLoop, AFailingHandlerIsReportedAndTheLoopGoesOn) {
    VirtualEventLoop loop;
    std::vector<std::string> reports;
    // The reporter gets the timer's name as where and the error's text; the first report reads "T:
    // error 53: file not found".
    loop.setUnhandledReporter([&](const std::string& where, const std::string& what) { reports.push_back(where + ": " + what); });
    int ticks = 0;
    auto t = loop.createTimer("T", 1000);
    t->onTick([&] {
        ++ticks;
        throw Error(53, "file not found");
    });
    t->setEnabled(true);
    loop.runUntil(3000);
    // A thrown Error does not disarm the timer: it ticks at 1000, 2000 and 3000, one report each.
    EXPECT_EQ(ticks, 3);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0], "T: error 53: file not found");
}

TEST(VirtualEventLoop, RunModalReturnsWhenTheWindowClosesAndEndsWhenNothingCanHappen) {
    VirtualEventLoop loop;
    bool closed = false;
    loop.schedule(5000, [&] { closed = true; });
    // runModal runs the loop until the predicate holds, here after the action at 5000.
    loop.runModal([&] { return closed; });
    EXPECT_EQ(loop.nowMs(), 5000);

    loop.setHorizon(20000);
    // With a predicate that never holds and a horizon of 20000 set, runModal ends by throwing
    // ProgramEnd, and quitting() stays true afterwards.
    EXPECT_THROW(loop.runModal([] { return false; }), ProgramEnd);
    EXPECT_TRUE(loop.quitting());
}
