#include "platform/ServiceNotifier.h"

#include "platform/EventLoop.h"

namespace ventoria {

ServiceHeartbeat::ServiceHeartbeat(EventLoop& loop, ServiceNotifier& notifier) {
    const int interval = notifier.heartbeatIntervalMs();
    if (interval <= 0) return;
    m_timer = loop.createTimer("TimerServizio", interval);
    m_timer->onTick([&notifier] { notifier.heartbeat(); });
    m_timer->setEnabled(true);
}

ServiceHeartbeat::~ServiceHeartbeat() = default;

}  // namespace ventoria
