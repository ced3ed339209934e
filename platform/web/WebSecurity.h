#pragma once
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace ventoria {

// The page's password, stored as an Argon2id hash (libsodium crypto_pwhash_str).
std::string hashWebPassword(const std::string& password);  // throws std::runtime_error
bool verifyWebPassword(const std::string& hash, const std::string& password);

// Whether an address to listen on reaches only this computer (127.0.0.0/8, ::1, localhost).
bool isLoopbackAddress(const std::string& address);

// Sessions of the page (a random id in an HttpOnly cookie, with its own CSRF token), and
// the limit on logins: an address has maxFailures password checks within the window, the ones
// under way counted with the failed ones, so that parallel attempts cannot get more; and one
// password check at a time in all (each takes the memory of an Argon2id hash). A flood of
// attempts from elsewhere never locks out an address that has not failed. Thread-safe.
class WebSessions {
public:
    using Clock = std::chrono::steady_clock;
    struct Session {
        std::string csrf;
        Clock::time_point lastSeen;
    };
    static constexpr size_t kMaxSessions = 64;
    static constexpr std::chrono::hours kIdleLimit{12};

    explicit WebSessions(int maxFailures = 5, std::chrono::seconds window = std::chrono::minutes(15))
        : m_maxFailures(maxFailures), m_window(window) {}

    // A new session: its id; the oldest session goes when there are too many.
    std::string create();
    // The session's CSRF token when the id is a live session (and marks it used).
    std::optional<std::string> csrfOf(const std::string& id);
    void end(const std::string& id);

    enum class Login { Allowed, TooManyFailures, Busy };
    // Whether a password check from that address may start now; Allowed reserves it, and the
    // check must end with loginEnded().
    Login beginLogin(const std::string& address);
    void loginEnded(const std::string& address, bool succeeded);
    // Addresses with failures kept (for tests of the bound).
    size_t addressesKept();

    static constexpr size_t kMaxAddresses = 4096;

private:
    struct Failures {
        int count = 0;
        int underWay = 0;
        Clock::time_point since;
    };
    void forgetOld(Failures& f, Clock::time_point now) const;
    std::mutex m_mutex;
    std::map<std::string, Session> m_sessions;
    std::map<std::string, Failures> m_failures;
    bool m_checking = false;
    int m_maxFailures;
    std::chrono::seconds m_window;
};

// A random token: 32 bytes as 64 hexadecimal digits.
std::string randomToken();
// Compares two tokens in constant time.
bool sameToken(const std::string& a, const std::string& b);

}  // namespace ventoria
