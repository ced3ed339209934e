#include "platform/web/WebServer.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdarg>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/web/PageFiles.h"

namespace ventoria {

namespace {
constexpr const char* kCookie = "ventoria_sessione";
constexpr size_t kMaxBody = 64 * 1024;
// The memory of one connection, where libmicrohttpd keeps the request line and the headers as
// they arrive and builds the answer's headers: a request whose line and headers do not fit
// in it (about half of it once the answer's room is kept) is refused by the library itself.
constexpr size_t kConnectionMemory = 16 * 1024;
// Request line and headers this server takes: a browser's are 1 to 2 KiB.
constexpr size_t kMaxHead = 8 * 1024;
constexpr unsigned kListenBacklog = 64;
// Once this share of the connection cap is taken, a connection that has not sent a whole
// request keeps it for kCrowdedWait only: a flood of silent connections turns over in about a
// second and a client with something to ask gets in, while connections whose request is in
// (a waiting long poll, a password check) are never cut short.
constexpr unsigned kCrowdedPercent = 75;
constexpr std::chrono::seconds kCrowdedWait{1};
// Lines the library may log in one minute (a flood of bad requests must not flood the log).
constexpr int kLibraryLinesPerMinute = 20;

using Clock = std::chrono::steady_clock;

// On every answer this server builds. (The few answers libmicrohttpd writes on its own, from
// fixed texts, cannot carry them: see docs/web.md.)
const std::pair<const char*, const char*> kSecurityHeaders[] = {
    {"X-Content-Type-Options", "nosniff"},
    {"X-Frame-Options", "DENY"},
    {"Content-Security-Policy",
     "default-src 'self'; img-src 'self'; style-src 'self'; script-src 'self'; frame-ancestors 'none'"},
    {"Referrer-Policy", "no-referrer"},
};

std::string cookieValue(const std::string& all, const std::string& name) {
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

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string formDecode(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && hexDigit(s[i + 1]) >= 0 && hexDigit(s[i + 2]) >= 0) {
            out += char(hexDigit(s[i + 1]) * 16 + hexDigit(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// The fields of an application/x-www-form-urlencoded body (the first of each name).
std::map<std::string, std::string> formFields(const std::string& body) {
    std::map<std::string, std::string> fields;
    size_t pos = 0;
    while (pos <= body.size()) {
        size_t end = body.find('&', pos);
        if (end == std::string::npos) end = body.size();
        const std::string part = body.substr(pos, end - pos);
        if (!part.empty()) {
            const size_t eq = part.find('=');
            fields.emplace(formDecode(part.substr(0, eq)),
                           eq == std::string::npos ? std::string() : formDecode(part.substr(eq + 1)));
        }
        pos = end + 1;
    }
    return fields;
}

std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string addressText(const sockaddr* a) {
    char text[INET6_ADDRSTRLEN] = "";
    if (!a) return "?";
    if (a->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a)->sin_addr, text, sizeof text);
    else if (a->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr, text, sizeof text);
    return text[0] ? text : "?";
}

// The whole file; ok is false when it cannot be read or is empty.
std::string readWhole(const std::string& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    ok = false;
    if (!in) return {};
    std::ostringstream s;
    s << in.rdbuf();
    ok = !s.str().empty();
    return s.str();
}

unsigned descriptorsOpen() {
    std::error_code ec;
    unsigned n = 0;
    for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec))
        ++n;
    // The iterator's own descriptor is among them; a system without /proc: a fair guess.
    return ec || n == 0 ? 32 : n - 1;
}
}  // namespace

unsigned webConnectionLimit(unsigned wanted, unsigned long long softLimit, unsigned openNow) {
    constexpr unsigned kFewest = 4;  // below this the page would not even load
    if (softLimit == RLIM_INFINITY) return wanted;
    const unsigned long long kept = static_cast<unsigned long long>(openNow) + kWebReservedDescriptors;
    if (softLimit <= kept) return 0;
    const unsigned long long room = softLimit - kept;
    const unsigned limit = unsigned(std::min<unsigned long long>(room, wanted));
    return limit < std::min(kFewest, wanted) ? 0 : limit;
}

std::string WebServer::Request::header(const std::string& lowerName) const {
    auto it = headers.find(lowerName);
    return it == headers.end() ? std::string() : it->second;
}

// The connections and their event loop: libmicrohttpd without a thread of its own, run by
// one thread here over its epoll set. Everything the library calls back (requests, their
// end, connections opened and closed) happens on that thread, and so does everything done
// to connections from outside: resuming a long poll when news comes or its time is up or its
// client has gone, resuming a login when its password check is over, closing a connection
// whose request does not arrive in time. Other threads only wake it (an eventfd).
class WebServer::Engine {
public:
    explicit Engine(WebServer& server) : m_server(server) {}
    ~Engine() { stop(); }

