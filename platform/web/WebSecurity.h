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
// the limit on failed logins: after maxFailures failed attempts from one address within the
// window, or 10 times that many from all addresses, further logins are refused until the
// window has passed. Thread-safe.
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

    // Whether a login from that address may be tried now.
    bool loginAllowed(const std::string& address);
    void loginFailed(const std::string& address);
    void loginSucceeded(const std::string& address);

private:
    struct Failures {
        int count = 0;
        Clock::time_point since;
    };
    void forgetOld(Failures& f, Clock::time_point now) const;
    std::mutex m_mutex;
    std::map<std::string, Session> m_sessions;
    std::map<std::string, Failures> m_failures;
    Failures m_allFailures;
    int m_maxFailures;
    std::chrono::seconds m_window;
};

// A random token: 32 bytes as 64 hexadecimal digits.
std::string randomToken();
// Compares two tokens in constant time.
bool sameToken(const std::string& a, const std::string& b);

}  // namespace ventoria
