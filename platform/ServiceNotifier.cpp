/*
 * Keeps a service heartbeat going from a loop timer and, during long waits, from the loop's alive
 * hook; a zero or negative interval sets up neither.
 */
#include "platform/ServiceNotifier.h"

#include "platform/EventLoop.h"

namespace ventoria {

ServiceHeartbeat::ServiceHeartbeat(EventLoop& loop, ServiceNotifier& notifier) : m_loop(loop) {
    const int interval = notifier.heartbeatIntervalMs();
    if (interval <= 0) return;
    m_lastMs = loop.nowMs();
    m_timer = loop.createTimer("TimerServizio", interval);
    m_timer->onTick([this, &notifier] {
        m_lastMs = m_loop.nowMs();
        notifier.heartbeat();
    });
    m_timer->setEnabled(true);
    loop.setAliveHook([this, &notifier, interval] {
        const int64_t now = m_loop.nowMs();
        // Either source beats at most once per interval, since both update m_lastMs.
        if (now - m_lastMs < interval) return;
        m_lastMs = now;
        notifier.heartbeat();
    });
}

ServiceHeartbeat::~ServiceHeartbeat() {
    if (m_timer) m_loop.setAliveHook({});
}

}  // namespace ventoria
