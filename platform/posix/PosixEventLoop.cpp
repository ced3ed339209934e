/*
 * Runs timers and posted work on one thread. A self-pipe wakes poll(): post(), quit() and
 * requestQuit() each write a byte to it. Each PTimer registers itself in m_timers and removes
 * itself when destroyed, and the loop detaches survivors in its destructor. turn() is the single
 * step that run(), wait() and runModal() repeat: one posted function, then the earliest due timer,
 * and if neither ran, a poll bounded by the next deadline. Every tick and posted function goes
 * through dispatch(), and once m_quitting is set nothing more is dispatched.
 */
#include "platform/posix/PosixEventLoop.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <limits>
#include <stdexcept>
#include <thread>

namespace ventoria {

namespace {
int64_t monotonicNowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

class PosixEventLoop::PTimer : public IntervalTimer {
public:
    PTimer(PosixEventLoop& loop, const std::string& name, int intervalMs)
        : IntervalTimer(name, intervalMs), m_loop(&loop) {
        // Armed or not, the timer is listed from creation; nextDue and runDueTimer filter with
        // armed().
        loop.m_timers.push_back(this);
    }
    ~PTimer() override {
        *m_alive = false;
        if (m_loop) {
            auto& v = m_loop->m_timers;
            v.erase(std::remove(v.begin(), v.end(), this), v.end());
        }
    }
    bool armed() const { return m_loop && m_enabled && m_interval > 0; }
    int64_t due() const { return m_due; }
    // Called when the loop dies first, so the destructor skips the vector and armed() turns false.
    void detach() { m_loop = nullptr; }

    // Runs the tick (or drops it while the handler still runs) and steps the deadline.
    void fire(int64_t now) {
        m_due += m_interval;
        // Example with interval 100 and due 1000: at now 1050 due becomes 1100; at now 1350, 1100
        // is already past, so due becomes 1450.
        if (m_due <= now) m_due = now + m_interval;  // late: one tick, then the old step
        if (m_inTick || !m_tick) return;
        PosixEventLoop& loop = *m_loop;
        const std::string where = name();
        // Name and handler are copied because the handler may destroy or change this timer while
        // it runs.
        std::function<void()> handler = m_tick;
        std::shared_ptr<bool> alive = m_alive;
        m_inTick = true;
        loop.dispatch(where, handler);
        // When the tick destroyed the timer, m_inTick belongs to freed memory and is left alone.
        if (*alive) m_inTick = false;
    }

private:
    void restart() override {
        // Enabling or changing the interval counts the first tick from now on the monotonic clock.
        if (m_loop) m_due = m_loop->nowMs() + m_interval;
    }
    PosixEventLoop* m_loop;
    int64_t m_due = 0;
};

PosixEventLoop::PosixEventLoop() {
    int fds[2];
    // Non-blocking, so a writer never blocks on a full pipe and the drain loop in turn() stops
    // when the pipe is empty; close-on-exec keeps the pipe out of spawned children.
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("event loop: pipe2 failed");
    m_wakeRead = fds[0];
    m_wakeWrite = fds[1];
}

PosixEventLoop::~PosixEventLoop() {
    for (PTimer* t : m_timers) t->detach();
    close(m_wakeRead);
    close(m_wakeWrite);
}

std::unique_ptr<Timer> PosixEventLoop::createTimer(const std::string& name, int intervalMs) {
    return std::make_unique<PTimer>(*this, name, intervalMs);
}

int64_t PosixEventLoop::nowMs() const { return monotonicNowMs(); }

void PosixEventLoop::throwIfQuitting() const {
    if (m_quitting) throw ProgramEnd{m_exitCode, m_quitReason};
}

void PosixEventLoop::requestQuit() {
    // Only a flag store and write() happen here, both usable in a signal handler; turn() turns the
    // flag into quit() on the loop's thread.
    m_quitRequested = 1;
    char c = 'q';
    [[maybe_unused]] ssize_t n = ::write(m_wakeWrite, &c, 1);
}

void PosixEventLoop::post(std::function<void()> fn) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_posted.push_back(std::move(fn));
    }
    char c = 'p';
    [[maybe_unused]] ssize_t n = ::write(m_wakeWrite, &c, 1);  // a full pipe already wakes the loop
}

