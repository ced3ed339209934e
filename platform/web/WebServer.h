#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/web/WebSecurity.h"
#include "platform/web/WebState.h"
#include "platform/web/WebView.h"

namespace ventoria {

struct WebServerConfig {
    std::string address = "127.0.0.1";
    int port = 8080;                       // 0: any free port (see WebServer::port)
    std::string certificateFile, keyFile;  // both set: HTTPS
    std::string passwordHash;              // Argon2id hash; required off loopback
    int maxFailedLogins = 5;
    int longPollSeconds = 25;
    // A connection that sends nothing for this long is closed, and so is one whose request has
    // not arrived whole this long after the connection began waiting for it (a client that
    // trickles its request a byte at a time). Long polls waiting for news are not counted.
    int timeoutSeconds = 10;
    // Connections open at once: in all (lowered to fit the descriptors the process may open,
    // see webConnectionLimit) and from one address.
    unsigned maxConnections = 1024;
    unsigned maxConnectionsPerAddress = 16;
};

// Descriptors the program keeps for itself beyond those of the page's connections: its log,
// settings and history files, downloads and the pipes of its child processes.
constexpr unsigned kWebReservedDescriptors = 64;
// The connections the page may hold at once: `wanted`, or fewer when the process may open
// only `softLimit` descriptors (RLIMIT_NOFILE) and has `openNow` open, keeping
// kWebReservedDescriptors aside. 0 when not even a few connections fit.
unsigned webConnectionLimit(unsigned wanted, unsigned long long softLimit, unsigned openNow);

// The page's HTTP(S) server, on one thread of its own (libmicrohttpd driven over epoll; the
// password checks run on a second thread, started only when a password is required). It
// reads what the loop publishes in WebState and hands the page's actions and answers to the
// loop through `post` (the event loop's thread-safe post), where the WebView applies them.
//
// Rules: on a loopback address no password, but the Host header must name the loopback
// (no other site reaches the page by a DNS trick); on any other address a password hash
// must be set (start() refuses otherwise), every page and API call but the login needs a
// session from the login. The session cookie is HttpOnly and SameSite=Strict (Secure over
// HTTPS); every POST carries the session's CSRF token in X-CSRF-Token. Pictures are
// served only by the ids the published windows give them; the page's own files come from
// the program. Malformed requests get a 4xx answer and a log line.
//
// Bounds: request line and headers within the connection's memory, bodies within 64 KiB
// (413 otherwise, whatever the transfer form), connections capped in all and per address,
// silent or trickling connections closed after timeoutSeconds; a long poll holds no thread
// while it waits and is let go as soon as its client goes.
class WebServer {
public:
    using Poster = std::function<void(std::function<void()>)>;
    using Logger = std::function<void(const std::string& line)>;

    WebServer(WebState& state, WebView& view, Poster post, WebServerConfig config, Logger logger = {});
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // Binds and starts serving. Throws std::runtime_error (Italian message) when it cannot.
    void start();
    void stop();
    int port() const { return m_port; }
    bool https() const { return !m_config.certificateFile.empty() && !m_config.keyFile.empty(); }

    // Connections open now, and long polls waiting for news among them.
    size_t openConnections() const;
    size_t waitingPolls() const;
    // The cap on connections in all, once started (maxConnections, or fewer to fit the descriptors).
    unsigned connectionLimit() const { return m_connectionLimit; }

private:
    // The connections and their thread (libmicrohttpd), in WebServer.cpp.
    class Engine;
    // What a request brings, as the routes read it.
    struct Request {
        std::string method, path, remote;
        std::map<std::string, std::string> query;    // decoded arguments
        std::map<std::string, std::string> headers;  // names in lower case
        std::string body;
        std::string header(const std::string& lowerName) const;
    };
    // The answer a route builds; or what it waits for before it can answer.
    struct Reply {
        int status = 200;
        std::string body, contentType;
        const void* staticData = nullptr;  // the page's own files: sent without a copy
        size_t staticSize = 0;
        std::vector<std::pair<std::string, std::string>> headers;
        enum class Wait { Nothing, NewState, PasswordCheck } wait = Wait::Nothing;
        uint64_t seenVersion = 0;  // NewState: the version the page has
        std::string password;      // PasswordCheck: the password to check
        void set(std::string content, std::string type) {
            body = std::move(content);
            contentType = std::move(type);
        }
        void header(std::string name, std::string value) {
            headers.emplace_back(std::move(name), std::move(value));
        }
        // One of the page's own files (built into the program).
        void file(const void* data, size_t size, std::string type) {
            staticData = data;
            staticSize = size;
            contentType = std::move(type);
            header("Cache-Control", "no-cache");
        }
    };
    // Answers the request at once, or says in reply.wait what it waits for.
    void handle(const Request& req, Reply& res);
    // The long poll's answer once news came (or its time ran out).
    void answerState(Reply& res) const;
    // The login's answer once the password check (run off the server's thread) is over.
    void answerLogin(const Request& req, bool ok, Reply& res);
    void log(const std::string& line) const;
    void refuse(const Request& req, Reply& res, int status, const std::string& why) const;
    bool hostAllowed(const Request& req) const;
    // The session's CSRF token, or nothing (the answer is then set).
    std::optional<std::string> session(const Request& req, Reply& res, bool page);
    bool csrfOk(const Request& req, Reply& res);
    std::string cookie(const std::string& id) const;
    void event(const Request& req, Reply& res);
    void answer(const Request& req, Reply& res);
    void login(const Request& req, Reply& res);

    WebState& m_state;
    WebView& m_view;
    Poster m_post;
    WebServerConfig m_config;
    Logger m_logger;
    bool m_passwordRequired;
    WebSessions m_sessions;
    std::unique_ptr<Engine> m_engine;
    int m_port = 0;
    unsigned m_connectionLimit = 0;
};

}  // namespace ventoria
