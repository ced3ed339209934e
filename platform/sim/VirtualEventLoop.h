#pragma once
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/EventLoop.h"

namespace ventoria {

// The event loop in virtual time: nothing sleeps. Due timers and scheduled actions run
// in deadline order (ties in the order they were armed); time jumps to the next one.
// A whole day runs in well under a second.
class VirtualEventLoop : public EventLoop {
public:
    VirtualEventLoop();
    ~VirtualEventLoop() override;

    std::unique_ptr<Timer> createTimer(const std::string& name, int intervalMs) override;
    void wait(int ms, bool processEvents) override;
    void processEvents() override;
    void post(std::function<void()> fn) override;
    void runModal(const std::function<bool()>& finished) override;
    int run() override;
    int64_t nowMs() const override { return m_now; }
    void quit(int code, const std::string& reason) override;
    bool quitting() const override { return m_quitting; }

    // Runs fn at virtual time atMs (now when atMs has passed).
    void schedule(int64_t atMs, std::function<void()> fn, const std::string& label = {});
    // The work of another program (a node command of a scenario): runs at atMs like
    // schedule(), and also at its own time while a handler holds the thread in a wait
    // without event processing, where schedule()'s actions and the timers wait.
    void scheduleOutside(int64_t atMs, std::function<void()> fn, const std::string& label = {});
    // True while outside work runs inside such a wait: the program's thread is busy, so
    // what the outside work sends to the program must be queued (post()).
    bool threadHeld() const { return m_held > 0; }
    // Runs everything due up to and including endMs, then sets the time to endMs
    // (unless the program ended first). Returns whether the program is still running.
    bool runUntil(int64_t endMs);
    bool runFor(int64_t ms) { return runUntil(m_now + ms); }
    // The end of time for run() and runModal(): beyond it nothing more runs.
    void setHorizon(int64_t endMs) { m_horizon = endMs; }
    int64_t horizon() const { return m_horizon; }
    // Paced: virtual time keeps step with real time (the loop sleeps until each deadline),
    // so real processes can run beside the program in a test.
    void setPaced(bool paced) { m_paced = paced; }
    // Called before each timer tick and action, for a timeline.
    void setTickObserver(std::function<void(const std::string& what)> f) { m_observer = std::move(f); }

private:
    class VTimer;
    struct Action {
        int64_t at;
        uint64_t seq;
        std::function<void()> fn;
        std::string label;
        bool outside = false;
    };
    friend class VTimer;
    // Runs the earliest item due at or before limit; false when none.
    bool step(int64_t limit);
    // Runs the earliest outside action due at or before limit; false when none.
    bool stepOutside(int64_t limit);
    // Moves the time forward to t, sleeping that long when paced.
    void advanceTo(int64_t t);
    uint64_t nextSeq() { return ++m_seq; }

    int64_t m_now = 0;
    uint64_t m_seq = 0;
    bool m_quitting = false;
    bool m_paced = false;
    int m_held = 0;
    int64_t m_horizon = std::numeric_limits<int64_t>::max();
    std::vector<VTimer*> m_timers;
    std::vector<Action> m_actions;
    std::function<void(const std::string&)> m_observer;
};

}  // namespace ventoria
