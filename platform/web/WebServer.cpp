#include "platform/web/WebServer.h"

#include <httplib.h>

#include <iostream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "platform/web/PageFiles.h"

namespace ventoria {

namespace {
constexpr const char* kCookie = "ventoria_sessione";
constexpr size_t kMaxBody = 64 * 1024;

std::string cookieValue(const httplib::Request& req, const std::string& name) {
    std::string all = req.get_header_value("Cookie");
    size_t pos = 0;
    while (pos < all.size()) {
        size_t end = all.find(';', pos);
        if (end == std::string::npos) end = all.size();
        std::string part = all.substr(pos, end - pos);
        size_t b = part.find_first_not_of(' ');
        if (b != std::string::npos) part = part.substr(b);
        if (part.rfind(name + "=", 0) == 0) return part.substr(name.size() + 1);
        pos = end + 1;
    }
    return {};
}

std::optional<MsgAnswer> answerNamed(const std::string& s) {
    if (s == "Ok") return MsgAnswer::Ok;
    if (s == "Yes") return MsgAnswer::Yes;
    if (s == "No") return MsgAnswer::No;
    return std::nullopt;
}

void sendFile(httplib::Response& res, const PageFile& f) {
    res.set_content(reinterpret_cast<const char*>(f.data), f.size, f.contentType);
    res.set_header("Cache-Control", "no-cache");
}
}  // namespace

WebServer::WebServer(WebState& state, WebView& view, Poster post, WebServerConfig config, Logger logger)
    : m_state(state),
      m_view(view),
      m_post(std::move(post)),
      m_config(std::move(config)),
      m_logger(std::move(logger)),
      m_passwordRequired(!isLoopbackAddress(m_config.address)),
      m_sessions(m_config.maxFailedLogins) {}

WebServer::~WebServer() {
    stop();
}

void WebServer::log(const std::string& line) const {
    if (m_logger)
        m_logger(line);
    else
        std::cerr << line << std::endl;
}

void WebServer::refuse(const httplib::Request& req, httplib::Response& res, int status,
                       const std::string& why) const {
    log("Ventoria web: " + std::to_string(status) + " " + req.method + " " + req.path + " da " +
        req.remote_addr + ": " + why);
    res.status = status;
    res.set_content(why + "\n", "text/plain; charset=utf-8");
}

void WebServer::start() {
    if (m_passwordRequired && m_config.passwordHash.empty())
        throw std::runtime_error(
            "la pagina web su " + m_config.address +
            " richiede una password: impostala con ventoria-headless --imposta-password");
    if (https()) {
        auto ssl =
            std::make_unique<httplib::SSLServer>(m_config.certificateFile.c_str(), m_config.keyFile.c_str());
        if (!ssl->is_valid())
            throw std::runtime_error("certificato o chiave della pagina web non leggibili: " +
                                     m_config.certificateFile + ", " + m_config.keyFile);
        m_server = std::move(ssl);
    } else {
        m_server = std::make_unique<httplib::Server>();
    }
    // Long polls hold a thread each: room for a few pages at once, and no more threads than that.
    m_server->new_task_queue = [] { return new httplib::ThreadPool(6); };
    m_server->set_payload_max_length(kMaxBody);
    m_server->set_read_timeout(10, 0);
    m_server->set_write_timeout(10, 0);
    routes();
    if (m_config.port == 0) {
        m_port = m_server->bind_to_any_port(m_config.address);
    } else {
        m_port = m_server->bind_to_port(m_config.address, m_config.port) ? m_config.port : -1;
    }
    if (m_port <= 0)
        throw std::runtime_error("la pagina web non può ascoltare su " + m_config.address + ":" +
                                 std::to_string(m_config.port));
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
}

void WebServer::stop() {
    m_state.shutdown();
    if (m_server) m_server->stop();
    if (m_thread.joinable()) m_thread.join();
}

bool WebServer::hostAllowed(const httplib::Request& req) const {
    if (m_passwordRequired) return true;
    std::string host = req.get_header_value("Host");
    std::string port = ":" + std::to_string(m_port);
    for (const char* name : {"127.0.0.1", "localhost", "[::1]"})
        if (host == name + port || host == name) return true;
    return false;
}

std::string WebServer::cookie(const std::string& id) const {
    return std::string(kCookie) + "=" + id + "; Path=/; HttpOnly; SameSite=Strict" +
           (https() ? "; Secure" : "");
}

std::optional<std::string> WebServer::session(const httplib::Request& req, httplib::Response& res,
                                              bool page) {
    std::string id = cookieValue(req, kCookie);
    if (!id.empty())
        if (auto csrf = m_sessions.csrfOf(id)) return csrf;
    if (!m_passwordRequired && page) {
        // On the loopback the page itself opens a session.
        std::string fresh = m_sessions.create();
        res.set_header("Set-Cookie", cookie(fresh));
        return m_sessions.csrfOf(fresh);
    }
    if (page) {
        res.status = 303;
        res.set_header("Location", "/accesso");
    } else {
        refuse(req, res, 401, "accesso richiesto");
    }
    return std::nullopt;
}

bool WebServer::csrfOk(const httplib::Request& req, httplib::Response& res) {
    std::string id = cookieValue(req, kCookie);
    auto csrf = id.empty() ? std::nullopt : m_sessions.csrfOf(id);
    if (!csrf) {
        refuse(req, res, 401, "sessione assente o scaduta");
        return false;
    }
    if (!sameToken(*csrf, req.get_header_value("X-CSRF-Token"))) {
        refuse(req, res, 403, "token CSRF mancante o errato");
        return false;
    }
    return true;
}

void WebServer::routes() {
    httplib::Server& s = *m_server;
    // On every answer, the refusals and the library's own 400 and 414 among them.
    s.set_default_headers({{"X-Content-Type-Options", "nosniff"},
                           {"X-Frame-Options", "DENY"},
                           {"Content-Security-Policy",
                            "default-src 'self'; img-src 'self'; style-src 'self'; script-src 'self'; "
                            "frame-ancestors 'none'"},
                           {"Referrer-Policy", "no-referrer"}});
    s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (!hostAllowed(req)) {
            // The log has the name; the answer does not repeat what the client sent.
            log("Ventoria web: host non ammesso: " + req.get_header_value("Host"));
            refuse(req, res, 421, "host non ammesso");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    s.set_exception_handler(
        [this](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
            std::string what = "richiesta non valida";
            try {
                if (ep) std::rethrow_exception(ep);
            } catch (const std::exception& e) {
                what += std::string(": ") + e.what();
            } catch (...) {
            }
            refuse(req, res, 400, what);
        });
    s.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
        // Refusals log their own reason; this catches what the library itself refuses.
        if (res.status >= 400 && !res.has_header("X-Ventoria-Logged") && res.body.empty())
            log("Ventoria web: " + std::to_string(res.status) + " " + req.method + " " + req.path + " da " +
                req.remote_addr);
    });
    s.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty()) res.set_content(std::to_string(res.status) + "\n", "text/plain; charset=utf-8");
    });

    auto page = [this](const std::string& name) {
        return [this, name](const httplib::Request& req, httplib::Response& res) {
            if (!session(req, res, true)) return;
            if (const PageFile* f = findPageFile(name)) sendFile(res, *f);
        };
    };
    s.Get("/", page("index.html"));
    s.Get("/storico", page("index.html"));
    for (const char* name : {"app.js", "app.css", "storico.js"}) {
        std::string file = name;
        s.Get("/" + file, [this, file](const httplib::Request& req, httplib::Response& res) {
            if (const PageFile* f = findPageFile(file))
                sendFile(res, *f);
            else
                refuse(req, res, 404, "non trovato");
        });
    }

    s.Get("/accesso", [](const httplib::Request&, httplib::Response& res) {
        if (const PageFile* f = findPageFile("accesso.html")) sendFile(res, *f);
    });
    s.Post("/accesso", [this](const httplib::Request& req, httplib::Response& res) {
        if (!m_passwordRequired) {
            res.status = 303;
            res.set_header("Location", "/");
            return;
        }
        // The login has no session yet, so no CSRF token: a login posted from another site's page
        // (its Origin is not this page) is refused instead.
        std::string origin = req.get_header_value("Origin");
        if (!origin.empty() && origin != (https() ? "https://" : "http://") + req.get_header_value("Host")) {
            refuse(req, res, 403, "accesso da un'altra origine: " + origin);
            return;
        }
        if (!req.has_param("password")) {
            refuse(req, res, 400, "password mancante");
            return;
        }
        switch (m_sessions.beginLogin(req.remote_addr)) {
            case WebSessions::Login::TooManyFailures:
                refuse(req, res, 429, "troppi tentativi di accesso falliti: riprova più tardi");
                return;
            case WebSessions::Login::Busy:
                res.set_header("Retry-After", "1");
                refuse(req, res, 429, "un altro accesso è in verifica: riprova tra un istante");
                return;
            case WebSessions::Login::Allowed:
                break;
        }
        bool ok = false;
        try {
            ok = verifyWebPassword(m_config.passwordHash, req.get_param_value("password"));
        } catch (...) {
            m_sessions.loginEnded(req.remote_addr, false);
            throw;
        }
        m_sessions.loginEnded(req.remote_addr, ok);
        if (!ok) {
            refuse(req, res, 403, "password errata");
            return;
        }
        res.set_header("Set-Cookie", cookie(m_sessions.create()));
        res.status = 303;
        res.set_header("Location", "/");
        log("Ventoria web: accesso da " + req.remote_addr);
    });
    s.Post("/uscita", [this](const httplib::Request& req, httplib::Response& res) {
        if (!csrfOk(req, res)) return;
        m_sessions.end(cookieValue(req, kCookie));
        res.set_header("Set-Cookie",
                       std::string(kCookie) + "=; Path=/; Max-Age=0; HttpOnly; SameSite=Strict");
        res.set_content("{}", "application/json");
    });

    s.Get("/api/sessione", [this](const httplib::Request& req, httplib::Response& res) {
        auto csrf = session(req, res, false);
        if (!csrf) return;
        res.set_content(nlohmann::json{{"csrf", *csrf}, {"password", m_passwordRequired}}.dump(),
                        "application/json");
    });
    s.Get("/api/stato", [this](const httplib::Request& req, httplib::Response& res) {
        if (!session(req, res, false)) return;
        uint64_t seen = 0;
        if (req.has_param("dopo")) {
            const std::string v = req.get_param_value("dopo");
            if (v.empty() || v.size() > 19 || v.find_first_not_of("0123456789") != std::string::npos) {
                refuse(req, res, 400, "parametro dopo non valido");
                return;
            }
            seen = std::stoull(v);
        }
        auto snap = m_state.waitNewer(seen, std::chrono::seconds(m_config.longPollSeconds));
        std::string body = "{\"versione\":" + std::to_string(snap->version) + "," +
                           (snap->windowsJson.empty() ? std::string("\"windows\":[],\"boxes\":[]}")
                                                      : snap->windowsJson.substr(1));
        res.set_content(body, "application/json");
        res.set_header("Cache-Control", "no-store");
    });
    s.Get("/api/storico", [this](const httplib::Request& req, httplib::Response& res) {
        if (!session(req, res, false)) return;
        res.set_content(m_state.current()->historyJson, "application/json");
        res.set_header("Cache-Control", "no-store");
    });
    s.Get(R"(/img/([0-9]{1,9}))", [this](const httplib::Request& req, httplib::Response& res) {
        if (!session(req, res, false)) return;
        auto snap = m_state.current();
        auto it = snap->pictures.find(req.matches[1].str());
        if (it == snap->pictures.end() || !it->second.bytes) {
            refuse(req, res, 404, "immagine non mostrata");
            return;
        }
        res.set_content(*it->second.bytes, it->second.contentType);
        res.set_header("Cache-Control", "private, max-age=3600");
    });

    s.Post("/api/evento", [this](const httplib::Request& req, httplib::Response& res) {
        if (!csrfOk(req, res)) return;
        auto j = nlohmann::json::parse(req.body, nullptr, false);
        if (!j.is_object() || !j.contains("finestra") || !j["finestra"].is_string() ||
            !j.contains("controllo") || !j["controllo"].is_string() || !j.contains("evento") ||
            !j["evento"].is_string()) {
            refuse(req, res, 400, "evento non valido");
            return;
        }
        WebAction a;
        a.form = j["finestra"];
        a.control = j["controllo"];
        a.event = j["evento"];
        if (j.contains("indice")) {
            if (!j["indice"].is_number_integer()) return refuse(req, res, 400, "indice non valido");
            a.index = j["indice"].get<int>();
        }
        if (j.contains("testo")) {
            if (!j["testo"].is_string()) return refuse(req, res, 400, "testo non valido");
            a.text = j["testo"];
        }
        if (j.contains("valore")) {
            if (!j["valore"].is_number_integer()) return refuse(req, res, 400, "valore non valido");
            a.value = j["valore"].get<int>();
        }
        if (a.event != "click" && a.event != "dblclick" && a.event != "change" && a.event != "mousemove")
            return refuse(req, res, 400, "evento sconosciuto: " + a.event);
        auto snap = m_state.current();
        if (!snap->controls.count(a.form + "/" + a.control + "/" + std::to_string(a.index)))
            return refuse(req, res, 404, "controllo sconosciuto: " + a.form + "." + a.control);
        WebView* view = &m_view;
        m_post([view, a] { view->act(a); });
        res.status = 202;
        res.set_content("{}", "application/json");
    });
    s.Post("/api/risposta", [this](const httplib::Request& req, httplib::Response& res) {
        if (!csrfOk(req, res)) return;
        auto j = nlohmann::json::parse(req.body, nullptr, false);
        if (!j.is_object() || !j.contains("finestra") || !j["finestra"].is_number_integer() ||
            !j.contains("risposta") || !j["risposta"].is_string())
            return refuse(req, res, 400, "risposta non valida");
        auto answer = answerNamed(j["risposta"].get<std::string>());
        if (!answer) return refuse(req, res, 400, "risposta sconosciuta");
        int id = j["finestra"].get<int>();
        if (!m_state.current()->boxes.count(id))
            return refuse(req, res, 404, "finestra di messaggio non aperta");
        WebView* view = &m_view;
        m_post([view, id, answer] { view->answer(id, *answer); });
        res.status = 202;
        res.set_content("{}", "application/json");
    });
}

}  // namespace ventoria