bool PosixEventLoop::runPosted() {
    std::function<void()> fn;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // One function per call, so turn() can look at timers between posted functions.
        if (m_posted.empty()) return false;
        fn = std::move(m_posted.front());
        m_posted.pop_front();
    }
    if (!m_quitting) dispatch("posted work", fn);
    return true;
}

int64_t PosixEventLoop::nextDue() const {
    // The maximum means no armed timer, which turn() maps to an unbounded poll.
    int64_t next = std::numeric_limits<int64_t>::max();
    for (const PTimer* t : m_timers)
        if (t->armed()) next = std::min(next, t->due());
    return next;
}

bool PosixEventLoop::runDueTimer() {
    int64_t now = nowMs();
    // The earliest due timer first; a tick may create or destroy timers.
    PTimer* earliest = nullptr;
    for (PTimer* t : m_timers)
        if (t->armed() && t->due() <= now && (!earliest || t->due() < earliest->due())) earliest = t;
    if (!earliest) return false;
    // Only one timer fires per call, after the scan ends, so timers made or destroyed by the tick
    // never disturb the iteration.
    earliest->fire(now);
    return true;
}

void PosixEventLoop::turn(int64_t deadlineMs) {
    if (m_quitRequested && !m_quitting) quit(0, "signal");
    if (m_quitting) return;
    bool worked = runPosted();
    worked = runDueTimer() || worked;
    // After work, turn() returns without polling so the caller rechecks its deadline or condition.
    if (worked) return;
    int64_t until = nextDue();
    if (deadlineMs >= 0) until = std::min(until, deadlineMs);
    int timeout = -1;
    if (until != std::numeric_limits<int64_t>::max())
        timeout = int(std::clamp<int64_t>(until - nowMs(), 0, std::numeric_limits<int>::max()));
    pollfd p{m_wakeRead, POLLIN, 0};
    int r = ::poll(&p, 1, timeout);
    if (r > 0) {
        char buf[256];
        // All wake bytes are drained so the next poll blocks again; several writes need only one
        // wake.
        while (::read(m_wakeRead, buf, sizeof buf) > 0) {
        }
    }
}

void PosixEventLoop::wait(int ms, bool processEvents) {
    throwIfQuitting();
    if (!processEvents) {
        if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        throwIfQuitting();
        return;
    }
    int64_t deadline = nowMs() + std::max(0, ms);
    // The do-while makes even ms 0 run one turn.
    do {
        turn(deadline);
        throwIfQuitting();
    } while (nowMs() < deadline);
}

void PosixEventLoop::processEvents() {
    throwIfQuitting();
    // What is due now, once: posted work that arrived meanwhile and due timers.
    size_t n;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Counting first means functions posted by the ones run here wait for a later turn rather
        // than extending this call.
        n = m_posted.size();
    }
    for (size_t i = 0; i < n && !m_quitting; ++i) runPosted();
    while (!m_quitting && runDueTimer()) {
    }
    throwIfQuitting();
}

void PosixEventLoop::runModal(const std::function<bool()>& finished) {
    throwIfQuitting();
    while (!m_quitting && !finished()) turn(-1);
    throwIfQuitting();
}

int PosixEventLoop::run() {
    while (!m_quitting) turn(-1);
    return m_exitCode;
}

void PosixEventLoop::quit(int code, const std::string& reason) {
    // The first quit's code and reason win; later calls change nothing.
    if (m_quitting) return;
    m_quitting = true;
    m_exitCode = code;
    m_quitReason = reason;
    char c = 'q';
    [[maybe_unused]] ssize_t n = ::write(m_wakeWrite, &c, 1);
}

}  // namespace ventoria
