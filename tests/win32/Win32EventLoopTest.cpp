// The Windows event loop against a real message queue. Its timers run on the real clock, so
// these tests wait for real: a few tens of milliseconds each, and every wait for something
// that should happen is bounded by a watchdog timer that ends the loop.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/win32/Win32EventLoop.h"

namespace ventoria {
namespace {

constexpr int kWatchdogMs = 5000;

class Win32EventLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_watchdog = m_loop.createTimer("watchdog", kWatchdogMs);
        m_watchdog->onTick([this] { m_loop.quit(99, "watchdog"); });
        m_watchdog->setEnabled(true);
    }
    // Runs the loop until done() holds; fails when the watchdog ends it first.
    void runUntil(const std::function<bool()>& done) {
        try {
            m_loop.runModal(done);
        } catch (const ProgramEnd& end) {
            FAIL() << "loop ended: " << end.reason;
        }
    }
    Win32EventLoop m_loop;
    std::unique_ptr<Timer> m_watchdog;
};

TEST_F(Win32EventLoopTest, TimerTicksAndAChangedIntervalStartsAFullInterval) {
    auto timer = m_loop.createTimer("t", 15);
    std::vector<int64_t> ticks;
    timer->onTick([&] { ticks.push_back(m_loop.nowMs()); });
    EXPECT_FALSE(timer->enabled());
    m_loop.wait(40, true);
    EXPECT_TRUE(ticks.empty()) << "a disabled timer never ticks";

    int64_t started = m_loop.nowMs();
    timer->setEnabled(true);
    runUntil([&] { return ticks.size() >= 3; });
    // Ticks keep their step from the start, never early.
    EXPECT_GE(ticks[0] - started, 15);
    EXPECT_GE(ticks[2] - started, 3 * 15);

    // Changing the interval restarts it: the next tick is a full new interval later.
    ticks.clear();
    started = m_loop.nowMs();
    timer->setInterval(60);
    runUntil([&] { return !ticks.empty(); });
    EXPECT_GE(ticks[0] - started, 60);

    // Interval 0 never ticks.
    ticks.clear();
    timer->setInterval(0);
    m_loop.wait(40, true);
    EXPECT_TRUE(ticks.empty());
}

TEST_F(Win32EventLoopTest, ATickIsNeverReenteredWhileItsHandlerWaits) {
    auto slow = m_loop.createTimer("slow", 5);
    auto other = m_loop.createTimer("other", 5);
    int depth = 0, deepest = 0, slowTicks = 0, otherTicks = 0;
    slow->onTick([&] {
        ++slowTicks;
        deepest = std::max(deepest, ++depth);
        if (slowTicks == 1) m_loop.wait(60, true);  // the handler waits, processing events
        --depth;
    });
    other->onTick([&] { ++otherTicks; });
    slow->setEnabled(true);
    other->setEnabled(true);
    runUntil([&] { return slowTicks >= 2; });
    EXPECT_EQ(deepest, 1);
    EXPECT_GE(otherTicks, 3) << "other timers go on during the wait";
}

TEST_F(Win32EventLoopTest, PostedWorkRunsInOrderAlsoFromOtherThreads) {
    std::vector<std::string> order;
    m_loop.post([&] {
        order.push_back("a");
        m_loop.post([&] { order.push_back("c"); });
    });
    m_loop.post([&] { order.push_back("b"); });
    m_loop.processEvents();  // what was waiting: a and b, not c posted meanwhile
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b"}));
    // c runs at the next turn of any message loop of the thread, also one that is not the loop's.
    const DWORD start = GetTickCount();
    MSG msg;
    while (order.size() < 3 && GetTickCount() - start < DWORD(kWatchdogMs) && GetMessageW(&msg, nullptr, 0, 0))
        DispatchMessageW(&msg);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c"}));

    // From another thread, while the loop blocks.
    bool done = false;
    std::thread other([&] {
        for (int i = 0; i < 3; ++i) m_loop.post([&, i] { order.push_back(std::to_string(i)); });
        m_loop.post([&] { done = true; });
    });
    runUntil([&] { return done; });
    other.join();
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c", "0", "1", "2"}));
}