    void start(const sockaddr* address, const std::string& certificate, const std::string& key,
               unsigned limit);
    void stop();
    int port() const { return m_port; }
    size_t open() const { return m_open.load(); }
    size_t polls() const { return m_polls.load(); }

private:
    // One TCP (or TLS) connection.
    struct Conn {
        MHD_Connection* connection;
        int fd;
        bool awaitingRequest = true;  // between requests or inside one still arriving
        Clock::time_point since;      // when it began awaiting that request
        Clock::time_point deadline;   // by when the request awaited must have arrived
    };
    struct Pending;
    struct LoginJob {
        std::string address, password;
        bool ok = false;
        std::string error;
        Pending* owner = nullptr;
        bool abandoned = false;  // the server stopped: nobody waits for the answer
    };
    enum class Stage { Reading, Waiting, Resumed, Answered };
    enum class Why { News, TimeUp, ClientGone, CheckDone, Stopping };
    // One request, from its headers to its end.
    struct Pending {
        Request req;
        Reply reply;
        Stage stage = Stage::Reading;
        Why why = Why::News;
        MHD_Connection* connection = nullptr;
        int fd = -1;
        bool watched = false;  // its socket is in this engine's epoll set (client gone?)
        Clock::time_point pollDeadline;
        std::shared_ptr<LoginJob> job;
    };

    static MHD_Result onAccess(void* cls, MHD_Connection* c, const char* url, const char* method,
                               const char* version, const char* data, size_t* size, void** context);
    static void onCompleted(void* cls, MHD_Connection* c, void** context, MHD_RequestTerminationCode toe);
    static void onConnection(void* cls, MHD_Connection* c, void** context,
                             MHD_ConnectionNotificationCode toe);
    static void onLibraryMessage(void* cls, const char* format, va_list ap);

    MHD_Result access(MHD_Connection* c, const char* url, const char* method, const char* data, size_t* size,
                      Pending*& p);
    MHD_Result send(Pending& p);
    void refuseNow(Pending& p, int status, const std::string& why);
    MHD_Result waitFor(Pending& p);
    void resume(Pending& p, Why why);
    void run();
    void wake();
    void worker();
    int nextTimeoutMs(Clock::time_point now);
    bool crowded() const { return m_open * 100 >= size_t(m_limit) * kCrowdedPercent; }
    Clock::time_point deadlineOf(const Conn& conn) const {
        return crowded() ? std::min(conn.deadline, conn.since + kCrowdedWait) : conn.deadline;
    }
    static Conn* connOf(MHD_Connection* c);

    WebServer& m_server;
    MHD_Daemon* m_daemon = nullptr;
    int m_epoll = -1, m_wake = -1, m_port = 0;
    unsigned m_limit = 0;  // the connection cap
    uint64_t m_listener = 0;
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
    std::atomic<size_t> m_open{0}, m_polls{0};
    uint64_t m_closed = 0;  // connections closed so far
    // The polling thread's own.
    std::set<Conn*> m_conns;
    std::set<Pending*> m_waiting;  // long polls and logins, suspended
    std::chrono::seconds m_timeout{10};
    // Starting: the library's complaints, for the error message.
    std::string m_startMessages;
    bool m_starting = false;
    std::mutex m_logMutex;
    Clock::time_point m_logMinute;
    int m_logLines = 0;
    // The password checks: one worker, started only when a password is required.
    std::thread m_worker;
    std::mutex m_jobsMutex;
    std::condition_variable m_jobsChanged;
    std::deque<std::shared_ptr<LoginJob>> m_jobs, m_done;
    bool m_workerStopping = false;
};

// Markers in the engine's epoll set; long polls' sockets carry their Pending.
static char kWakeMarker, kLibraryMarker;

void WebServer::Engine::start(const sockaddr* address, const std::string& certificate, const std::string& key,
                              unsigned limit) {
    m_timeout = std::chrono::seconds(std::max(1, m_server.m_config.timeoutSeconds));
    m_limit = limit;
    m_epoll = epoll_create1(EPOLL_CLOEXEC);
    m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_epoll < 0 || m_wake < 0)
        throw std::runtime_error("la pagina web non può avviarsi: " + std::string(strerror(errno)));
    unsigned flags = MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ERROR_LOG;
    if (address->sa_family == AF_INET6) flags |= MHD_USE_IPv6;
    const bool tls = !certificate.empty();
    if (tls) flags |= MHD_USE_TLS;
    std::vector<MHD_OptionItem> options = {
        {MHD_OPTION_SOCK_ADDR, 0, const_cast<sockaddr*>(address)},
        {MHD_OPTION_LISTEN_BACKLOG_SIZE, kListenBacklog, nullptr},
        {MHD_OPTION_CONNECTION_LIMIT, limit, nullptr},
        {MHD_OPTION_PER_IP_CONNECTION_LIMIT, std::min(limit, m_server.m_config.maxConnectionsPerAddress),
         nullptr},
        {MHD_OPTION_CONNECTION_TIMEOUT, static_cast<intptr_t>(m_timeout.count()), nullptr},
        {MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory, nullptr},
        {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&Engine::onCompleted), this},
        {MHD_OPTION_NOTIFY_CONNECTION, reinterpret_cast<intptr_t>(&Engine::onConnection), this},
        {MHD_OPTION_EXTERNAL_LOGGER, reinterpret_cast<intptr_t>(&Engine::onLibraryMessage), this},
    };
    if (tls) {
        options.push_back({MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char*>(key.c_str())});
        options.push_back({MHD_OPTION_HTTPS_MEM_CERT, 0, const_cast<char*>(certificate.c_str())});
    }
    options.push_back({MHD_OPTION_END, 0, nullptr});
    m_starting = true;
    m_daemon = MHD_start_daemon(flags, 0, nullptr, nullptr, &Engine::onAccess, this, MHD_OPTION_ARRAY,
                                options.data(), MHD_OPTION_END);
    m_starting = false;
    if (!m_daemon) {
        std::string why = m_startMessages.empty() ? std::string() : ": " + m_startMessages;
        while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
        throw std::runtime_error(tls ? "la pagina web non può avviarsi in HTTPS" + why
                                     : "la pagina web non può ascoltare" + why);
    }
    const MHD_DaemonInfo* info = MHD_get_daemon_info(m_daemon, MHD_DAEMON_INFO_BIND_PORT);
    m_port = info ? info->port : 0;
    const MHD_DaemonInfo* epollInfo = MHD_get_daemon_info(m_daemon, MHD_DAEMON_INFO_EPOLL_FD);
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.ptr = &kLibraryMarker;
    if (!epollInfo || epoll_ctl(m_epoll, EPOLL_CTL_ADD, epollInfo->epoll_fd, &e) != 0)
        throw std::runtime_error("la pagina web non può avviarsi: epoll");
    e.data.ptr = &kWakeMarker;
    epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wake, &e);
    m_listener = m_server.m_state.addListener([this] { wake(); });
    if (m_server.m_passwordRequired) m_worker = std::thread([this] { worker(); });
    m_thread = std::thread([this] { run(); });
}

