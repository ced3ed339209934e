/*
 * Password hashing, random tokens and the web login sessions, built on libsodium. Passwords are
 * kept as Argon2id strings. A session is a random id mapped to its own CSRF token and a last-seen
 * time, and is dropped after kIdleLimit of idleness. Each beginLogin() that returns Allowed must
 * be followed by loginEnded(), which frees the single check slot and records success or failure
 * for the address.
 */
#include "platform/web/WebSecurity.h"

#include <sodium.h>

#include <algorithm>
#include <stdexcept>

namespace ventoria {

namespace {
void sodiumReady() {
    // sodium_init returns 1 when already started, which is not below 0, so each entry point may
    // call this.
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
}
}  // namespace

std::string hashWebPassword(const std::string& password) {
    sodiumReady();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::runtime_error("not enough memory to hash the password");
    return out;
}

bool verifyWebPassword(const std::string& hash, const std::string& password) {
    sodiumReady();
    // An empty hash is refused, as is one of crypto_pwhash_STRBYTES characters or more, which is
    // longer than what crypto_pwhash_str produces.
    if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES) return false;
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

bool isLoopbackAddress(const std::string& address) {
    return address == "localhost" || address == "::1" || address.rfind("127.", 0) == 0;
}

std::string randomToken() {
    sodiumReady();
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    char hex[sizeof bytes * 2 + 1];
    // The 32 random bytes become 64 hex characters; hex has one more byte for the terminator.
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    return hex;
}

bool sameToken(const std::string& a, const std::string& b) {
    // The comparison runs in constant time over equal lengths, and an empty token never matches,
    // not even another empty one.
    return a.size() == b.size() && !a.empty() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string WebSessions::create() {
    std::string id = randomToken();
    std::lock_guard<std::mutex> lock(m_mutex);
    auto now = Clock::now();
    // Idle sessions are pruned on each create, before the count is checked against kMaxSessions.
    for (auto it = m_sessions.begin(); it != m_sessions.end();)
        it = now - it->second.lastSeen > kIdleLimit ? m_sessions.erase(it) : std::next(it);
    // At the limit, the least recently seen session is dropped to make room.
    if (m_sessions.size() >= kMaxSessions) {
        auto oldest = std::min_element(
            m_sessions.begin(), m_sessions.end(),
            [](const auto& a, const auto& b) { return a.second.lastSeen < b.second.lastSeen; });
        m_sessions.erase(oldest);
    }
    m_sessions[id] = {randomToken(), now};
    return id;
}

std::optional<std::string> WebSessions::csrfOf(const std::string& id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_sessions.find(id);
    if (it == m_sessions.end()) return std::nullopt;
    auto now = Clock::now();
    // Lookup removes a session idle beyond kIdleLimit; a session it finds has its idle time reset.
    if (now - it->second.lastSeen > kIdleLimit) {
        m_sessions.erase(it);
        return std::nullopt;
    }
    it->second.lastSeen = now;
    return it->second.csrf;
}

void WebSessions::end(const std::string& id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sessions.erase(id);
}

void WebSessions::forgetOld(Failures& f, Clock::time_point now) const {
    // A record with failures is reset whole once its window passes, and that also sets underWay
    // back to 0.
    if (f.count > 0 && now - f.since > m_window) f = {};
}

WebSessions::Login WebSessions::beginLogin(const std::string& address) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto now = Clock::now();
    auto it = m_failures.find(address);
    if (it != m_failures.end()) {
        forgetOld(it->second, now);
        // Checks under way count as failures in advance; for example, with m_maxFailures 5, 4
        // failures plus 1 check under way refuse a new attempt.
        if (it->second.count + it->second.underWay >= m_maxFailures) return Login::TooManyFailures;
    }
    // One password check runs at a time across all addresses; m_checking stays set until
    // loginEnded().
    if (m_checking) return Login::Busy;
    if (it == m_failures.end()) {
        if (m_failures.size() >= kMaxAddresses) {
            // Addresses whose window has passed go first; if all are recent, the new one waits.
            for (auto i = m_failures.begin(); i != m_failures.end();) {
                forgetOld(i->second, now);
                i = i->second.count == 0 && i->second.underWay == 0 ? m_failures.erase(i) : std::next(i);
            }
            if (m_failures.size() >= kMaxAddresses) return Login::Busy;
        }
        // A new address gets an empty record, so that underWay can count this check.
        it = m_failures.emplace(address, Failures{}).first;
    }
    ++it->second.underWay;
    m_checking = true;
    return Login::Allowed;
}

void WebSessions::loginEnded(const std::string& address, bool succeeded) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_checking = false;
    auto it = m_failures.find(address);
    if (it == m_failures.end()) return;
    Failures& f = it->second;
    if (f.underWay > 0) --f.underWay;
    if (succeeded) {
        // A success removes the record only when no other check for that address is under way.
        if (f.underWay == 0) m_failures.erase(it);
        return;
    }
    // since is set only at the first failure, so the window runs from that failure and later
    // failures do not extend it.
    if (f.count++ == 0) f.since = Clock::now();
}

size_t WebSessions::addressesKept() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_failures.size();
}

}  // namespace ventoria
