/*
 * Runs a single-threaded event loop on the Windows message queue. Each turn runs one posted
 * function, the earliest due timer and up to 64 window messages, and blocks only when none of them
 * ran. A hidden message-only window receives the wake-up message and one system timer, so timers
 * and posted work also run inside message loops this code does not drive. Posted work is numbered
 * in order, and m_runLimit caps how far a wake-up may run while processEvents() is active.
 */
#ifdef _WIN32
#include "platform/win32/Win32EventLoop.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace ventoria {

namespace {

constexpr UINT kWakeMessage = WM_APP + 0x56;  // posted work is waiting
constexpr UINT_PTR kSystemTimerId = 1;
constexpr int kMessagesPerTurn = 64;  // then timers and posted work get their turn again
const wchar_t kWindowClass[] = L"VentoriaEventLoop";

void registerWindowClass() {
    // A static local registers the class once per process; a failed registration is remembered
    // too, so every later construction throws without retrying.
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpszClassName = kWindowClass;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpfnWndProc = DefWindowProcW;  // replaced per window, which carries its loop
        return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    if (!registered) throw std::runtime_error("event loop: RegisterClassEx failed");
}

}  // namespace

class Win32EventLoop::WTimer : public IntervalTimer {
public:
    WTimer(Win32EventLoop& loop, const std::string& name, int intervalMs)
        : IntervalTimer(name, intervalMs), m_loop(&loop) {
        loop.m_timers.push_back(this);
    }
    ~WTimer() override {
        *m_alive = false;
        // m_loop is null once the loop was destroyed first, so a timer that outlives its loop
        // touches nothing.
        if (m_loop) {
            auto& v = m_loop->m_timers;
            v.erase(std::remove(v.begin(), v.end(), this), v.end());
            m_loop->rearm();
        }
    }
    bool armed() const { return m_loop && m_enabled && m_interval > 0; }
    int64_t due() const { return m_due; }
    void detach() { m_loop = nullptr; }

    // Runs the tick (or drops it while the handler still runs) and steps the deadline.
    void fire(int64_t now) {
        // The deadline steps even when the tick is dropped below. Example: interval 100, due 1000,
        // now 1350: 1100 is still past, so the next is 1450, one tick for three missed.
        m_due += m_interval;
        if (m_due <= now) m_due = now + m_interval;  // late: one tick, then the old step
        if (m_inTick || !m_tick || m_loop->quitting()) return;
        Win32EventLoop& loop = *m_loop;
        const std::string where = name();
        // Copies, because the handler may destroy this timer and with it name, handler and flag.
        std::function<void()> handler = m_tick;
        std::shared_ptr<bool> alive = m_alive;
        m_inTick = true;
        const uint64_t outerLimit = loop.m_runLimit;
        // Inside the tick a nested message loop may run all posted work, not only what an
        // enclosing processEvents() allows.
        loop.m_runLimit = UINT64_MAX;
        loop.dispatch(where, handler);
        loop.m_runLimit = outerLimit;
        // Members are touched only if the tick did not destroy the timer.
        if (*alive) m_inTick = false;
    }

private:
    void restart() override {
        if (!m_loop) return;
        // The next tick is one interval from now; rearm() lets a nearer deadline replace the
        // system timer's.
        m_due = m_loop->nowMs() + m_interval;
        m_loop->rearm();
    }
    Win32EventLoop* m_loop;
    int64_t m_due = 0;
};

Win32EventLoop::Win32EventLoop() {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    m_frequency = f.QuadPart;
    registerWindowClass();
    // HWND_MESSAGE makes a message-only window, never shown, which receives only posted and timer
    // messages.
    m_window = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    if (!m_window) throw std::runtime_error("event loop: CreateWindowEx failed");
    // The loop pointer is stored before the procedure is swapped in, so every message reaching
    // windowProc finds it.
    SetWindowLongPtrW(m_window, GWLP_USERDATA, LONG_PTR(this));
    SetWindowLongPtrW(m_window, GWLP_WNDPROC, LONG_PTR(&Win32EventLoop::windowProc));
}