void WebServer::Engine::stop() {
    if (m_thread.joinable()) {
        m_stopping = true;
        wake();
        m_thread.join();
    }
    if (m_listener) {
        m_server.m_state.removeListener(m_listener);
        m_listener = 0;
    }
    if (m_worker.joinable()) {
        {
            std::lock_guard<std::mutex> lock(m_jobsMutex);
            m_workerStopping = true;
        }
        m_jobsChanged.notify_all();
        m_worker.join();
    }
    if (m_daemon) {
        // Every suspended connection was resumed by the polling thread before it ended.
        MHD_stop_daemon(m_daemon);
        m_daemon = nullptr;
    }
    if (m_epoll >= 0) close(m_epoll);
    if (m_wake >= 0) close(m_wake);
    m_epoll = m_wake = -1;
}

void WebServer::Engine::wake() {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(m_wake, &one, sizeof one);
}

WebServer::Engine::Conn* WebServer::Engine::connOf(MHD_Connection* c) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info ? static_cast<Conn*>(info->socket_context) : nullptr;
}

void WebServer::Engine::onConnection(void* cls, MHD_Connection* c, void** context,
                                     MHD_ConnectionNotificationCode toe) {
    auto* self = static_cast<Engine*>(cls);
    if (toe == MHD_CONNECTION_NOTIFY_STARTED) {
        const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
        const auto now = Clock::now();
        auto* conn = new Conn{c, info ? info->connect_fd : -1, true, now, now + self->m_timeout};
        *context = conn;
        self->m_conns.insert(conn);
        ++self->m_open;
    } else if (toe == MHD_CONNECTION_NOTIFY_CLOSED) {
        auto* conn = static_cast<Conn*>(*context);
        if (!conn) return;
        self->m_conns.erase(conn);
        delete conn;
        *context = nullptr;
        --self->m_open;
        ++self->m_closed;
    }
}

void WebServer::Engine::onCompleted(void* cls, MHD_Connection* c, void** context,
                                    MHD_RequestTerminationCode toe) {
    auto* self = static_cast<Engine*>(cls);
    auto* p = static_cast<Pending*>(*context);
    if (p) {
        if (p->watched) epoll_ctl(self->m_epoll, EPOLL_CTL_DEL, p->fd, nullptr);
        if (self->m_waiting.erase(p) && p->reply.wait == Reply::Wait::NewState) --self->m_polls;
        if (p->job) p->job->abandoned = true;
        delete p;
        *context = nullptr;
    }
    // The connection stays for the next request, which must now arrive within the timeout.
    if (toe == MHD_REQUEST_TERMINATED_COMPLETED_OK)
        if (Conn* conn = connOf(c)) {
            conn->awaitingRequest = true;
            conn->since = Clock::now();
            conn->deadline = conn->since + self->m_timeout;
        }
}

