#include "platform/web/WebState.h"

namespace ventoria {

void WebState::publish(WebSnapshot snapshot) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        snapshot.version = m_current->version + 1;
        snapshot.historyJson = m_current->historyJson;
        m_current = std::make_shared<const WebSnapshot>(std::move(snapshot));
    }
    notify();
}

void WebState::publishHistory(std::string historyJson) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto next = std::make_shared<WebSnapshot>(*m_current);
        next->version = m_current->version + 1;
        next->historyJson = std::move(historyJson);
        m_current = std::move(next);
    }
    notify();
}

std::shared_ptr<const WebSnapshot> WebState::current() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_current;
}

uint64_t WebState::addListener(Listener changed) {
    std::lock_guard<std::mutex> lock(m_listenersMutex);
    const uint64_t id = m_nextListener++;
    m_listeners.emplace(id, std::move(changed));
    return id;
}

void WebState::removeListener(uint64_t id) {
    std::lock_guard<std::mutex> lock(m_listenersMutex);
    m_listeners.erase(id);
}

void WebState::notify() {
    // Held while the listeners run, so that removeListener waits for a call under way.
    std::lock_guard<std::mutex> lock(m_listenersMutex);
    for (auto& [id, listener] : m_listeners) listener();
}

}  // namespace ventoria
