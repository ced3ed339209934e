#include "platform/web/WebState.h"

namespace ventoria {

void WebState::publish(WebSnapshot snapshot) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        snapshot.version = m_current->version + 1;
        snapshot.historyJson = m_current->historyJson;
        m_current = std::make_shared<const WebSnapshot>(std::move(snapshot));
    }
    m_changed.notify_all();
}

void WebState::publishHistory(std::string historyJson) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto next = std::make_shared<WebSnapshot>(*m_current);
        next->version = m_current->version + 1;
        next->historyJson = std::move(historyJson);
        m_current = std::move(next);
    }
    m_changed.notify_all();
}

std::shared_ptr<const WebSnapshot> WebState::current() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_current;
}

std::shared_ptr<const WebSnapshot> WebState::waitNewer(uint64_t seen, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait_for(lock, timeout, [&] { return m_shutdown || m_current->version > seen; });
    return m_current;
}

void WebState::shutdown() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_shutdown = true;
    }
    m_changed.notify_all();
}

}  // namespace ventoria