void WebServer::Engine::onLibraryMessage(void* cls, const char* format, va_list ap) {
    auto* self = static_cast<Engine*>(cls);
    char text[512];
    vsnprintf(text, sizeof text, format, ap);
    std::string line = text;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    // Its refusals quote the page they send; the status is enough.
    if (size_t page = line.find(" ('<html>"); page != std::string::npos)
        if (size_t end = line.find("')", page); end != std::string::npos) line.erase(page, end + 2 - page);
    if (self->m_starting) {
        if (!self->m_startMessages.empty()) self->m_startMessages += "; ";
        self->m_startMessages += line;
        return;
    }
    std::lock_guard<std::mutex> lock(self->m_logMutex);
    const auto now = Clock::now();
    if (now - self->m_logMinute > std::chrono::minutes(1)) {
        if (self->m_logLines > kLibraryLinesPerMinute)
            self->m_server.log("Ventoria web: altri " +
                               std::to_string(self->m_logLines - kLibraryLinesPerMinute) +
                               " messaggi di libmicrohttpd non scritti");
        self->m_logMinute = now;
        self->m_logLines = 0;
    }
    if (++self->m_logLines <= kLibraryLinesPerMinute)
        self->m_server.log("Ventoria web: libmicrohttpd: " + line);
}

MHD_Result WebServer::Engine::onAccess(void* cls, MHD_Connection* c, const char* url, const char* method,
                                       const char*, const char* data, size_t* size, void** context) {
    auto* self = static_cast<Engine*>(cls);
    Pending* p = static_cast<Pending*>(*context);
    MHD_Result result = self->access(c, url, method, data, size, p);
    *context = p;
    return result;
}

MHD_Result WebServer::Engine::access(MHD_Connection* c, const char* url, const char* method, const char* data,
                                     size_t* size, Pending*& p) {
    if (!p) {
        // The headers are in: the request begins.
        p = new Pending;
        p->connection = c;
        Request& r = p->req;
        r.method = method ? method : "";
        r.path = url ? url : "";
        const MHD_ConnectionInfo* who = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
        r.remote = addressText(who ? who->client_addr : nullptr);
        MHD_get_connection_values(
            c, MHD_HEADER_KIND,
            [](void* cls, MHD_ValueKind, const char* key, const char* value) {
                static_cast<Request*>(cls)->headers.emplace(lower(key ? key : ""), value ? value : "");
                return MHD_YES;
            },
            &r);
        MHD_get_connection_values(
            c, MHD_GET_ARGUMENT_KIND,
            [](void* cls, MHD_ValueKind, const char* key, const char* value) {
                static_cast<Request*>(cls)->query.emplace(key ? key : "", value ? value : "");
                return MHD_YES;
            },
            &r);
        if (const Conn* conn = connOf(c)) p->fd = conn->fd;
        // What needs no body is refused before the body is read.
        if (!m_server.hostAllowed(r)) {
            m_server.handle(r, p->reply);  // the host refusal, logged
            return send(*p);
        }
        // Request line and headers far beyond what a browser sends are refused here, where the
        // answer still fits in the connection's memory and carries the server's headers (past
        // kConnectionMemory the library refuses them itself).
        const MHD_ConnectionInfo* head = MHD_get_connection_info(c, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE);
        if (head && head->header_size > kMaxHead) {
            size_t target = r.path.size();
            for (const auto& [key, value] : r.query) target += key.size() + value.size() + 2;
            refuseNow(
                *p, target > head->header_size / 2 ? 414 : 431,
                "richiesta troppo lunga (" + std::to_string(head->header_size) + " byte di intestazioni)");
            return send(*p);
        }
        // A body must say its length. libmicrohttpd cannot answer while a body is still coming,
        // so a chunked body over the limit could only be refused by reading it to its end, as
        // long as its sender likes; the page never sends one.
        if (!r.header("transfer-encoding").empty()) {
            refuseNow(*p, 411, "richiesta senza Content-Length (Transfer-Encoding non accettato)");
            return send(*p);
        }
        const std::string length = r.header("content-length");
        if (!length.empty() &&
            (length.size() > 18 || length.find_first_not_of("0123456789") != std::string::npos ||
             std::stoull(length) > kMaxBody)) {
            refuseNow(*p, 413, "richiesta troppo grande (Content-Length " + length.substr(0, 20) + ")");
            return send(*p);
        }
        return MHD_YES;
    }
    switch (p->stage) {
        case Stage::Answered:
            // Answered with the headers (a refusal): whatever body follows is not kept.
            *size = 0;
            return MHD_YES;
        case Stage::Waiting:
            return MHD_YES;  // not called while suspended
        case Stage::Resumed:
            switch (p->why) {
                case Why::ClientGone:
                case Why::Stopping:
                    return MHD_NO;  // closes the connection
                case Why::News:
                case Why::TimeUp:
                    p->reply = Reply{};
                    m_server.answerState(p->reply);
                    return send(*p);
                case Why::CheckDone:
                    p->reply = Reply{};
                    if (!p->job->error.empty())
                        m_server.refuse(p->req, p->reply, 500,
                                        "verifica della password non riuscita: " + p->job->error);
                    else
                        m_server.answerLogin(p->req, p->job->ok, p->reply);
                    return send(*p);
            }
            return MHD_NO;
        case Stage::Reading:
            break;
    }
    if (*size != 0) {
        if (p->req.body.size() + *size > kMaxBody) {
            // Not reached: the length was checked with the headers. Should it happen, the
            // connection closes (the library takes no answer while the body still comes).
            m_server.log("Ventoria web: corpo oltre " + std::to_string(kMaxBody / 1024) + " KiB da " +
                         p->req.remote + ": connessione chiusa");
            return MHD_NO;
        }
        p->req.body.append(data, *size);
        *size = 0;
        return MHD_YES;
    }
    // The whole request is in.
    if (Conn* conn = connOf(c)) conn->awaitingRequest = false;
    m_server.handle(p->req, p->reply);
    if (p->reply.wait != Reply::Wait::Nothing) return waitFor(*p);
    return send(*p);
}

