#pragma once
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/web/WebSecurity.h"
#include "platform/web/WebState.h"
#include "platform/web/WebView.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace ventoria {

struct WebServerConfig {
    std::string address = "127.0.0.1";
    int port = 8080;  // 0: any free port (see WebServer::port)
    std::string certificateFile, keyFile;  // both set: HTTPS
    std::string passwordHash;              // Argon2id hash; required off loopback
    int maxFailedLogins = 5;
    int longPollSeconds = 25;
};

// The page's HTTP(S) server, on threads of its own. It reads what the loop publishes in
// WebState and hands the page's actions and answers to the loop through `post` (the event
// loop's thread-safe post), where the WebView applies them.
//
// Rules: on a loopback address no password, but the Host header must name the loopback
// (no other site reaches the page by a DNS trick); on any other address a password hash
// must be set (start() refuses otherwise), every page and API call but the login needs a
// session from the login. The session cookie is HttpOnly and SameSite=Strict (Secure over
// HTTPS); every POST carries the session's CSRF token in X-CSRF-Token. Pictures are
// served only by the ids the published windows give them; the page's own files come from
// the program. Malformed requests get a 4xx answer and a log line.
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

private:
    void routes();
    void log(const std::string& line) const;
    void refuse(const httplib::Request& req, httplib::Response& res, int status, const std::string& why) const;
    bool hostAllowed(const httplib::Request& req) const;
    // The session's CSRF token, or nothing (the answer is then set).
    std::optional<std::string> session(const httplib::Request& req, httplib::Response& res, bool page);
    bool csrfOk(const httplib::Request& req, httplib::Response& res);
    std::string cookie(const std::string& id) const;

    WebState& m_state;
    WebView& m_view;
    Poster m_post;
    WebServerConfig m_config;
    Logger m_logger;
    bool m_passwordRequired;
    WebSessions m_sessions;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
};

}  // namespace ventoria
