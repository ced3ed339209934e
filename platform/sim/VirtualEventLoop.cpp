/*
 * Runs timers and scheduled actions in virtual time. step picks the earliest due item across the
 * timer list and the action list, by deadline and then by a sequence number both share, moves the
 * clock there and runs it through dispatch. Each VTimer registers itself with the loop and
 * unregisters when destroyed, and the loop detaches survivors in its destructor. A wait without
 * event processing runs only outside actions. Once quit is called, wait, processEvents and
 * runModal throw ProgramEnd.
 */
#include "platform/sim/VirtualEventLoop.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace ventoria {

class VirtualEventLoop::VTimer : public IntervalTimer {
public:
    VTimer(VirtualEventLoop& loop, const std::string& name, int interval)
        : IntervalTimer(name, interval), m_loop(&loop) {
        loop.m_timers.push_back(this);
    }
    ~VTimer() override {
        if (m_loop) {
            auto& v = m_loop->m_timers;
            v.erase(std::remove(v.begin(), v.end(), this), v.end());
        }
    }
    void restart() override {
        if (m_enabled) arm();
    }

    void arm() {
        if (!m_loop) return;
        // A fresh sequence number orders the timer after everything armed earlier for the same
        // deadline. Bumping the generation tells fire() that the timer was re-armed during its own
        // tick, so fire keeps the new deadline.
        m_deadline = m_loop->m_now + m_interval;
        m_seq = m_loop->nextSeq();
        ++m_generation;
    }
    bool due(int64_t limit) const {
        return m_loop && m_enabled && m_interval > 0 && !m_inTick && m_deadline <= limit;
    }
    void fire() {
        uint64_t gen = m_generation;
        if (m_loop->m_observer) m_loop->m_observer("tick " + name());
        std::shared_ptr<bool> alive = m_alive;
        m_loop->dispatch(name(), [this] { tickNow(); });
        // The flag is held through its own shared_ptr, which outlives the timer, so it can tell
        // whether the tick destroyed this timer before any member is touched again.
        if (!*alive) return;  // destroyed in its own tick
        if (m_enabled && gen == m_generation && m_interval > 0) {
            // Periodic: keep the phase; ticks missed while the thread was busy coalesce.
            m_deadline += m_interval;
            // Example: interval 1000, deadline 5000 and a tick that ended at 8500. 6000 is already
            // past, so the deadline moves by ((8500 - 6000) / 1000 + 1) * 1000 = 3000 to 9000: one
            // tick instead of three, still on the 1000 grid.
            if (m_deadline < m_loop->m_now)
                m_deadline += ((m_loop->m_now - m_deadline) / m_interval + 1) * m_interval;
            m_seq = m_loop->nextSeq();
        }
    }
    void detach() { m_loop = nullptr; }

    VirtualEventLoop* m_loop;
    int64_t m_deadline = 0;
    uint64_t m_seq = 0;
    uint64_t m_generation = 0;
};

VirtualEventLoop::VirtualEventLoop() = default;

// Timers may outlive the loop; a detached one is never due and its destructor leaves the loop's
// list alone.
VirtualEventLoop::~VirtualEventLoop() {
    for (VTimer* t : m_timers) t->detach();
}

std::unique_ptr<Timer> VirtualEventLoop::createTimer(const std::string& name, int intervalMs) {
    return std::make_unique<VTimer>(*this, name, intervalMs);
}

void VirtualEventLoop::schedule(int64_t atMs, std::function<void()> fn, const std::string& label) {
    // Clamping to m_now keeps time from running backwards; the sequence number keeps same-time
    // actions in call order.
    m_actions.push_back({std::max(atMs, m_now), nextSeq(), std::move(fn), label});
}

void VirtualEventLoop::scheduleOutside(int64_t atMs, std::function<void()> fn, const std::string& label) {
    m_actions.push_back({std::max(atMs, m_now), nextSeq(), std::move(fn), label, true});
}

void VirtualEventLoop::post(std::function<void()> fn) { schedule(m_now, std::move(fn)); }