void WebServer::Engine::refuseNow(Pending& p, int status, const std::string& why) {
    p.reply = Reply{};
    m_server.refuse(p.req, p.reply, status, why);
}

MHD_Result WebServer::Engine::send(Pending& p) {
    const Reply& reply = p.reply;
    p.stage = Stage::Answered;
    MHD_Response* r =
        reply.staticData
            ? MHD_create_response_from_buffer(reply.staticSize, const_cast<void*>(reply.staticData),
                                              MHD_RESPMEM_PERSISTENT)
            : MHD_create_response_from_buffer(reply.body.size(), const_cast<char*>(reply.body.data()),
                                              MHD_RESPMEM_MUST_COPY);
    if (!r) return MHD_NO;
    for (const auto& [name, value] : kSecurityHeaders) MHD_add_response_header(r, name, value);
    if (!reply.contentType.empty()) MHD_add_response_header(r, "Content-Type", reply.contentType.c_str());
    for (const auto& [name, value] : reply.headers) MHD_add_response_header(r, name.c_str(), value.c_str());
    const MHD_Result queued = MHD_queue_response(p.connection, unsigned(reply.status), r);
    MHD_destroy_response(r);
    return queued;
}

MHD_Result WebServer::Engine::waitFor(Pending& p) {
    p.stage = Stage::Waiting;
    if (p.reply.wait == Reply::Wait::NewState) {
        p.pollDeadline = Clock::now() + std::chrono::seconds(std::max(0, m_server.m_config.longPollSeconds));
        ++m_polls;
        // The library does not watch a suspended connection: this engine does, for its client going.
        epoll_event e{};
        e.events = EPOLLRDHUP;
        e.data.ptr = &p;
        p.watched = p.fd >= 0 && epoll_ctl(m_epoll, EPOLL_CTL_ADD, p.fd, &e) == 0;
    } else {
        p.job = std::make_shared<LoginJob>();
        p.job->address = p.req.remote;
        p.job->password = std::move(p.reply.password);
        p.job->owner = &p;
        {
            std::lock_guard<std::mutex> lock(m_jobsMutex);
            m_jobs.push_back(p.job);
        }
        m_jobsChanged.notify_all();
    }
    m_waiting.insert(&p);
    MHD_suspend_connection(p.connection);
    return MHD_YES;
}

void WebServer::Engine::resume(Pending& p, Why why) {
    if (p.watched) {
        epoll_ctl(m_epoll, EPOLL_CTL_DEL, p.fd, nullptr);
        p.watched = false;
    }
    if (p.reply.wait == Reply::Wait::NewState) --m_polls;
    if (p.job && why == Why::Stopping) p.job->abandoned = true;
    m_waiting.erase(&p);
    p.stage = Stage::Resumed;
    p.why = why;
    MHD_resume_connection(p.connection);
}

int WebServer::Engine::nextTimeoutMs(Clock::time_point now) {
    long long ms = -1;
    MHD_UNSIGNED_LONG_LONG library = 0;
    if (MHD_get_timeout(m_daemon, &library) == MHD_YES)
        ms = static_cast<long long>(std::min<MHD_UNSIGNED_LONG_LONG>(library, INT_MAX));
    auto until = [&](Clock::time_point t) {
        const long long left = std::max<long long>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(t - now).count() + 1);
        if (ms < 0 || left < ms) ms = left;
    };
    for (const Pending* p : m_waiting)
        if (p->reply.wait == Reply::Wait::NewState) until(p->pollDeadline);
    for (const Conn* conn : m_conns)
        if (conn->awaitingRequest) until(deadlineOf(*conn));
    return int(std::min<long long>(ms, INT_MAX));
}