Win32EventLoop::~Win32EventLoop() {
    // Timers are detached first so their later destructors leave this loop alone; clearing the
    // user data makes windowProc ignore what still arrives.
    for (WTimer* t : m_timers) t->detach();
    KillTimer(m_window, kSystemTimerId);
    SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
    DestroyWindow(m_window);
}

LRESULT CALLBACK Win32EventLoop::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* loop = reinterpret_cast<Win32EventLoop*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (loop && message == kWakeMessage) {
        loop->runPostedNow();
        return 0;
    }
    if (loop && message == WM_TIMER && wParam == kSystemTimerId) {
        // Also comes through a message loop that is not ours (a system dialog's).
        while (!loop->m_quitting && loop->runDueTimer()) {
        }
        loop->rearm();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

std::unique_ptr<Timer> Win32EventLoop::createTimer(const std::string& name, int intervalMs) {
    return std::make_unique<WTimer>(*this, name, intervalMs);
}

int64_t Win32EventLoop::nowMs() const {
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    // Example: frequency 10,000,000, count 25,000,000: 2 * 1000 + 5,000,000 * 1000 / 10,000,000 =
    // 2500 ms.
    return c.QuadPart / m_frequency * 1000 + c.QuadPart % m_frequency * 1000 / m_frequency;
}

void Win32EventLoop::throwIfQuitting() const {
    if (m_quitting) throw ProgramEnd{m_exitCode, m_quitReason};
}

void Win32EventLoop::post(std::function<void()> fn) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Numbered under the lock, so numbers follow queue order.
        m_posted.emplace_back(++m_postCount, std::move(fn));
    }
    wake();
}

void Win32EventLoop::wake() {
    // One wake-up message at a time is enough: it runs everything queued by then.
    if (!m_wakePending.exchange(true)) PostMessageW(m_window, kWakeMessage, 0, 0);
}

bool Win32EventLoop::runPosted(uint64_t limit) {
    std::function<void()> fn;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The front has the smallest number; past the limit, so is everything behind it.
        if (m_posted.empty() || m_posted.front().first > limit) return false;
        fn = std::move(m_posted.front().second);
        m_posted.pop_front();
    }
    // After quit() work is still taken off the queue but never run.
    if (!m_quitting) {
        // A message loop inside the handler (a dialog's) runs all posted work again.
        const uint64_t outerLimit = m_runLimit;
        m_runLimit = UINT64_MAX;
        dispatch("posted work", fn);
        m_runLimit = outerLimit;
    }
    return true;
}

void Win32EventLoop::runPostedNow() {
    // Cleared before the queue is read, so anything posted from here on sends a new wake-up.
    m_wakePending = false;
    size_t n;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Only what was queued at the start runs; work the handlers post waits for the next
        // wake-up.
        n = m_posted.size();
    }
    for (size_t i = 0; i < n && !m_quitting && runPosted(m_runLimit); ++i) {
    }
}

int64_t Win32EventLoop::nextDue() const {
    int64_t next = std::numeric_limits<int64_t>::max();
    for (const WTimer* t : m_timers)
        if (t->armed()) next = std::min(next, t->due());
    return next;
}

bool Win32EventLoop::runDueTimer() {
    const int64_t now = nowMs();
    // The earliest due timer first; a tick may create or destroy timers.
    WTimer* earliest = nullptr;
    for (WTimer* t : m_timers)
        if (t->armed() && t->due() <= now && (!earliest || t->due() < earliest->due())) earliest = t;
    if (!earliest) return false;
    earliest->fire(now);
    return true;
}