bool VirtualEventLoop::step(int64_t limit) {
    // Earliest due item: by time, then by arming order.
    VTimer* bestTimer = nullptr;
    int64_t bestAt = 0;
    uint64_t bestSeq = 0;
    for (VTimer* t : m_timers) {
        if (!t->due(limit)) continue;
        if (!bestTimer || t->m_deadline < bestAt || (t->m_deadline == bestAt && t->m_seq < bestSeq)) {
            bestTimer = t;
            bestAt = t->m_deadline;
            bestSeq = t->m_seq;
        }
    }
    int actionIndex = -1;
    for (size_t i = 0; i < m_actions.size(); ++i) {
        const Action& a = m_actions[i];
        if (a.at > limit) continue;
        // Before any candidate exists the first due action wins. After that an action must be
        // earlier, or equal in time with a lower sequence number; it then displaces any timer.
        bool better = (!bestTimer && actionIndex < 0) || a.at < bestAt || (a.at == bestAt && a.seq < bestSeq);
        if (better) {
            actionIndex = int(i);
            bestTimer = nullptr;
            bestAt = a.at;
            bestSeq = a.seq;
        }
    }
    if (!bestTimer && actionIndex < 0) return false;
    advanceTo(bestAt);
    if (bestTimer) {
        bestTimer->fire();
    } else {
        // Taking the action out before it runs lets fn schedule new actions without invalidating
        // the index.
        Action a = std::move(m_actions[size_t(actionIndex)]);
        m_actions.erase(m_actions.begin() + actionIndex);
        if (m_observer && !a.label.empty()) m_observer(a.label);
        dispatch(a.label.empty() ? "action" : a.label, a.fn);
    }
    return true;
}

bool VirtualEventLoop::stepOutside(int64_t limit) {
    int best = -1;
    for (size_t i = 0; i < m_actions.size(); ++i) {
        const Action& a = m_actions[i];
        if (!a.outside || a.at > limit) continue;
        if (best < 0 || a.at < m_actions[size_t(best)].at ||
            (a.at == m_actions[size_t(best)].at && a.seq < m_actions[size_t(best)].seq))
            best = int(i);
    }
    if (best < 0) return false;
    Action a = std::move(m_actions[size_t(best)]);
    m_actions.erase(m_actions.begin() + best);
    advanceTo(a.at);
    if (m_observer && !a.label.empty()) m_observer(a.label);
    dispatch(a.label.empty() ? "outside" : a.label, a.fn);
    return true;
}

bool VirtualEventLoop::runUntil(int64_t endMs) {
    endMs = std::min(endMs, m_horizon);
    while (!m_quitting && step(endMs)) {
    }
    // Time ends exactly at endMs even when nothing was due, so runFor(1000) advances 1000 ms
    // unless the program quit.
    if (!m_quitting && m_now < endMs) advanceTo(endMs);
    return !m_quitting;
}

void VirtualEventLoop::advanceTo(int64_t t) {
    if (t <= m_now) return;
    if (m_paced) std::this_thread::sleep_for(std::chrono::milliseconds(t - m_now));
    m_now = t;
}

void VirtualEventLoop::wait(int ms, bool processEvents) {
    if (m_quitting) throw ProgramEnd{m_exitCode, m_quitReason};
    int64_t target = m_now + std::max(0, ms);
    if (processEvents) {
        runUntil(target);
    } else {
        // The thread sleeps; only other programs' work goes on meanwhile.
        const int64_t end = std::min(target, std::max(m_now, m_horizon));
        ++m_held;
        while (!m_quitting && stepOutside(end)) {
        }
        --m_held;
        advanceTo(end);
    }
    if (m_quitting) throw ProgramEnd{m_exitCode, m_quitReason};
}

void VirtualEventLoop::processEvents() {
    runUntil(m_now);
    if (m_quitting) throw ProgramEnd{m_exitCode, m_quitReason};
}

void VirtualEventLoop::runModal(const std::function<bool()>& finished) {
    while (!m_quitting && !finished()) {
        if (!step(m_horizon)) {
            // Nothing will ever happen again: the modal window can never close.
            m_now = m_horizon;
            quit(0, "time ran out while a modal window was open");
            break;
        }
    }
    if (m_quitting) throw ProgramEnd{m_exitCode, m_quitReason};
}

int VirtualEventLoop::run() {
    runUntil(m_horizon);
    return m_exitCode;
}

void VirtualEventLoop::quit(int code, const std::string& reason) {
    // The first quit wins; later calls keep its code and reason.
    if (m_quitting) return;
    m_quitting = true;
    m_exitCode = code;
    m_quitReason = reason;
}

}  // namespace ventoria
