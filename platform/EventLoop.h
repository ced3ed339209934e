#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ventoria {

// Thrown to end the program at once, as the program's "End" does. Handlers
// never catch it; the event boundary turns it into the loop's quit.
struct ProgramEnd {
    int exitCode = 0;
    std::string reason;
};

// An interval timer of a window. Ticks come on the event loop's thread.
class Timer {
public:
    virtual ~Timer() { *m_alive = false; }
    const std::string& name() const { return m_name; }
    // Enabling a disabled timer starts a full interval; enabling an enabled one changes nothing.
    virtual void setEnabled(bool on) = 0;
    virtual bool enabled() const = 0;
    // Changing the interval of an enabled timer restarts its interval. 0 never ticks.
    virtual void setInterval(int ms) = 0;
    virtual int interval() const = 0;
    // The tick handler. A tick never starts again while its own handler still runs.
    void onTick(std::function<void()> handler) { m_tick = std::move(handler); }
    // Runs the tick handler now (the program's "call TimerX_Timer").
    void tickNow();

protected:
    explicit Timer(std::string name) : m_name(std::move(name)) {}
    std::function<void()> m_tick;
    bool m_inTick = false;
    // False once the timer is destroyed: a tick may destroy its own timer.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

private:
    std::string m_name;
};

// What every event loop's timer keeps the same way: whether it is enabled and its interval. A
// change of either calls restart(), where the loop's own timer starts a full interval again or
// stops (the loops differ only in how they wait for the next tick).
class IntervalTimer : public Timer {
public:
    void setEnabled(bool on) final {
        if (on == m_enabled) return;
        m_enabled = on;
        restart();
    }
    bool enabled() const final { return m_enabled; }
    void setInterval(int ms) final {
        m_interval = ms;
        restart();
    }
    int interval() const final { return m_interval; }

protected:
    IntervalTimer(std::string name, int intervalMs) : Timer(std::move(name)), m_interval(intervalMs) {}
    virtual void restart() = 0;
    int m_interval;
    bool m_enabled = false;
};

// Reports failures that escape an event handler; the default writes to standard error.
using UnhandledReporter = std::function<void(const std::string& where, const std::string& what)>;

// The single-threaded event loop: timers, posted work, waits.
class EventLoop {
public:
    virtual ~EventLoop() = default;
    virtual std::unique_ptr<Timer> createTimer(const std::string& name, int intervalMs) = 0;
    // Waits ms milliseconds. With processEvents, timers, posted work and window events
    // run meanwhile (the program's DoEvents loop); without, the thread just sleeps.
    // Throws ProgramEnd when the program ended during the wait.
    virtual void wait(int ms, bool processEvents) = 0;
    // Runs what is due now (the program's DoEvents).
    virtual void processEvents() = 0;
    // Runs fn on the loop after the current handler.
    virtual void post(std::function<void()> fn) = 0;
    // Runs the loop until finished() holds (a modal window has closed).
    // Throws ProgramEnd when the program ended meanwhile.
    virtual void runModal(const std::function<bool()>& finished) = 0;
    // Runs the loop until quit(); returns the exit code.
    virtual int run() = 0;
    // Milliseconds of monotonic time.
    virtual int64_t nowMs() const = 0;
    // Ends the loop; run() returns code.
    virtual void quit(int code, const std::string& reason) = 0;
    virtual bool quitting() const = 0;

    // Runs an event handler at its boundary: no exception ever leaves it. ProgramEnd
    // becomes quit(); anything else goes to the unhandled reporter.
    void dispatch(const std::string& where, const std::function<void()>& handler);
    void setUnhandledReporter(UnhandledReporter r) { m_reporter = std::move(r); }
    // Code that holds the loop's thread in a bounded wait that makes progress (a bulletin on
    // the air, the node switching a mode) calls stillAlive() now and then, so that whoever
    // watches the loop for liveness (the service's heartbeat) knows it is busy, not stuck.
    void stillAlive() {
        if (m_aliveHook) m_aliveHook();
    }
    void setAliveHook(std::function<void()> hook) { m_aliveHook = std::move(hook); }
    const std::string& quitReason() const { return m_quitReason; }
    int exitCode() const { return m_exitCode; }

protected:
    UnhandledReporter m_reporter;
    std::function<void()> m_aliveHook;
    std::string m_quitReason;
    int m_exitCode = 0;
};

}  // namespace ventoria