void Win32EventLoop::rearm() {
    const int64_t next = m_quitting ? std::numeric_limits<int64_t>::max() : nextDue();
    if (next == std::numeric_limits<int64_t>::max()) {
        KillTimer(m_window, kSystemTimerId);
        return;
    }
    // An overdue deadline gets the shortest delay Windows allows; a far one the longest, after
    // which rearm() runs again.
    const int64_t delay = std::clamp<int64_t>(next - nowMs(), USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    SetTimer(m_window, kSystemTimerId, UINT(delay), nullptr);
}

bool Win32EventLoop::pumpMessages() {
    MSG msg;
    int n = 0;
    // At most 64 messages, so a flood cannot starve timers and posted work.
    while (n < kMessagesPerTurn && !m_quitting && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ++n;
        // WM_QUIT is not dispatched; its wParam becomes the exit code.
        if (msg.message == WM_QUIT) {
            quit(int(msg.wParam), "WM_QUIT");
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return n > 0;
}

void Win32EventLoop::turn(int64_t deadlineMs) {
    if (m_quitting) return;
    bool worked = runPosted();
    worked = runDueTimer() || worked;
    worked = pumpMessages() || worked;
    // Ticks and handlers may have changed deadlines.
    rearm();
    // Something ran, so more may be ready: no blocking.
    if (worked || m_quitting) return;
    int64_t until = nextDue();
    if (deadlineMs >= 0) until = std::min(until, deadlineMs);
    DWORD timeout = INFINITE;
    if (until != std::numeric_limits<int64_t>::max())
        timeout = DWORD(std::clamp<int64_t>(until - nowMs(), 0, INFINITE - 1));
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Work posted after this check sends a wake-up message, which ends the wait below.
        if (!m_posted.empty()) return;
    }
    MsgWaitForMultipleObjectsEx(0, nullptr, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

void Win32EventLoop::wait(int ms, bool processEvents) {
    throwIfQuitting();
    if (!processEvents) {
        if (ms > 0) Sleep(DWORD(ms));
        throwIfQuitting();
        return;
    }
    // A negative ms counts as 0; do-while gives at least one turn.
    const int64_t deadline = nowMs() + std::max(0, ms);
    do {
        turn(deadline);
        throwIfQuitting();
    } while (nowMs() < deadline);
}

void Win32EventLoop::processEvents() {
    throwIfQuitting();
    // What is due now, once: posted work that arrived meanwhile, due timers, waiting messages.
    uint64_t limit;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Work numbered up to this count was posted before this call began.
        limit = m_postCount;
    }
    while (!m_quitting && runPosted(limit)) {
    }
    while (!m_quitting && runDueTimer()) {
    }
    if (!m_quitting) {
        const uint64_t outerLimit = m_runLimit;
        // A wake-up dispatched while pumping runs only work within the limit.
        m_runLimit = std::min(outerLimit, limit);
        pumpMessages();
        m_runLimit = outerLimit;
    }
    bool left;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        left = !m_posted.empty();
    }
    // A wake-up consumed while pumping may have left work past the limit, which would otherwise
    // wait for an unrelated message.
    if (left) wake();  // what the handlers posted runs at the next turn of any message loop
    rearm();
    throwIfQuitting();
}

void Win32EventLoop::runModal(const std::function<bool()>& finished) {
    throwIfQuitting();
    while (!m_quitting && !finished()) turn(-1);
    throwIfQuitting();
}

int Win32EventLoop::run() {
    while (!m_quitting) turn(-1);
    return m_exitCode;
}

void Win32EventLoop::quit(int code, const std::string& reason) {
    // Only the first quit counts; later codes and reasons are ignored.
    if (m_quitting) return;
    m_quitting = true;
    m_exitCode = code;
    m_quitReason = reason;
    // No timer ticks after quit, not even in another message loop.
    KillTimer(m_window, kSystemTimerId);
    // Wakes a blocked wait of this thread.
    PostMessageW(m_window, WM_NULL, 0, 0);
}

}  // namespace ventoria
#endif
