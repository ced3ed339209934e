#pragma once
#include <QElapsedTimer>
#include <QObject>
#include <memory>
#include <vector>

#include "platform/EventLoop.h"

namespace ventoria {

// The event loop in real time, on Qt's event processing. A QApplication must exist
// before it is created and outlive it. Timers are QTimers; every tick and every posted
// function runs through dispatch(), so no exception leaves them. A tick that comes while
// that timer's own handler still runs (a wait inside the handler) is dropped.
// After quit() nothing more is dispatched, and every wait throws ProgramEnd.
class QtEventLoop : public EventLoop {
public:
    QtEventLoop();
    ~QtEventLoop() override;

    std::unique_ptr<Timer> createTimer(const std::string& name, int intervalMs) override;
    // With processEvents the wait processes events until ms have passed on a monotonic
    // clock, blocking (not spinning) while nothing is due; without, the thread sleeps.
    void wait(int ms, bool processEvents) override;
    void processEvents() override;
    void post(std::function<void()> fn) override;
    void runModal(const std::function<bool()>& finished) override;
    // QApplication::exec(); returns the code given to quit(), or exec's own.
    int run() override;
    int64_t nowMs() const override { return m_clock.elapsed(); }
    // Records code and reason, ends exec() and every nested wait or modal loop.
    void quit(int code, const std::string& reason) override;
    bool quitting() const override { return m_quitting; }

private:
    class QtTimer;
    friend class QtTimer;
    // Processes events once, blocking at most maxBlockMs while none is pending.
    void pump(int maxBlockMs);
    void throwIfQuitting() const;

    QElapsedTimer m_clock;
    bool m_quitting = false;
    std::unique_ptr<QObject> m_context;  // receiver of posted work; dropped with the loop
    std::vector<QtTimer*> m_timers;
};

}  // namespace ventoria
