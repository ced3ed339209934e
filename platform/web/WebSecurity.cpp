#include "platform/web/WebSecurity.h"

#include <sodium.h>

#include <algorithm>
#include <stdexcept>

namespace ventoria {

namespace {
void sodiumReady() {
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
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    return hex;
}

bool sameToken(const std::string& a, const std::string& b) {
    return a.size() == b.size() && !a.empty() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string WebSessions::create() {
    std::string id = randomToken();
    std::lock_guard<std::mutex> lock(m_mutex);
    auto now = Clock::now();
    for (auto it = m_sessions.begin(); it != m_sessions.end();)
        it = now - it->second.lastSeen > kIdleLimit ? m_sessions.erase(it) : std::next(it);
    if (m_sessions.size() >= kMaxSessions) {
        auto oldest = std::min_element(m_sessions.begin(), m_sessions.end(), [](const auto& a, const auto& b) {
            return a.second.lastSeen < b.second.lastSeen;
        });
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
    if (f.count > 0 && now - f.since > m_window) f = {};
}

bool WebSessions::loginAllowed(const std::string& address) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto now = Clock::now();
    forgetOld(m_allFailures, now);
    Failures& mine = m_failures[address];
    forgetOld(mine, now);
    return mine.count < m_maxFailures && m_allFailures.count < 10 * m_maxFailures;
}

void WebSessions::loginFailed(const std::string& address) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto now = Clock::now();
    for (Failures* f : {&m_failures[address], &m_allFailures}) {
        forgetOld(*f, now);
        if (f->count++ == 0) f->since = now;
    }
    if (m_failures.size() > 4096) m_failures.clear();  // an address flood forgets, the total still counts
}

void WebSessions::loginSucceeded(const std::string& address) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_failures.erase(address);
}

}  // namespace ventoria