TEST_F(Win32EventLoopTest, WaitProcessesEventsOnlyWhenAskedAndKeepsWindowsAlive) {
    // A window of the thread, as a form would have.
    static int received = 0;
    received = 0;
    WNDCLASSW wc{};
    wc.lpszClassName = L"VentoriaTestWindow";
    wc.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_APP + 7) {
            ++received;
            return 0;
        }
        return DefWindowProcW(w, m, wp, lp);
    };
    wc.hInstance = GetModuleHandleW(nullptr);
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(0, wc.lpszClassName, L"finestra", 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr,
                                  wc.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    bool posted = false;
    m_loop.post([&] { posted = true; });
    PostMessageW(window, WM_APP + 7, 0, 0);

    const int64_t before = m_loop.nowMs();
    m_loop.wait(30, false);
    EXPECT_GE(m_loop.nowMs() - before, 29);
    EXPECT_FALSE(posted);
    EXPECT_EQ(received, 0);

    m_loop.wait(0, true);
    EXPECT_TRUE(posted);
    EXPECT_EQ(received, 1);
    DestroyWindow(window);
}

TEST_F(Win32EventLoopTest, TimersAndPostedWorkGoOnInsideAMessageLoopNotOurs) {
    // A system dialog runs its own GetMessage loop on our thread; the loop's timers still tick.
    auto timer = m_loop.createTimer("t", 10);
    int ticks = 0;
    bool posted = false;
    timer->onTick([&] { ++ticks; });
    timer->setEnabled(true);
    m_loop.post([&] {
        m_loop.post([&] { posted = true; });
        const DWORD start = GetTickCount();
        MSG msg;
        while ((ticks < 3 || !posted) && GetTickCount() - start < DWORD(kWatchdogMs) && GetMessageW(&msg, nullptr, 0, 0)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    });
    m_loop.processEvents();
    EXPECT_GE(ticks, 3);
    EXPECT_TRUE(posted);
}

TEST_F(Win32EventLoopTest, ProgramEndFromAHandlerEndsTheLoopWithItsCode) {
    bool after = false;
    m_loop.post([] { throw ProgramEnd{3, "fine"}; });
    m_loop.post([&] { after = true; });
    EXPECT_EQ(m_loop.run(), 3);
    EXPECT_TRUE(m_loop.quitting());
    EXPECT_EQ(m_loop.quitReason(), "fine");
    EXPECT_FALSE(after) << "nothing is dispatched after the end";
    for (bool events : {true, false}) {
        try {
            m_loop.wait(0, events);
            ADD_FAILURE() << "a wait after the end returned";
        } catch (const ProgramEnd& end) {
            EXPECT_EQ(end.exitCode, 3);
        }
    }
    EXPECT_THROW(m_loop.runModal([] { return false; }), ProgramEnd);
}

TEST_F(Win32EventLoopTest, FailuresOfHandlersAreReportedAndTheLoopGoesOn) {
    std::vector<std::string> reports;
    m_loop.setUnhandledReporter([&](const std::string& where, const std::string& what) { reports.push_back(where + ": " + what); });
    auto timer = m_loop.createTimer("Timer1", 5);
    timer->onTick([] { throw std::runtime_error("rotto"); });
    timer->setEnabled(true);
    runUntil([&] { return !reports.empty(); });
    timer.reset();
    m_loop.post([] { throw std::runtime_error("anche"); });
    m_loop.post([&] { m_loop.quit(5, "ok"); });
    EXPECT_EQ(m_loop.run(), 5);
    ASSERT_GE(reports.size(), 2u);
    EXPECT_EQ(reports.front(), "Timer1: rotto");
    EXPECT_EQ(reports.back(), "posted work: anche");
}

TEST_F(Win32EventLoopTest, WmQuitEndsTheLoop) {
    m_loop.post([] { PostQuitMessage(4); });
    EXPECT_EQ(m_loop.run(), 4);
    EXPECT_EQ(m_loop.quitReason(), "WM_QUIT");
}

TEST_F(Win32EventLoopTest, ATimerMayDestroyItselfInItsTick) {
    auto timer = m_loop.createTimer("t", 5);
    int ticks = 0;
    timer->onTick([&] {
        ++ticks;
        timer.reset();
    });
    timer->setEnabled(true);
    runUntil([&] { return !timer; });
    m_loop.wait(30, true);
    EXPECT_EQ(ticks, 1);
}

}  // namespace
}  // namespace ventoria