void WebServer::Engine::run() {
    epoll_event events[64];
    int timeout = 0;
    for (;;) {
        const int n = epoll_wait(m_epoll, events, 64, timeout);
        for (int i = 0; i < n; ++i) {
            void* what = events[i].data.ptr;
            if (what == &kWakeMarker) {
                uint64_t count;
                while (::read(m_wake, &count, sizeof count) > 0) {
                }
            } else if (what != &kLibraryMarker) {
                // A long poll's client shut its side: let the request go now, not at its time.
                auto* p = static_cast<Pending*>(what);
                if (m_waiting.count(p)) resume(*p, Why::ClientGone);
            }
        }
        if (m_stopping) {
            for (Pending* p : std::vector<Pending*>(m_waiting.begin(), m_waiting.end()))
                resume(*p, Why::Stopping);
            for (int i = 0; i < 4; ++i) MHD_run(m_daemon);
            return;
        }
        // Password checks over.
        std::deque<std::shared_ptr<LoginJob>> done;
        {
            std::lock_guard<std::mutex> lock(m_jobsMutex);
            done.swap(m_done);
        }
        for (const auto& job : done)
            if (!job->abandoned && m_waiting.count(job->owner)) resume(*job->owner, Why::CheckDone);
        // News for the long polls, and those whose time is up.
        const auto now = Clock::now();
        if (m_polls > 0) {
            const uint64_t version = m_server.m_state.current()->version;
            for (Pending* p : std::vector<Pending*>(m_waiting.begin(), m_waiting.end())) {
                if (p->reply.wait != Reply::Wait::NewState) continue;
                if (version > p->reply.seenVersion)
                    resume(*p, Why::News);
                else if (now >= p->pollDeadline)
                    resume(*p, Why::TimeUp);
            }
        }
        // A request that has not arrived whole in time: its connection goes (the library then
        // sees the socket closed). The library's own timeout only counts silence, which a client
        // sending a byte now and then never keeps. When the cap is nearly taken, the time is short.
        for (Conn* conn : m_conns)
            if (conn->awaitingRequest && now >= deadlineOf(*conn) && conn->fd >= 0) {
                ::shutdown(conn->fd, SHUT_RDWR);
                conn->since = now;
                conn->deadline = now + m_timeout;
            }
        // A connection that closed in a run may have taken the library below its connection cap:
        // it listens again only at the start of its next run, so one follows at once (nothing
        // else would wake this thread for a client that connects meanwhile).
        for (int runs = 0; runs < 8; ++runs) {
            const uint64_t closed = m_closed;
            MHD_run(m_daemon);
            if (m_closed == closed) break;
        }
        timeout = nextTimeoutMs(Clock::now());
    }
}

void WebServer::Engine::worker() {
    for (;;) {
        std::shared_ptr<LoginJob> job;
        {
            std::unique_lock<std::mutex> lock(m_jobsMutex);
            m_jobsChanged.wait(lock, [&] { return m_workerStopping || !m_jobs.empty(); });
            if (m_jobs.empty()) return;
            job = m_jobs.front();
            m_jobs.pop_front();
            if (m_workerStopping) {
                // The server stops: the check is not made, and counts as failed.
                lock.unlock();
                m_server.m_sessions.loginEnded(job->address, false);
                continue;
            }
        }
        try {
            job->ok = verifyWebPassword(m_server.m_config.passwordHash, job->password);
        } catch (const std::exception& e) {
            job->error = e.what();
        } catch (...) {
            job->error = "errore sconosciuto";
        }
        std::fill(job->password.begin(), job->password.end(), '\0');
        m_server.m_sessions.loginEnded(job->address, job->ok && job->error.empty());
        {
            std::lock_guard<std::mutex> lock(m_jobsMutex);
            m_done.push_back(job);
        }
        wake();
    }
}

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

size_t WebServer::openConnections() const {
    return m_engine ? m_engine->open() : 0;
}

size_t WebServer::waitingPolls() const {
    return m_engine ? m_engine->polls() : 0;
}

void WebServer::log(const std::string& line) const {
    if (m_logger)
        m_logger(line);
    else
        std::cerr << line << std::endl;
}

void WebServer::refuse(const Request& req, Reply& res, int status, const std::string& why) const {
    log("Ventoria web: " + std::to_string(status) + " " + req.method + " " + req.path + " da " + req.remote +
        ": " + why);
    res.status = status;
    res.set(why + "\n", "text/plain; charset=utf-8");
}

