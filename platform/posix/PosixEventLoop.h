#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/EventLoop.h"

namespace ventoria {

// The event loop in real time without a window toolkit: timers on the monotonic clock and
// work posted from any thread, on one thread that blocks in poll() while nothing is due.
// Every tick and every posted function runs through dispatch(), so no exception leaves
// them. A tick that comes while that timer's own handler still runs (a wait inside the
// handler) is dropped; a timer late by more than an interval ticks once and keeps its step
// from then on. After quit() nothing more is dispatched and every wait throws ProgramEnd.
class PosixEventLoop : public EventLoop {
public:
    PosixEventLoop();
    ~PosixEventLoop() override;
    PosixEventLoop(const PosixEventLoop&) = delete;
    PosixEventLoop& operator=(const PosixEventLoop&) = delete;

    std::unique_ptr<Timer> createTimer(const std::string& name, int intervalMs) override;
    // With processEvents the wait runs timers and posted work until ms have passed on the
    // monotonic clock, blocking (not spinning) while nothing is due; without, it sleeps.
    void wait(int ms, bool processEvents) override;
    void processEvents() override;
    // Safe from any thread; wakes the loop.
    void post(std::function<void()> fn) override;
    void runModal(const std::function<bool()>& finished) override;
    int run() override;
    int64_t nowMs() const override;
    // On the loop's thread (other threads post it; a signal handler uses requestQuit).
    void quit(int code, const std::string& reason) override;
    bool quitting() const override { return m_quitting; }

    // Async-signal-safe: asks the loop to quit with code 0 at its next turn.
    void requestQuit();

private:
    class PTimer;
    friend class PTimer;
    // Runs what is due, then blocks until something may be due or deadlineMs (-1: none).
    void turn(int64_t deadlineMs);
    bool runPosted();
    bool runDueTimer();
    int64_t nextDue() const;
    void throwIfQuitting() const;

    int m_wakeRead = -1, m_wakeWrite = -1;
    bool m_quitting = false;
    std::vector<PTimer*> m_timers;
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_posted;
    volatile int m_quitRequested = 0;
};

}  // namespace ventoria
