/*
 * Tests the Qt-backed event loop through its public calls: named timers made by createTimer,
 * posted work, timed waits that may or may not handle events, modal runs and quitting. Each test
 * gets a fresh loop from the fixture and waits through processUntil, which gives up after a bound,
 * so a broken behaviour fails the test instead of hanging it. A test that leaves the loop quitting
 * has Qt's quit state reset in the fixture's destructor, because later tests rely on nested event
 * loops.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "QtTestSupport.h"
#include "platform/Error.h"
#include "platform/qt/QtEventLoop.h"

namespace ventoria {
namespace {

class QtEventLoopTest : public ::testing::Test {
protected:
    // The shared QApplication must exist before the fixture's QtEventLoop member is built, so it
    // is created once for the suite here.
    static void SetUpTestSuite() { qttest::qtApp(); }
    // After a quit, Qt refuses the nested event loops that later tests' waits need; resetQtQuit
    // runs exec once to clear that state.
    ~QtEventLoopTest() override {
        if (loop.quitting()) qttest::resetQtQuit();
    }

    // Processes events until done() holds; false when that takes longer than a generous bound.
    bool processUntil(const std::function<bool()>& done) {
        // Time is read from the loop's own nowMs, and each pass waits 5 ms with events on, so
        // timers and posted work can run between checks of done.
        int64_t start = loop.nowMs();
        while (!done()) {
            if (loop.nowMs() - start > 5000) return false;
            loop.wait(5, true);
        }
        return true;
    }

    QtEventLoop loop;
};

TEST_F(QtEventLoopTest, TimerTicksUntilItDisablesItself) {
    auto timer = loop.createTimer("TimerD", 20);
    int ticks = 0;
    timer->onTick([&] {
        // Disabling from inside the third tick is the only thing that stops further ticks here.
        if (++ticks == 3) timer->setEnabled(false);
    });
    // A new timer starts disabled; only setEnabled(true) arms it.
    EXPECT_FALSE(timer->enabled());
    timer->setEnabled(true);
    ASSERT_TRUE(processUntil([&] { return ticks == 3; }));
    // Three 20 ms intervals pass in this wait, so any tick after disabling would raise the count
    // above 3.
    loop.wait(60, true);  // a disabled timer stays silent
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(timer->interval(), 20);
}

TEST_F(QtEventLoopTest, IntervalZeroNeverTicksUntilSet) {
    auto timer = loop.createTimer("TimerPic", 0);
    int ticks = 0;
    timer->onTick([&] {
        ++ticks;
        timer->setEnabled(false);
    });
    timer->setEnabled(true);
    // With interval 0 the timer stays silent for the whole 40 ms even though it is enabled, and it
    // still reports enabled.
    loop.wait(40, true);
    EXPECT_EQ(ticks, 0);
    EXPECT_TRUE(timer->enabled());
    // A nonzero interval on the already enabled timer is enough to start it, with no second
    // setEnabled call.
    timer->setInterval(10);
    EXPECT_TRUE(processUntil([&] { return ticks == 1; }));
}

TEST_F(QtEventLoopTest, TickDuringItsOwnHandlerIsDropped) {
    auto timer = loop.createTimer("TimerElabora", 5);
    int depth = 0, maxDepth = 0, ticks = 0;
    timer->onTick([&] {
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        // The first tick waits 60 ms with events on, about twelve 5 ms intervals; ticks that fall
        // due inside the handler must be dropped, which is why maxDepth must stay 1.
        if (++ticks == 1) loop.wait(60, true);  // many intervals pass inside the handler
        if (ticks == 3) timer->setEnabled(false);
        --depth;
    });
    timer->setEnabled(true);
    ASSERT_TRUE(processUntil([&] { return ticks == 3; }));
    EXPECT_EQ(maxDepth, 1);
}

TEST_F(QtEventLoopTest, FailingTickIsReportedWithTheTimerName) {
    std::vector<std::string> reports;
    // The reporter gets where (the timer's name) and what; the test joins them with a space.
    loop.setUnhandledReporter(
        [&](const std::string& where, const std::string& what) { reports.push_back(where + " " + what); });
    auto timer = loop.createTimer("TimerOrario", 10);
    timer->onTick([&] {
        // Disabled before throwing so the failure is reported once and not on every later tick.
        timer->setEnabled(false);
        throw Error(err::FileNotFound, "File not found");
    });
    timer->setEnabled(true);
    ASSERT_TRUE(processUntil([&] { return !reports.empty(); }));
    // The report is the timer's name, then "error 53:" and the thrown message.
    EXPECT_EQ(reports[0], "TimerOrario error 53: File not found");
}

TEST_F(QtEventLoopTest, TimerMayBeDestroyedInItsOwnTick) {
    auto timer = loop.createTimer("TimerAggESR", 10);
    bool ran = false;
    timer->onTick([&] {
        ran = true;
        // Resetting the shared_ptr inside its own tick destroys the timer while its handler is
        // running; the wait below lets any tick that was still pending fall due.
        timer.reset();
    });
    timer->setEnabled(true);
    ASSERT_TRUE(processUntil([&] { return ran; }));
    loop.wait(30, true);
    EXPECT_EQ(timer, nullptr);
}

TEST_F(QtEventLoopTest, WaitWithEventsRunsPostedWorkWithoutDoesNot) {
    int ran = 0;
    loop.post([&] { ++ran; });
    // A wait without events leaves posted work queued; a wait with events runs it, and so does
    // processEvents.
    loop.wait(10, false);
    EXPECT_EQ(ran, 0);
    loop.wait(10, true);
    EXPECT_EQ(ran, 1);
    loop.post([&] { ++ran; });
    loop.processEvents();
    EXPECT_EQ(ran, 2);
}

TEST_F(QtEventLoopTest, WaitLastsAtLeastItsTime) {
    int64_t start = loop.nowMs();
    loop.wait(30, true);
    EXPECT_GE(loop.nowMs() - start, 30);
    start = loop.nowMs();
    loop.wait(30, false);
    EXPECT_GE(loop.nowMs() - start, 30);
}

TEST_F(QtEventLoopTest, RunModalEndsWhenFinished) {
    bool closed = false;
    auto timer = loop.createTimer("TimerControlla", 10);
    timer->onTick([&] { closed = true; });
    timer->setEnabled(true);
    // runModal handles events until the predicate holds; the timer's tick sets closed after about
    // 10 ms.
    loop.runModal([&] { return closed; });
    EXPECT_TRUE(closed);
}

TEST_F(QtEventLoopTest, QuitEndsWaitsAndRun) {
    // A ProgramEnd thrown by posted work leaves the wait that ran it, carrying its exit code and
    // reason.
    loop.post([&] { throw ProgramEnd{3, "EchoLink non risponde"}; });
    try {
        loop.wait(10000, true);
        FAIL() << "the wait should end the program";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.exitCode, 3);
        EXPECT_EQ(end.reason, "EchoLink non risponde");
    }
    // Once quitting, a later wait or runModal throws ProgramEnd straight away, and run returns the
    // stored exit code.
    EXPECT_TRUE(loop.quitting());
    EXPECT_THROW(loop.wait(10, false), ProgramEnd);
    EXPECT_THROW(loop.runModal([] { return false; }), ProgramEnd);
    EXPECT_EQ(loop.run(), 3);
}

TEST_F(QtEventLoopTest, RunReturnsTheCodeGivenToQuit) {
    auto timer = loop.createTimer("TimerAggESR", 10);
    // quit called from a tick ends run with that code; the reason and code stay readable after run
    // returns.
    timer->onTick([&] { loop.quit(7, "aggiornamento"); });
    timer->setEnabled(true);
    EXPECT_EQ(loop.run(), 7);
    EXPECT_EQ(loop.quitReason(), "aggiornamento");
    EXPECT_EQ(loop.exitCode(), 7);
}

}  // namespace
}  // namespace ventoria
