#pragma once
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/EventLoop.h"

namespace ventoria {

// The event loop in real time on a Windows message queue: window messages, timers on the
// monotonic clock and work posted from any thread, on the thread that created it, which
// blocks in MsgWaitForMultipleObjectsEx while nothing is due. A message-only window of the
// loop carries a wake-up for posted work and a system timer set to the next due tick, so
// timers tick and posted work runs inside any message loop on this thread, also one the
// loop does not run itself (a system dialog's). Every tick and every posted function runs
// through dispatch(), so no exception leaves them (none crosses a window procedure). A tick
// that comes while that timer's own handler still runs (a wait inside the handler) is
// dropped; a timer late by more than an interval ticks once and keeps its step from then
// on. WM_QUIT ends the loop with its code. After quit() nothing more is dispatched and every
// wait throws ProgramEnd.
class Win32EventLoop : public EventLoop {
public:
    Win32EventLoop();
    ~Win32EventLoop() override;
    Win32EventLoop(const Win32EventLoop&) = delete;
    Win32EventLoop& operator=(const Win32EventLoop&) = delete;

    std::unique_ptr<Timer> createTimer(const std::string& name, int intervalMs) override;
    // With processEvents the wait runs window messages, timers and posted work until ms have
    // passed on the monotonic clock, blocking (not spinning) while nothing is due; without, it sleeps.
    void wait(int ms, bool processEvents) override;
    void processEvents() override;
    // Safe from any thread; wakes the loop.
    void post(std::function<void()> fn) override;
    void runModal(const std::function<bool()>& finished) override;
    int run() override;
    int64_t nowMs() const override;
    // On the loop's thread (other threads post it).
    void quit(int code, const std::string& reason) override;
    bool quitting() const override { return m_quitting; }

private:
    class WTimer;
    friend class WTimer;
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // Runs what is due, then blocks until something may be due or deadlineMs (-1: none).
    void turn(int64_t deadlineMs);
    bool runPosted(uint64_t limit = UINT64_MAX);
    void runPostedNow();
    void wake();
    bool runDueTimer();
    bool pumpMessages();
    int64_t nextDue() const;
    // Sets the window's system timer to the next due tick, or stops it.
    void rearm();
    void throwIfQuitting() const;

    HWND m_window = nullptr;
    int64_t m_frequency = 1;
    bool m_quitting = false;
    std::vector<WTimer*> m_timers;
    std::mutex m_mutex;
    // Posted work with its number in posting order. processEvents() runs what was posted before
    // it began, not what its handlers post: meanwhile a wake-up runs no work past m_runLimit.
    std::deque<std::pair<uint64_t, std::function<void()>>> m_posted;
    uint64_t m_postCount = 0;
    uint64_t m_runLimit = UINT64_MAX;
    std::atomic<bool> m_wakePending{false};
};

}  // namespace ventoria
#endif
