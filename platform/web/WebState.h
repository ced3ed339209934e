#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

namespace ventoria {

// What the web page shows, as the event loop last published it; read by the server's thread.
struct WebSnapshot {
    struct Picture {
        std::string contentType;  // "image/png" or "image/gif"
        std::shared_ptr<const std::string> bytes;
    };
    uint64_t version = 0;
    // The windows and the open message boxes: {"windows": [...], "boxes": [...]}, kept to make
    // the next state answer when only the history changes.
    nlohmann::json windows = nlohmann::json{{"windows", nlohmann::json::array()}, {"boxes", nlohmann::json::array()}};
    // What /api/stato answers: the same with the version, {"versione": N, "windows": [...],
    // "boxes": [...]}, made whole as JSON (whatever bytes the texts hold, it parses).
    std::string stateJson = R"({"versione":0,"windows":[],"boxes":[]})";
    std::string historyJson = "{}";           // the bulletin and weather history
    std::map<std::string, Picture> pictures;  // by the id the windows give each picture
    std::set<std::string> controls;           // "Form/Name/index" of every control shown
    std::set<int> boxes;                      // ids of the open message boxes
};

// The hand-over between the loop (publish) and the server's thread (read, hear of news).
class WebState {
public:
    using Listener = std::function<void()>;

    // Takes everything but the version, which becomes the next number, and the windows'
    // texts, which come from `windows` ({"windows": [...], "boxes": [...]}).
    void publish(WebSnapshot snapshot, const nlohmann::json& windows);
    // Replaces only the history (a new version).
    void publishHistory(std::string historyJson);
    std::shared_ptr<const WebSnapshot> current() const;

    // `changed` is called on the publishing thread after every new version, until the id is
    // removed; it must be quick (the server only wakes its own thread with it). Once
    // removeListener returns, the listener is not running and is not called again.
    uint64_t addListener(Listener changed);
    void removeListener(uint64_t id);

private:
    void notify();
    mutable std::mutex m_mutex;
    std::shared_ptr<const WebSnapshot> m_current = std::make_shared<WebSnapshot>();
    std::mutex m_listenersMutex;
    std::map<uint64_t, Listener> m_listeners;
    uint64_t m_nextListener = 1;
};

}  // namespace ventoria