void WebServer::start() {
    if (m_passwordRequired && m_config.passwordHash.empty())
        throw std::runtime_error(
            "la pagina web su " + m_config.address +
            " richiede una password: impostala con ventoria-headless --imposta-password");
    std::string certificate, key;
    if (https()) {
        bool certOk = false, keyOk = false;
        certificate = readWhole(m_config.certificateFile, certOk);
        key = readWhole(m_config.keyFile, keyOk);
        if (!certOk || !keyOk)
            throw std::runtime_error("certificato o chiave della pagina web non leggibili: " +
                                     m_config.certificateFile + ", " + m_config.keyFile);
    }
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    m_connectionLimit = webConnectionLimit(m_config.maxConnections, files.rlim_cur, descriptorsOpen());
    if (m_connectionLimit == 0)
        throw std::runtime_error(
            "la pagina web non ha descrittori di file per le sue connessioni: il limite è " +
            std::to_string(files.rlim_cur) + " (alzalo, per esempio LimitNOFILE=)");
    if (m_connectionLimit < m_config.maxConnections)
        log("Ventoria web: al massimo " + std::to_string(m_connectionLimit) +
            " connessioni alla pagina (limite di descrittori di file " + std::to_string(files.rlim_cur) +
            ")");

    // The address to listen on: IPv4 first when the name has both.
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string where = m_config.address + ":" + std::to_string(m_config.port);
    if (getaddrinfo(m_config.address.c_str(), std::to_string(m_config.port).c_str(), &hints, &found) != 0 ||
        !found)
        throw std::runtime_error("la pagina web non può ascoltare su " + where + ": indirizzo non valido");
    const addrinfo* chosen = found;
    for (const addrinfo* a = found; a; a = a->ai_next)
        if (a->ai_family == AF_INET) {
            chosen = a;
            break;
        }
    sockaddr_storage address{};
    std::memcpy(&address, chosen->ai_addr, chosen->ai_addrlen);
    freeaddrinfo(found);

    auto engine = std::make_unique<Engine>(*this);
    try {
        engine->start(reinterpret_cast<const sockaddr*>(&address), certificate, key, m_connectionLimit);
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(std::string(e.what()) + " (" + where + ")");
    }
    std::fill(key.begin(), key.end(), '\0');
    m_port = engine->port();
    m_engine = std::move(engine);
}

void WebServer::stop() {
    if (m_engine) m_engine->stop();
}

bool WebServer::hostAllowed(const Request& req) const {
    if (m_passwordRequired) return true;
    std::string host = req.header("host");
    std::string port = ":" + std::to_string(m_port);
    for (const char* name : {"127.0.0.1", "localhost", "[::1]"})
        if (host == name + port || host == name) return true;
    return false;
}

std::string WebServer::cookie(const std::string& id) const {
    return std::string(kCookie) + "=" + id + "; Path=/; HttpOnly; SameSite=Strict" +
           (https() ? "; Secure" : "");
}

std::optional<std::string> WebServer::session(const Request& req, Reply& res, bool page) {
    std::string id = cookieValue(req.header("cookie"), kCookie);
    if (!id.empty())
        if (auto csrf = m_sessions.csrfOf(id)) return csrf;
    if (!m_passwordRequired && page) {
        // On the loopback the page itself opens a session.
        std::string fresh = m_sessions.create();
        res.header("Set-Cookie", cookie(fresh));
        return m_sessions.csrfOf(fresh);
    }
    if (page) {
        res.status = 303;
        res.header("Location", "/accesso");
    } else {
        refuse(req, res, 401, "accesso richiesto");
    }
    return std::nullopt;
}

bool WebServer::csrfOk(const Request& req, Reply& res) {
    std::string id = cookieValue(req.header("cookie"), kCookie);
    auto csrf = id.empty() ? std::nullopt : m_sessions.csrfOf(id);
    if (!csrf) {
        refuse(req, res, 401, "sessione assente o scaduta");
        return false;
    }
    if (!sameToken(*csrf, req.header("x-csrf-token"))) {
        refuse(req, res, 403, "token CSRF mancante o errato");
        return false;
    }
    return true;
}

