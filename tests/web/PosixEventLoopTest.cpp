// The real-time event loop of the headless program. Real time, so nothing here asserts on
// how long anything took: only on order, on what ran, and on what did not.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/posix/PosixEventLoop.h"

namespace ventoria {
namespace {

// "off" would be the first due at 5 ms, but it is never enabled. "slow" quits at 35 ms. The count
// of "fast" ticks varies in real time, so only the first and last tick are checked.
TEST(PosixEventLoop, TimersTickInDeadlineOrderAndADisabledOneNever) {
    PosixEventLoop loop;
    std::vector<std::string> ticks;
    auto fast = loop.createTimer("fast", 10);
    auto slow = loop.createTimer("slow", 35);
    auto off = loop.createTimer("off", 5);
    fast->onTick([&] { ticks.push_back("fast"); });
    slow->onTick([&] {
        ticks.push_back("slow");
        loop.quit(0, "done");
    });
    off->onTick([&] { ticks.push_back("off"); });
    fast->setEnabled(true);
    slow->setEnabled(true);
    EXPECT_EQ(loop.run(), 0);
    ASSERT_GE(ticks.size(), 2u);
    EXPECT_EQ(ticks.front(), "fast");
    EXPECT_EQ(ticks.back(), "slow");
    EXPECT_EQ(std::count(ticks.begin(), ticks.end(), "off"), 0);
    EXPECT_EQ(loop.quitReason(), "done");
}

TEST(PosixEventLoop, WorkPostedFromAnotherThreadRunsOnTheLoop) {
    PosixEventLoop loop;
    std::thread::id ranOn;
    std::thread other([&] {
        loop.post([&] {
            ranOn = std::this_thread::get_id();
            loop.quit(3, "posted");
        });
    });
    int code = loop.run();
    other.join();
    EXPECT_EQ(code, 3);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

// A wait without events lets 60 ms pass without running the 5 ms timer; the same wait with events
// lets it tick.
TEST(PosixEventLoop, AWaitWithEventsRunsTimersAndOneWithoutDoesNot) {
    PosixEventLoop loop;
    int ticks = 0;
    auto t = loop.createTimer("t", 5);
    t->onTick([&] { ++ticks; });
    t->setEnabled(true);
    loop.wait(60, false);
    EXPECT_EQ(ticks, 0);
    loop.wait(60, true);
    EXPECT_GT(ticks, 0);
}

// The first tick waits 50 ms with events while the 5 ms timer keeps falling due. A depth of 1
// shows the handler was never entered again inside that wait.
TEST(PosixEventLoop, ATickIsNotStartedAgainWhileItsHandlerWaits) {
    PosixEventLoop loop;
    int depth = 0, deepest = 0, ticks = 0;
    auto t = loop.createTimer("t", 5);
    t->onTick([&] {
        ++ticks;
        deepest = std::max(deepest, ++depth);
        if (ticks == 1) loop.wait(50, true);  // the program's DoEvents inside a tick
        --depth;
        if (ticks == 3) loop.quit(0, "three");
    });
    t->setEnabled(true);
    loop.run();
    EXPECT_EQ(deepest, 1);
}

// ProgramEnd thrown in posted work ends run() with its code, 7. After that, every wait or modal
// run throws ProgramEnd instead of running.
TEST(PosixEventLoop, ProgramEndInAHandlerQuitsAndLaterWaitsThrow) {
    PosixEventLoop loop;
    loop.post([] { throw ProgramEnd{7, "fine"}; });
    EXPECT_EQ(loop.run(), 7);
    EXPECT_THROW(loop.wait(10, true), ProgramEnd);
    EXPECT_THROW(loop.runModal([] { return false; }), ProgramEnd);
}

// The exception is reported under "posted work" and stays in its handler: the next post still runs
// and the loop does not quit.
TEST(PosixEventLoop, RunModalEndsWhenItsConditionHoldsAndExceptionsStayInTheirHandler) {
    PosixEventLoop loop;
    std::vector<std::string> reported;
    loop.setUnhandledReporter([&](const std::string& where, const std::string&) { reported.push_back(where); });
    bool done = false;
    loop.post([] { throw std::runtime_error("guasto"); });
    loop.post([&] { done = true; });
    loop.runModal([&] { return done; });
    EXPECT_TRUE(done);
    EXPECT_EQ(reported, std::vector<std::string>{"posted work"});
    EXPECT_FALSE(loop.quitting());
}

// requestQuit from another thread ends run() with code 0 and the reason "signal".
TEST(PosixEventLoop, RequestQuitFromASignalEndsTheLoop) {
    PosixEventLoop loop;
    std::thread other([&] { loop.requestQuit(); });
    EXPECT_EQ(loop.run(), 0);
    other.join();
    EXPECT_EQ(loop.quitReason(), "signal");
}

}  // namespace
}  // namespace ventoria
