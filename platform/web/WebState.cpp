/*
 * Keeps the latest published snapshot behind a mutex and replaces it with a fresh immutable copy
 * on each publish, so a reader holding an older shared_ptr keeps a consistent view. Both publish
 * paths raise the version by one, rebuild the ready-made state answer and then wake the listeners.
 */
#include "platform/web/WebState.h"

namespace ventoria {

namespace {
// Texts from files and forms may hold any bytes: what is not UTF-8 becomes U+FFFD.
std::string dump(const nlohmann::json& j) {
    // Compact output with ensure_ascii off, so valid UTF-8 text stays as it is rather than being
    // escaped.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string stateAnswer(uint64_t version, const nlohmann::json& windows) {
    auto part = [&](const char* key) {
        // A missing key or a value that is not an object gives an empty array, so the answer
        // always carries both keys.
        return windows.is_object() && windows.contains(key) ? windows[key] : nlohmann::json::array();
    };
    return dump(nlohmann::json{{"versione", version}, {"windows", part("windows")}, {"boxes", part("boxes")}});
}
}  // namespace

void WebState::publish(WebSnapshot snapshot, const nlohmann::json& windows) {
    snapshot.windows = windows;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The number is taken under the lock, so two publishers cannot hand out the same version;
        // the history is carried over because publish does not take it.
        snapshot.version = m_current->version + 1;
        snapshot.historyJson = m_current->historyJson;
        snapshot.stateJson = stateAnswer(snapshot.version, windows);
        m_current = std::make_shared<const WebSnapshot>(std::move(snapshot));
    }
    // Called after the snapshot lock is released, so a listener that calls current() does not
    // block on m_mutex.
    notify();
}

void WebState::publishHistory(std::string historyJson) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Copies the whole current snapshot, pictures and controls included, so only the version,
        // history and state answer change.
        auto next = std::make_shared<WebSnapshot>(*m_current);
        next->version = m_current->version + 1;
        next->historyJson = std::move(historyJson);
        next->stateJson = stateAnswer(next->version, next->windows);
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
