#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

namespace ventoria {

// What the web page shows, as the event loop last published it; read by the server's threads.
struct WebSnapshot {
    struct Picture {
        std::string contentType;  // "image/png" or "image/gif"
        std::shared_ptr<const std::string> bytes;
    };
    uint64_t version = 0;
    // The windows and the open message boxes: {"windows": [...], "boxes": [...]}.
    std::string windowsJson = R"({"windows":[],"boxes":[]})";
    // What /api/stato answers: the same with the version, {"versione": N, "windows": [...],
    // "boxes": [...]}, made whole as JSON (whatever bytes the texts hold, it parses).
    std::string stateJson = R"({"versione":0,"windows":[],"boxes":[]})";
    std::string historyJson = "{}";           // the bulletin and weather history
    std::map<std::string, Picture> pictures;  // by the id the windows give each picture
    std::set<std::string> controls;           // "Form/Name/index" of every control shown
    std::set<int> boxes;                      // ids of the open message boxes
};

// The hand-over between the loop (publish) and the server's threads (read, wait for news).
class WebState {
public:
    // Takes everything but the version, which becomes the next number, and the windows'
    // texts, which come from `windows` ({"windows": [...], "boxes": [...]}).
    void publish(WebSnapshot snapshot, const nlohmann::json& windows);
    // Replaces only the history (a new version).
    void publishHistory(std::string historyJson);
    std::shared_ptr<const WebSnapshot> current() const;
    // Returns as soon as a version above `seen` is published, or after timeout, or at shutdown.
    std::shared_ptr<const WebSnapshot> waitNewer(uint64_t seen, std::chrono::milliseconds timeout) const;
    // Wakes every waiter for good.
    void shutdown();

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::shared_ptr<const WebSnapshot> m_current = std::make_shared<WebSnapshot>();
    bool m_shutdown = false;
};

}  // namespace ventoria
