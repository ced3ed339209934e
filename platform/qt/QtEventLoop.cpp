/*
 * Implements EventLoop on QCoreApplication. Each QtTimer registers in m_timers, so that quit() can
 * halt every timer and the loop's destructor can detach any that outlive it. Every tick and every
 * posted function runs through dispatch(). Waits and modal loops call pump(), which blocks in
 * processEvents for a bounded time; between rounds m_quitting is checked, and throwIfQuitting
 * turns a quit into a ProgramEnd exception.
 */
#include "platform/qt/QtEventLoop.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <algorithm>

namespace ventoria {

namespace {
// The longest a modal loop blocks before it looks at its condition again.
constexpr int kModalPollMs = 100;
}  // namespace

// A repeating precise QTimer that belongs to one loop. It is heap-allocated and released with
// deleteLater, so it can be destroyed from inside its own tick.
class QtEventLoop::QtTimer : public IntervalTimer {
public:
    QtTimer(QtEventLoop& loop, const std::string& name, int intervalMs)
        : IntervalTimer(name, intervalMs), m_loop(&loop), m_timer(new QTimer) {
        m_timer->setTimerType(Qt::PreciseTimer);
        m_timer->setSingleShot(false);
        // The QTimer itself is the context object, so disconnecting it in the destructor ends
        // every call into this object.
        QObject::connect(m_timer, &QTimer::timeout, m_timer, [this] { onTimeout(); });
        loop.m_timers.push_back(this);
    }
    ~QtTimer() override {
        *m_alive = false;
        if (m_loop) {
            auto& v = m_loop->m_timers;
            v.erase(std::remove(v.begin(), v.end(), this), v.end());
        }
        m_timer->stop();
        QObject::disconnect(m_timer, nullptr, nullptr, nullptr);
        // The timer may be destroyed from its own tick: let Qt finish with the QTimer first.
        m_timer->deleteLater();
    }

    // Called by the loop's destructor: with m_loop null, restart() only stops the timer and
    // onTimeout() returns at once.
    void detach() {
        m_loop = nullptr;
        m_timer->stop();
    }
    void halt() { m_timer->stop(); }

private:
    // The QTimer runs only while the loop exists and is not quitting, and the timer is enabled
    // with a positive interval; an interval of 0 stops it.
    void restart() override {
        if (m_loop && !m_loop->quitting() && m_enabled && m_interval > 0)
            m_timer->start(m_interval);
        else
            m_timer->stop();
    }
    void onTimeout() {
        // m_inTick drops a tick that arrives while this timer's handler is still running, for
        // example during a wait inside it.
        if (!m_loop || m_inTick || m_loop->quitting() || !m_tick) return;
        // The handler may destroy this timer: what the tick needs afterwards is held here.
        EventLoop& loop = *m_loop;
        const std::string where = name();
        std::function<void()> handler = m_tick;
        std::shared_ptr<bool> alive = m_alive;
        m_inTick = true;
        loop.dispatch(where, handler);
        // When the handler destroyed this timer, alive is false and the members are gone, so
        // m_inTick is not touched.
        if (*alive) m_inTick = false;
    }

    QtEventLoop* m_loop;
    QTimer* m_timer;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

QtEventLoop::QtEventLoop() : m_context(std::make_unique<QObject>()) {
    // Windows closing do not end the program; quit() does.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::setQuitOnLastWindowClosed(false);
    // nowMs() counts milliseconds from the moment the loop was constructed.
    m_clock.start();
}

QtEventLoop::~QtEventLoop() {
    // Timers may outlive the loop; once detached they never reach it again.
    for (QtTimer* t : m_timers) t->detach();
}

std::unique_ptr<Timer> QtEventLoop::createTimer(const std::string& name, int intervalMs) {
    return std::make_unique<QtTimer>(*this, name, intervalMs);
}

void QtEventLoop::throwIfQuitting() const {
    if (m_quitting) throw ProgramEnd{m_exitCode, m_quitReason};
}

void QtEventLoop::pump(int maxBlockMs) {
    // A wake-up timer bounds the blocking call; quit() wakes the dispatcher as well.
    QTimer wake;
    wake.setTimerType(Qt::PreciseTimer);
    wake.setSingleShot(true);
    // A negative bound is clamped to 0. The wake timer's timeout is itself an event, so
    // processEvents returns. The timer is destroyed when pump returns, so it never fires later.
    wake.start(std::max(0, maxBlockMs));
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void QtEventLoop::wait(int ms, bool processEvents) {
    throwIfQuitting();
    if (!processEvents) {
        // This path sleeps through the whole wait without handling events; a quit is seen only
        // afterwards.
        if (ms > 0) QThread::msleep(static_cast<unsigned long>(ms));
        throwIfQuitting();
        return;
    }
    QElapsedTimer elapsed;
    elapsed.start();
    // This one non-blocking pass runs even when ms is 0.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    for (;;) {
        throwIfQuitting();
        // For example, with ms = 250 and 100 ms already elapsed, pump(150) is called. pump may
        // return early on any event, and left is then recomputed.
        qint64 left = qint64(ms) - elapsed.elapsed();
        if (left <= 0) break;
        pump(int(left));
    }
}

void QtEventLoop::processEvents() {
    throwIfQuitting();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    throwIfQuitting();
}

void QtEventLoop::post(std::function<void()> fn) {
    QMetaObject::invokeMethod(
        m_context.get(),
        [this, fn = std::move(fn)] {
            // The quit check happens when the work runs, not when it is posted, so work queued
            // before quit() is dropped.
            if (!m_quitting) dispatch("posted work", fn);
        },
        Qt::QueuedConnection);
}

void QtEventLoop::runModal(const std::function<bool()>& finished) {
    throwIfQuitting();
    while (!m_quitting && !finished()) pump(kModalPollMs);
    throwIfQuitting();
}

int QtEventLoop::run() {
    // When quit() came before run(), its code is returned without entering exec().
    if (m_quitting) return m_exitCode;
    int code = QCoreApplication::exec();
    // When quit() was called, the recorded code takes precedence over whatever exec() returned.
    return m_quitting ? m_exitCode : code;
}

void QtEventLoop::quit(int code, const std::string& reason) {
    // Only the first quit() counts; later calls keep the first code and reason.
    if (m_quitting) return;
    m_quitting = true;
    m_exitCode = code;
    m_quitReason = reason;
    for (QtTimer* t : m_timers) t->halt();
    // exit() ends exec() and every nested Qt event loop (modal dialogs included).
    QCoreApplication::exit(code);
    // Wakes a processEvents that is blocked in pump, so the wait sees the quit without waiting for
    // its wake timer.
    if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance()) d->wakeUp();
}

}  // namespace ventoria