void WebServer::handle(const Request& req, Reply& res) {
    if (!hostAllowed(req)) {
        // The log has the name; the answer does not repeat what the client sent.
        log("Ventoria web: host non ammesso: " + req.header("host"));
        return refuse(req, res, 421, "host non ammesso");
    }
    const bool get = req.method == "GET" || req.method == "HEAD";
    const bool post = req.method == "POST";
    const std::string& path = req.path;
    if (get && (path == "/" || path == "/storico")) {
        if (!session(req, res, true)) return;
        if (const PageFile* f = findPageFile("index.html")) return res.file(f->data, f->size, f->contentType);
        return refuse(req, res, 404, "non trovato");
    }
    if (get && (path == "/app.js" || path == "/app.css" || path == "/storico.js" || path == "/accesso")) {
        if (const PageFile* f = findPageFile(path == "/accesso" ? "accesso.html" : path.substr(1)))
            return res.file(f->data, f->size, f->contentType);
        return refuse(req, res, 404, "non trovato");
    }
    if (post && path == "/accesso") return login(req, res);
    if (post && path == "/uscita") {
        if (!csrfOk(req, res)) return;
        m_sessions.end(cookieValue(req.header("cookie"), kCookie));
        res.header("Set-Cookie", std::string(kCookie) + "=; Path=/; Max-Age=0; HttpOnly; SameSite=Strict");
        return res.set("{}", "application/json");
    }
    if (get && path == "/api/sessione") {
        auto csrf = session(req, res, false);
        if (!csrf) return;
        return res.set(nlohmann::json{{"csrf", *csrf}, {"password", m_passwordRequired}}.dump(),
                       "application/json");
    }
    if (get && path == "/api/stato") {
        if (!session(req, res, false)) return;
        uint64_t seen = 0;
        if (auto it = req.query.find("dopo"); it != req.query.end()) {
            const std::string& v = it->second;
            if (v.empty() || v.size() > 19 || v.find_first_not_of("0123456789") != std::string::npos)
                return refuse(req, res, 400, "parametro dopo non valido");
            seen = std::stoull(v);
        }
        if (m_state.current()->version > seen || m_config.longPollSeconds <= 0) return answerState(res);
        // The answer waits (without a thread) for a newer version, or the long poll's time.
        res.wait = Reply::Wait::NewState;
        res.seenVersion = seen;
        return;
    }
    if (get && path == "/api/storico") {
        if (!session(req, res, false)) return;
        res.set(m_state.current()->historyJson, "application/json");
        return res.header("Cache-Control", "no-store");
    }
    if (get && path.rfind("/img/", 0) == 0) {
        const std::string id = path.substr(5);
        if (id.empty() || id.size() > 9 || id.find_first_not_of("0123456789") != std::string::npos)
            return refuse(req, res, 404, "non trovato");
        if (!session(req, res, false)) return;
        auto snap = m_state.current();
        auto it = snap->pictures.find(id);
        if (it == snap->pictures.end() || !it->second.bytes)
            return refuse(req, res, 404, "immagine non mostrata");
        res.set(*it->second.bytes, it->second.contentType);
        return res.header("Cache-Control", "private, max-age=3600");
    }
    if (post && path == "/api/evento") return event(req, res);
    if (post && path == "/api/risposta") return answer(req, res);
    refuse(req, res, 404, "non trovato");
}

void WebServer::answerState(Reply& res) const {
    auto snap = m_state.current();
    res.set(snap->stateJson, "application/json");
    res.header("Cache-Control", "no-store");
}

void WebServer::login(const Request& req, Reply& res) {
    if (!m_passwordRequired) {
        res.status = 303;
        return res.header("Location", "/");
    }
    // The login has no session yet, so no CSRF token: a login posted from another site's page
    // (its Origin is not this page) is refused instead.
    const std::string origin = req.header("origin");
    if (!origin.empty() && origin != (https() ? "https://" : "http://") + req.header("host"))
        return refuse(req, res, 403, "accesso da un'altra origine: " + origin);
    auto fields = formFields(req.body);
    auto password = fields.find("password");
    if (password == fields.end()) return refuse(req, res, 400, "password mancante");
    switch (m_sessions.beginLogin(req.remote)) {
        case WebSessions::Login::TooManyFailures:
            return refuse(req, res, 429, "troppi tentativi di accesso falliti: riprova più tardi");
        case WebSessions::Login::Busy:
            res.header("Retry-After", "1");
            return refuse(req, res, 429, "un altro accesso è in verifica: riprova tra un istante");
        case WebSessions::Login::Allowed:
            break;
    }
    // The Argon2id check takes a good part of a second: it runs off the server's thread.
    res.wait = Reply::Wait::PasswordCheck;
    res.password = std::move(password->second);
}

void WebServer::answerLogin(const Request& req, bool ok, Reply& res) {
    if (!ok) return refuse(req, res, 403, "password errata");
    res.header("Set-Cookie", cookie(m_sessions.create()));
    res.status = 303;
    res.header("Location", "/");
    log("Ventoria web: accesso da " + req.remote);
}

void WebServer::event(const Request& req, Reply& res) {
    if (!csrfOk(req, res)) return;
    auto j = nlohmann::json::parse(req.body, nullptr, false);
    if (!j.is_object() || !j.contains("finestra") || !j["finestra"].is_string() || !j.contains("controllo") ||
        !j["controllo"].is_string() || !j.contains("evento") || !j["evento"].is_string())
        return refuse(req, res, 400, "evento non valido");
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
    res.set("{}", "application/json");
}

void WebServer::answer(const Request& req, Reply& res) {
    if (!csrfOk(req, res)) return;
    auto j = nlohmann::json::parse(req.body, nullptr, false);
    if (!j.is_object() || !j.contains("finestra") || !j["finestra"].is_number_integer() ||
        !j.contains("risposta") || !j["risposta"].is_string())
        return refuse(req, res, 400, "risposta non valida");
    auto reply = answerNamed(j["risposta"].get<std::string>());
    if (!reply) return refuse(req, res, 400, "risposta sconosciuta");
    int id = j["finestra"].get<int>();
    if (!m_state.current()->boxes.count(id)) return refuse(req, res, 404, "finestra di messaggio non aperta");
    WebView* view = &m_view;
    m_post([view, id, reply] { view->answer(id, *reply); });
    res.status = 202;
    res.set("{}", "application/json");
}

}  // namespace ventoria
