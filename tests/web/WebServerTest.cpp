// The page's server at the HTTP level: sessions, CSRF, the host check, pictures, malformed
// requests, actions and answers reaching the program, and a password off the loopback.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <thread>

#include "WebTestSupport.h"
#include "platform/sim/VirtualEventLoop.h"
#include "platform/web/WebSecurity.h"

namespace ventoria::test {
namespace {

using nlohmann::json;

struct Session {
    std::string cookie, csrf;
};

Session openSession(WebBench& b) {
    return b.during([&] {
        auto c = b.client();
        auto page = c.Get("/");
        Session s{sessionCookie(page), ""};
        auto info = c.Get("/api/sessione", {{"Cookie", s.cookie}});
        if (info && info->status == 200) s.csrf = json::parse(info->body)["csrf"];
        return s;
    });
}

httplib::Result post(WebBench& b, const std::string& path, const std::string& body,
                     httplib::Headers headers) {
    return b.during([&] { return b.client().Post(path.c_str(), headers, body, "application/json"); });
}

TEST(WebServer, LoopbackPageOpensAnHttpOnlyStrictSessionWithItsCsrfToken) {
    WebBench b;
    b.start();
    auto page = b.during([&] { return b.client().Get("/"); });
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("<title>Ventoria</title>"), std::string::npos);
    std::string cookie = setCookie(page);
    EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
    EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos);
    EXPECT_EQ(cookie.find("Secure"), std::string::npos);  // plain HTTP
    Session s = openSession(b);
    EXPECT_EQ(s.csrf.size(), 64u);
}

TEST(WebServer, ChangingRequestsNeedTheSessionsCsrfToken) {
    WebBench b;
    b.start();
    Session s = openSession(b);
    Session other = openSession(b);
    std::string click = R"({"finestra":"Prova","controllo":"Etichetta","evento":"click"})";
    struct Case {
        const char* what;
        httplib::Headers headers;
        int status;
    } cases[] = {
        {"no session", {{"X-CSRF-Token", s.csrf}}, 401},
        {"no token", {{"Cookie", s.cookie}}, 403},
        {"another session's token", {{"Cookie", s.cookie}, {"X-CSRF-Token", other.csrf}}, 403},
        {"a made-up session", {{"Cookie", "ventoria_sessione=abc"}, {"X-CSRF-Token", s.csrf}}, 401},
    };
    for (const Case& c : cases) {
        auto r = post(b, "/api/evento", click, c.headers);
        ASSERT_TRUE(r) << c.what;
        EXPECT_EQ(r->status, c.status) << c.what;
    }
    EXPECT_EQ(b.clicks, 0);
    auto ok = post(b, "/api/evento", click, {{"Cookie", s.cookie}, {"X-CSRF-Token", s.csrf}});
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 202);
    EXPECT_TRUE(b.runUntil([&] { return b.clicks == 1; }));
}

TEST(WebServer, OnTheLoopbackOnlyLoopbackHostNamesAreServed) {
    WebBench b;
    b.start();
    std::string port = std::to_string(b.server->port());
    for (const std::string& host : {"127.0.0.1:" + port, "localhost:" + port}) {
        auto r = b.during([&] { return b.client().Get("/", {{"Host", host}}); });
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200) << host;
    }
    for (const std::string& host : {"evil.example:" + port, "127.0.0.1.evil.example:" + port}) {
        auto r = b.during([&] { return b.client().Get("/", {{"Host", host}}); });
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 421) << host;
    }
}

TEST(WebServer, ActionsReachTheFormAsTheQtViewSendsThem) {
    WebBench b;
    b.start();
    Session s = openSession(b);
    httplib::Headers h{{"Cookie", s.cookie}, {"X-CSRF-Token", s.csrf}};
    post(b, "/api/evento", R"({"finestra":"Prova","controllo":"Casella","indice":0,"evento":"click"})", h);
    post(b, "/api/evento", R"({"finestra":"Prova","controllo":"Testo","evento":"change","testo":"20"})", h);
    ASSERT_TRUE(b.runUntil([&] { return b.checks == 1 && b.changes == 1; }));
    EXPECT_EQ(b.form("Casella", 0).value(), 1);  // stored first, then Click
    EXPECT_EQ(b.form("Testo").text(), "20");

    // A disabled control takes nothing, as on screen.
    b.form("Etichetta").setEnabled(false);
    b.view.publish();
    post(b, "/api/evento", R"({"finestra":"Prova","controllo":"Etichetta","evento":"click"})", h);
    b.loop.wait(100, true);
    EXPECT_EQ(b.clicks, 0);
}

TEST(WebServer, AMessageBoxWaitsForTheAnswerFromThePageAndLogsItsText) {
    WebBench b;
    b.start();
    Session s = openSession(b);
    std::vector<std::string> lines;
    WebMessageBoxes boxes(b.loop, b.view, [&](const std::string& l) { lines.push_back(l); });
    auto answerer = std::async(std::launch::async, [&] {
        auto c = b.client();
        // The box shows in the state; its id goes back with the answer.
        for (uint64_t seen = 0;;) {
            auto r = c.Get(("/api/stato?dopo=" + std::to_string(seen)).c_str(), {{"Cookie", s.cookie}});
            if (!r) return -1;
            json j = json::parse(r->body);
            seen = j["versione"];
            if (!j["boxes"].empty()) {
                int id = j["boxes"][0]["id"];
                std::string text = j["boxes"][0]["text"];
                if (text.find("Avviare") == std::string::npos) return -2;
                httplib::Headers h{{"Cookie", s.cookie}, {"X-CSRF-Token", s.csrf}};
                auto wrong = c.Post("/api/risposta", h,
                                    "{\"finestra\":" + std::to_string(id) + ",\"risposta\":\"Forse\"}",
                                    "application/json");
                if (!wrong || wrong->status != 400) return -3;
                auto gone =
                    c.Post("/api/risposta", h, R"({"finestra":999,"risposta":"Yes"})", "application/json");
                if (!gone || gone->status != 404) return -4;
                auto ok = c.Post("/api/risposta", h,
                                 "{\"finestra\":" + std::to_string(id) + ",\"risposta\":\"Yes\"}",
                                 "application/json");
                return ok ? ok->status : -5;
            }
        }
    });
    MsgAnswer a =
        boxes.show({MsgIcon::Question, MsgButtons::YesNo, "", "Aggiornare?\r\n\r\nAvviare la procedura"});
    EXPECT_EQ(a, MsgAnswer::Yes);
    EXPECT_EQ(answerer.get(), 202);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Aggiornare? /  / Avviare la procedura"), std::string::npos);
    EXPECT_TRUE(b.view.answerOf(1) == std::nullopt);  // closed
}

TEST(WebMessageBoxes, InTheServiceAnOkBoxClosesByItselfAfterItsLimitAndAQuestionStillWaits) {
    VirtualEventLoop loop;
    WebState state;
    WebView view(loop, state);
    std::vector<std::string> lines;
    WebMessageBoxes boxes(loop, view, [&](const std::string& l) { lines.push_back(l); });
    boxes.setOkLimitMs(30000);
    EXPECT_EQ(boxes.show({MsgIcon::Exclamation, MsgButtons::Ok, "", "SvxLink non è in esecuzione"}),
              MsgAnswer::Ok);
    EXPECT_EQ(loop.nowMs(), 30000);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find("si chiude da sé"), std::string::npos) << lines[1];
    EXPECT_TRUE(view.answerOf(1) == std::nullopt);  // closed

    // A question has no answer to take for the operator: it waits for the page.
    loop.schedule(
        loop.nowMs() + 45000, [&] { view.answer(2, MsgAnswer::No); }, "page");
    EXPECT_EQ(boxes.show({MsgIcon::Question, MsgButtons::YesNo, "", "Aggiornare?"}), MsgAnswer::No);
    EXPECT_EQ(loop.nowMs(), 75000);
}

TEST(WebServer, PicturesComeOnlyByTheIdsOfWhatTheWindowsShow) {
    WebBench b;
    b.start();
    Session s = openSession(b);
    json state = json::parse(b.state.current()->stateJson);
    std::string id;
    for (const json& c : state["windows"][0]["controls"])
        if (c["kind"] == "picture") id = c["picture"];
    ASSERT_FALSE(id.empty());
    auto get = [&](const std::string& path) {
        return b.during([&] { return b.client().Get(path.c_str(), {{"Cookie", s.cookie}}); });
    };
    auto png = get("/img/" + id);
    ASSERT_TRUE(png);
    EXPECT_EQ(png->status, 200);
    EXPECT_EQ(png->get_header_value("Content-Type"), "image/png");
    EXPECT_EQ(png->body.substr(1, 3), "PNG");
    for (const char* path :
         {"/img/999999", "/img/../../etc/passwd", "/img/%2e%2e%2fetc%2fpasswd", "/etc/passwd",
          "/app.js/../../../etc/passwd", "/img/", "/incorso.gif", "/installazione.ini", "/accesso.css"}) {
        auto r = get(path);
        ASSERT_TRUE(r) << path;
        EXPECT_GE(r->status, 400) << path;
        EXPECT_LT(r->status, 500) << path;
        EXPECT_EQ(r->body.find("root:"), std::string::npos) << path;
    }
    // A picture no longer shown is no longer served.
    b.form("Figura").setPicture(nullptr);
    b.view.publish();
    EXPECT_EQ(get("/img/" + id)->status, 404);
}

// A socket to the server from a loopback address of the test's choosing: Linux routes all of
// 127.0.0.0/8 to the loopback, so each address is another client to the server. -1 on failure.
int connectFrom(int port, const std::string& from = "127.0.0.1") {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(uint16_t(port));
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int fd, const std::string& data) {
    return ::send(fd, data.data(), data.size(), MSG_NOSIGNAL) == ssize_t(data.size());
}

// What the server sends until it closes the socket or `seconds` pass without a byte.
std::string readUntilClosed(int fd, int seconds) {
    timeval tv{seconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string got;
    char buf[4096];
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) got.append(buf, size_t(n));
    return got;
}

// Whether the server has closed the socket (its end, or a reset), reading away what it sent.
bool closedByServer(int fd) {
    char buf[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) continue;
        return n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
    }
}

// Sends raw bytes to the server and returns what it answered (until it closes or 2 s pass).
std::string rawExchange(WebBench& b, const std::string& request) {
    return b.during([&] {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(b.server->port()));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        timeval tv{2, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        std::string answer;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
            char buf[4096];
            for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) answer.append(buf, size_t(n));
        }
        ::close(fd);
        return answer;
    });
}

constexpr const char* kSecurityHeaders[] = {"X-Content-Type-Options: nosniff", "X-Frame-Options: DENY",
                                            "Content-Security-Policy: default-src 'self'",
                                            "Referrer-Policy: no-referrer"};

// The headers of the first answer in what the server sent.
std::string firstHead(const std::string& answer) {
    return answer.substr(0, answer.find("\r\n\r\n"));
}

TEST(WebServer, EveryAnswerOfTheServerHasTheSecurityHeadersAndARefusedHostIsNotRepeatedBack) {
    WebBench b;
    b.start();
    const std::string port = std::to_string(b.server->port());
    struct Case {
        const char* name;
        std::string request;
        const char* status;
    } cases[] = {
        {"a host not served",
         "GET / HTTP/1.1\r\nHost: evil<script>.example:" + port + "\r\nConnection: close\r\n\r\n", " 421 "},
        {"a path not served", "GET /evil<script> HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n",
         " 404 "},
        {"a body said to be too large",
         "POST /api/evento HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 70000\r\n\r\nevil", " 413 "},
        {"a page file", "GET /app.js HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", " 200 "},
        // Over 8 KiB but within the connection's memory: refused by the server itself.
        {"an address too long",
         "GET /app.js?evil=" + std::string(10000, 'a') + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", " 414 "},
        {"headers too long",
         "GET /app.js HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Evil: " + std::string(10000, 'a') + "\r\n\r\n",
         " 431 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string answer = rawExchange(b, c.request);
        ASSERT_NE(answer.find(c.status), std::string::npos) << answer.substr(0, 200);
        for (const char* header : kSecurityHeaders)
            EXPECT_NE(firstHead(answer).find(header), std::string::npos) << header << "\n"
                                                                         << answer.substr(0, 400);
        EXPECT_EQ(answer.find("evil"), std::string::npos) << answer.substr(0, 400);
    }
}

// libmicrohttpd refuses a few requests by itself, before the server sees them, from fixed
// texts it cannot be given headers for (docs/web.md): refused all the same (a request line
// with no space in it even without an answer), nothing of the request repeated back, the
// connection closed, and the server goes on serving.
TEST(WebServer, WhatTheLibraryRefusesByItselfIsRefusedWithoutRepeatingIt) {
    WebBench b;
    b.start();
    const std::string port = std::to_string(b.server->port());
    struct Case {
        const char* name;
        std::string request;
        const char* status;  // nullptr: closed with no answer
    } cases[] = {
        {"a request line without a space", "GARBAGE<script>evil\r\n\r\n", nullptr},
        {"a request line without a version", "\x01\x02 evil<script>\r\n\r\n", " 400 "},
        {"an address too long",
         "GET /evil" + std::string(20000, 'a') + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", " 414 "},
        {"headers too long",
         "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\nX-Evil: " + std::string(20000, 'a') + "\r\n\r\n",
         " 431 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool closed = false;
        const std::string answer = b.during([&] {
            int fd = connectFrom(b.server->port());
            std::string got;
            if (fd >= 0 && sendAll(fd, c.request)) {
                got = readUntilClosed(fd, 5);
                closed = closedByServer(fd);
            }
            if (fd >= 0) ::close(fd);
            return got;
        });
        EXPECT_TRUE(closed);
        if (c.status) {
            EXPECT_EQ(answer.rfind("HTTP/1.1", 0), 0u) << answer.substr(0, 200);
            EXPECT_NE(firstHead(answer).find(c.status), std::string::npos) << answer.substr(0, 200);
        } else {
            EXPECT_EQ(answer, "");
        }
        EXPECT_EQ(answer.find("evil"), std::string::npos) << answer;
        EXPECT_EQ(answer.find("aaaa"), std::string::npos) << answer.substr(0, 400);
    }
    EXPECT_EQ(b.during([&] { return b.client().Get("/"); })->status, 200);
}

TEST(WebServer, MalformedRequestsGetA4xxAndALogLine) {
    WebBench b;
    b.start();
    Session s = openSession(b);
    httplib::Headers h{{"Cookie", s.cookie}, {"X-CSRF-Token", s.csrf}};
    struct Case {
        const char* body;
        int status;
    } cases[] = {
        {"not json", 400},
        {"[1,2]", 400},
        {R"({"finestra":"Prova","controllo":"Etichetta"})", 400},
        {R"({"finestra":"Prova","controllo":"Etichetta","evento":"explode"})", 400},
        {R"({"finestra":"Prova","controllo":"Etichetta","evento":"click","indice":"x"})", 400},
        {R"({"finestra":"Prova","controllo":"Nessuno","evento":"click"})", 404},
        {R"({"finestra":"Altra","controllo":"Etichetta","evento":"click"})", 404},
    };
    for (const Case& c : cases) {
        size_t before = b.loggedCount();
        auto r = post(b, "/api/evento", c.body, h);
        ASSERT_TRUE(r) << c.body;
        EXPECT_EQ(r->status, c.status) << c.body;
        EXPECT_GT(b.loggedCount(), before) << c.body;
    }
    auto big = post(b, "/api/evento", std::string(200 * 1024, 'x'), h);
    ASSERT_TRUE(big);
    EXPECT_EQ(big->status, 413);
    auto badPoll = b.during([&] { return b.client().Get("/api/stato?dopo=-1", {{"Cookie", s.cookie}}); });
    EXPECT_EQ(badPoll->status, 400);

    // Garbage on the socket: an answer of 400, and the server goes on serving.
    std::string answer = b.during([&] {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(b.server->port()));
        inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        std::string got;
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
            std::string junk = "\x01\x02 GARBAGE\r\n\r\n";
            [[maybe_unused]] auto n = send(fd, junk.data(), junk.size(), 0);
            char buf[256];
            ssize_t k = recv(fd, buf, sizeof buf, 0);
            if (k > 0) got.assign(buf, size_t(k));
        }
        close(fd);
        return got;
    });
    EXPECT_EQ(answer.rfind("HTTP/1.1 400", 0), 0u) << answer;
    EXPECT_EQ(b.during([&] { return b.client().Get("/"); })->status, 200);
}

TEST(WebServer, OffTheLoopbackAPasswordIsRequired) {
    WebServerConfig open;
    open.address = "0.0.0.0";
    WebBench unprotected(open);
    EXPECT_THROW(unprotected.start(), std::runtime_error);
}

TEST(WebServer, OffTheLoopbackEverythingButTheLoginNeedsASessionFromIt) {
    WebServerConfig config;
    config.address = "0.0.0.0";
    config.passwordHash = hashWebPassword("segreta-di-prova");
    WebBench b(config);
    b.start();
    auto c = [&](auto f) { return b.during(f); };
    auto page = c([&] { return b.client().Get("/"); });
    EXPECT_EQ(page->status, 303);
    EXPECT_EQ(page->get_header_value("Location"), "/accesso");
    EXPECT_TRUE(setCookie(page).empty());
    EXPECT_EQ(c([&] { return b.client().Get("/api/stato"); })->status, 401);
    EXPECT_EQ(c([&] { return b.client().Get("/img/1"); })->status, 401);
    EXPECT_EQ(c([&] { return b.client().Get("/accesso"); })->status, 200);
    // Any Host is fine here: the password guards the page.
    EXPECT_EQ(c([&] { return b.client().Get("/accesso", {{"Host", "ventoria.example"}}); })->status, 200);

    auto foreign = c([&] {
        return b.client().Post("/accesso", {{"Origin", "http://evil.example"}}, "password=segreta-di-prova",
                               "application/x-www-form-urlencoded");
    });
    EXPECT_EQ(foreign->status, 403);
    EXPECT_TRUE(setCookie(foreign).empty());
    auto wrong = c([&] {
        return b.client().Post("/accesso", "password=sbagliata", "application/x-www-form-urlencoded");
    });
    EXPECT_EQ(wrong->status, 403);
    EXPECT_TRUE(setCookie(wrong).empty());
    auto right = c([&] {
        return b.client().Post("/accesso", "password=segreta-di-prova", "application/x-www-form-urlencoded");
    });
    ASSERT_EQ(right->status, 303);
    std::string cookie = setCookie(right);
    EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
    EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos);
    std::string session = sessionCookie(right);
    auto info = c([&] { return b.client().Get("/api/sessione", {{"Cookie", session}}); });
    ASSERT_EQ(info->status, 200);
    json j = json::parse(info->body);
    EXPECT_TRUE(j["password"].get<bool>());
    std::string csrf = j["csrf"];
    std::string click = R"({"finestra":"Prova","controllo":"Etichetta","evento":"click"})";
    EXPECT_EQ(post(b, "/api/evento", click, {{"Cookie", session}})->status, 403);
    EXPECT_EQ(post(b, "/api/evento", click, {{"Cookie", session}, {"X-CSRF-Token", csrf}})->status, 202);
    // Logging out ends the session.
    EXPECT_EQ(post(b, "/uscita", "{}", {{"Cookie", session}, {"X-CSRF-Token", csrf}})->status, 200);
    EXPECT_EQ(c([&] { return b.client().Get("/api/sessione", {{"Cookie", session}}); })->status, 401);
}

TEST(WebServer, FailedLoginsAreLimited) {
    WebServerConfig config;
    config.address = "0.0.0.0";
    config.passwordHash = hashWebPassword("segreta-di-prova");
    config.maxFailedLogins = 3;
    WebBench b(config);
    b.start();
    auto login = [&](const char* password) {
        return b
            .during([&] {
                return b.client().Post("/accesso", std::string("password=") + password,
                                       "application/x-www-form-urlencoded");
            })
            ->status;
    };
    // Twelve wrong logins at once: one password check at a time, and never more than the limit.
    std::vector<std::future<int>> parallel;
    for (int i = 0; i < 12; ++i)
        parallel.push_back(std::async(std::launch::async, [&] {
            auto r = b.client().Post("/accesso", "password=sbagliata", "application/x-www-form-urlencoded");
            return r ? r->status : -1;
        }));
    int checked = 0;
    b.runUntil([&] {
        return std::all_of(parallel.begin(), parallel.end(), [](auto& f) {
            return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        });
    });
    for (auto& f : parallel) {
        const int status = f.get();
        EXPECT_TRUE(status == 403 || status == 429) << status;
        checked += status == 403;
    }
    EXPECT_GE(checked, 1);
    EXPECT_LE(checked, 3);
    for (int i = checked; i < 3; ++i) EXPECT_EQ(login("sbagliata"), 403);
    // The right password no longer gets in until the window has passed.
    EXPECT_EQ(login("segreta-di-prova"), 429);
}

TEST(WebSessions, FailuresElsewhereNeverLockOutAnAddressAndTheAddressesKeptAreBounded) {
    WebSessions s(5, std::chrono::minutes(15));
    // Fifty failures from ten addresses: each of them is locked out, a new one is not.
    for (int a = 0; a < 10; ++a)
        for (int i = 0; i < 5; ++i) {
            const std::string address = "10.0.0." + std::to_string(a);
            ASSERT_EQ(s.beginLogin(address), WebSessions::Login::Allowed);
            s.loginEnded(address, false);
        }
    EXPECT_EQ(s.beginLogin("10.0.0.3"), WebSessions::Login::TooManyFailures);
    ASSERT_EQ(s.beginLogin("192.168.1.2"), WebSessions::Login::Allowed);
    // While that check is under way, no other starts.
    EXPECT_EQ(s.beginLogin("192.168.1.3"), WebSessions::Login::Busy);
    s.loginEnded("192.168.1.2", true);
    EXPECT_EQ(s.addressesKept(), 10u);  // a success forgets its address

    // A flood of addresses: the map stays bounded, and the addresses it keeps are still limited.
    for (size_t a = 0; a < WebSessions::kMaxAddresses + 100; ++a) {
        const std::string address = "fd00::" + std::to_string(a);
        if (s.beginLogin(address) == WebSessions::Login::Allowed) s.loginEnded(address, false);
    }
    EXPECT_LE(s.addressesKept(), WebSessions::kMaxAddresses);
    EXPECT_EQ(s.beginLogin("10.0.0.3"), WebSessions::Login::TooManyFailures);

    // Once the window has passed, old addresses make room at once.
    WebSessions brief(5, std::chrono::seconds(0));
    for (size_t a = 0; a < WebSessions::kMaxAddresses + 100; ++a) {
        const std::string address = "fd00::" + std::to_string(a);
        ASSERT_EQ(brief.beginLogin(address), WebSessions::Login::Allowed) << a;
        brief.loginEnded(address, false);
    }
    EXPECT_LE(brief.addressesKept(), WebSessions::kMaxAddresses);
}

// ---- Bounds: what one client, or a few, can take of the server.

size_t countOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A field of /proc/self/status in KiB (VmRSS, VmHWM), -1 when unknown.
long statusKiB(const std::string& field) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    return -1;
}

// Starts the process's peak resident memory (VmHWM) again from what is resident now.
bool resetPeakMemory() {
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    out.flush();
    return bool(out);
}

// Requests that never end, or end far beyond what the server takes: each is refused, the
// server stops reading long before the client has sent all it wanted to (64 MiB), and the
// memory of the process does not grow with what was sent.
TEST(WebServer, OversizedRequestsAreRefusedWithoutReadingThemWhole) {
    WebBench b;
    b.start();
    Session s = openSession(b);
    const std::string host = "Host: 127.0.0.1:" + std::to_string(b.server->port()) + "\r\n";
    const std::string allowed = "Cookie: " + s.cookie + "\r\nX-CSRF-Token: " + s.csrf + "\r\n";
    const std::string chunk = "1000\r\n" + std::string(4096, 'x') + "\r\n";
    struct Case {
        const char* name;
        std::string head, filler;  // the filler is sent again and again after the head
        const char* status;        // of the first answer
        bool ours;                 // the server's own answer (with the security headers), not the library's
    } cases[] = {
        {"a request line that never ends", "GET /", std::string(65536, 'a'), " 414 ", false},
        {"a header that never ends", "GET / HTTP/1.1\r\n" + host + "X-Lungo: ", std::string(65536, 'a'),
         " 431 ", false},
        {"headers without end", "GET / HTTP/1.1\r\n" + host, std::string("X-Uno: a\r\n"), " 431 ", false},
        // Neither length nor chunks: no body, so what follows is not read as one (it is the next
        // request, which the library then refuses as too long).
        {"a body with no length", "POST /api/evento HTTP/1.1\r\n" + host + allowed + "\r\n",
         std::string(65536, 'a'), " 400 ", true},
        // A body must say its length: a chunked one is refused before it is read.
        {"a chunked body over 64 KiB",
         "POST /api/evento HTTP/1.1\r\n" + host + allowed + "Transfer-Encoding: chunked\r\n\r\n", chunk,
         " 411 ", true},
        {"a Content-Length over 64 KiB",
         "POST /api/evento HTTP/1.1\r\n" + host + allowed + "Content-Length: 104857600\r\n\r\n",
         std::string(65536, 'x'), " 413 ", true},
    };
    constexpr size_t kWanted = 64u << 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const long before = statusKiB("VmRSS");
        const bool peakReset = resetPeakMemory();
        size_t sent = 0;
        const std::string answer = b.during([&] {
            int fd = connectFrom(b.server->port());
            if (fd < 0) return std::string();
            // A server that stopped reading without closing would block the sender: 5 s and it gives up.
            timeval tv{5, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
            std::thread sender([&] {
                if (!sendAll(fd, c.head)) return;
                sent = c.head.size();
                while (sent < kWanted) {
                    const ssize_t n = ::send(fd, c.filler.data(), c.filler.size(), MSG_NOSIGNAL);
                    if (n <= 0) break;
                    sent += size_t(n);
                }
            });
            std::string got = readUntilClosed(fd, 10);
            sender.join();
            ::close(fd);
            return got;
        });
        EXPECT_LT(sent, kWanted / 4) << "the server read on";
        EXPECT_EQ(answer.rfind("HTTP/1.1", 0), 0u) << answer.substr(0, 200);
        EXPECT_NE(firstHead(answer).find(c.status), std::string::npos) << answer.substr(0, 300);
        if (c.ours) {
            for (const char* header : kSecurityHeaders)
                EXPECT_NE(firstHead(answer).find(header), std::string::npos) << header;
        }
        EXPECT_EQ(answer.find("aaaa"), std::string::npos) << answer.substr(0, 300);
        if (peakReset && before > 0) {
            EXPECT_LT(statusKiB("VmHWM") - before, 16 * 1024) << "KiB more at the peak";
        }
    }
    // And the server goes on serving.
    EXPECT_EQ(b.during([&] { return b.client().Get("/app.js"); })->status, 200);
}

TEST(WebServer, PipelinedRequestsAreAllAnswered) {
    WebBench b;
    b.start();
    const std::string host = "Host: 127.0.0.1:" + std::to_string(b.server->port()) + "\r\n";
    const std::string request = "GET /app.js HTTP/1.1\r\n" + host + "\r\nGET /app.css HTTP/1.1\r\n" + host +
                                "\r\nGET /storico.js HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n";
    const std::string answer = rawExchange(b, request);
    EXPECT_EQ(countOf(answer, "HTTP/1.1 200 OK\r\n"), 3u) << answer.substr(0, 300);
    EXPECT_EQ(countOf(answer, "Content-Type: text/css"), 1u);
}

std::string pollRequest(WebBench& b, const Session& s) {
    return "GET /api/stato?dopo=" + std::to_string(b.state.current()->version) +
           " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(b.server->port()) + "\r\nCookie: " + s.cookie +
           "\r\n\r\n";
}

// A long poll waits without a thread and without a timeout of the library's; when its client
// goes, the server lets it go at once, not when its 60 s are up: 200 polls dropped by their
// clients leave nothing open behind them.
TEST(WebServer, ALongPollWhoseClientGoesIsReleasedAtOnce) {
    WebServerConfig config;
    config.longPollSeconds = 60;
    WebBench b(config);
    b.start();
    Session s = openSession(b);
    ASSERT_TRUE(b.runUntil([&] { return b.server->openConnections() == 0; }));
    const std::string request = pollRequest(b, s);

    int fd = connectFrom(b.server->port());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(sendAll(fd, request));
    ASSERT_TRUE(b.runUntil([&] { return b.server->waitingPolls() == 1; }));
    EXPECT_EQ(b.server->openConnections(), 1u);
    ::close(fd);
    // Well before the poll's 60 s (runUntil gives up after 20).
    EXPECT_TRUE(
        b.runUntil([&] { return b.server->openConnections() == 0 && b.server->waitingPolls() == 0; }));

    for (int round = 0; round < 10; ++round) {
        std::vector<int> polls;
        for (int i = 0; i < 20; ++i) {
            const std::string from = "127.0.2." + std::to_string(1 + (round * 20 + i) % 13);
            int p = connectFrom(b.server->port(), from);
            ASSERT_GE(p, 0);
            ASSERT_TRUE(sendAll(p, request));
            polls.push_back(p);
        }
        ASSERT_TRUE(b.runUntil([&] { return b.server->waitingPolls() == 20; })) << round;
        for (int p : polls) ::close(p);
        ASSERT_TRUE(b.runUntil([&] { return b.server->openConnections() == 0; })) << round;
    }
    EXPECT_EQ(b.server->waitingPolls(), 0u);
    auto info = b.during([&] { return b.client().Get("/api/sessione", {{"Cookie", s.cookie}}); });
    ASSERT_TRUE(info);
    EXPECT_EQ(info->status, 200);
}

TEST(WebServer, OneAddressGetsNoMoreThanItsShareOfTheConnections) {
    WebServerConfig config;
    config.timeoutSeconds = 60;  // nothing here ends by the timeout
    config.maxConnections = 24;
    config.maxConnectionsPerAddress = 16;
    WebBench b(config);
    b.start();
    ASSERT_EQ(b.server->connectionLimit(), 24u);
    std::vector<int> first, second;
    for (int i = 0; i < 40; ++i) first.push_back(connectFrom(b.server->port(), "127.0.0.2"));
    ASSERT_TRUE(std::all_of(first.begin(), first.end(), [](int fd) { return fd >= 0; }));
    // Sixteen are kept; the others are closed at once.
    EXPECT_TRUE(b.runUntil([&] {
        return std::count_if(first.begin(), first.end(), closedByServer) == 24 &&
               b.server->openConnections() == 16;
    })) << b.server->openConnections();
    // Another address is served meanwhile, however silent the sixteen are, and without waiting
    // on them (a server with a thread per connection kept such a request 5 to 7 s).
    auto page = b.during([&] {
        int fd = connectFrom(b.server->port(), "127.0.0.9");
        sendAll(fd, "GET /app.js HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        std::string got = readUntilClosed(fd, 2);
        ::close(fd);
        return got;
    });
    EXPECT_EQ(page.rfind("HTTP/1.1 200", 0), 0u) << page.substr(0, 100);

    for (int fd : first) ::close(fd);
}

// With three quarters of the cap taken, connections that have sent no whole request are let go
// after a second instead of their 60 s, so a crowd of silent clients from many addresses turns
// over and a client with a request gets in; long polls, whose request is in, are kept.
TEST(WebServer, WhenTheCapIsNearlyTakenSilentConnectionsGoAfterASecond) {
    WebServerConfig config;
    config.timeoutSeconds = 60;  // runUntil gives up after 20
    config.longPollSeconds = 60;
    config.maxConnections = 24;
    WebBench b(config);
    b.start();
    Session s = openSession(b);
    ASSERT_TRUE(b.runUntil([&] { return b.server->openConnections() == 0; }));
    std::vector<int> polls, silent;
    for (int i = 0; i < 4; ++i) {
        polls.push_back(connectFrom(b.server->port(), "127.0.0.4"));
        ASSERT_TRUE(sendAll(polls.back(), pollRequest(b, s)));
    }
    ASSERT_TRUE(b.runUntil([&] { return b.server->waitingPolls() == 4; }));
    // Twelve of them are below the share: nothing is cut short.
    for (int i = 0; i < 12; ++i)
        silent.push_back(connectFrom(b.server->port(), "127.0.0." + std::to_string(10 + i)));
    ASSERT_TRUE(b.runUntil([&] { return b.server->openConnections() == 16; }));
    b.loop.wait(1500, true);
    EXPECT_EQ(std::count_if(silent.begin(), silent.end(), closedByServer), 0);
    // Twenty-four more: eight fit under the cap and the rest wait for room. The first twelve go
    // well before their timeout, and the newcomers take their place.
    for (int i = 0; i < 24; ++i)
        silent.push_back(connectFrom(b.server->port(), "127.0.0." + std::to_string(30 + i)));
    size_t most = 0;
    EXPECT_TRUE(b.runUntil([&] {
        most = std::max(most, b.server->openConnections());
        return std::all_of(silent.begin(), silent.begin() + 12, closedByServer);
    }));
    EXPECT_LE(most, 24u);
    EXPECT_EQ(b.server->waitingPolls(), 4u);
    EXPECT_FALSE(std::any_of(polls.begin(), polls.end(), closedByServer));
    auto page = b.during([&] { return b.client().Get("/app.js"); });
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    for (int fd : silent)
        if (fd >= 0) ::close(fd);
    for (int fd : polls) ::close(fd);
}

// Silent connections, a client that trickles its request a byte at a time (never silent for
// the timeout, but never done either) and an idle connection after an answer are all closed
// after the timeout; a long poll, waiting for news, is not.
TEST(WebServer, SilentAndSlowClientsAreDroppedAfterTheTimeout) {
    WebServerConfig config;
    config.timeoutSeconds = 1;
    config.longPollSeconds = 3;
    WebBench b(config);
    b.start();
    Session s = openSession(b);
    const int port = b.server->port();
    int silent = connectFrom(port, "127.0.0.3");
    int idle = connectFrom(port, "127.0.0.4");
    ASSERT_TRUE(sendAll(idle, "GET /app.js HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    int trickling = connectFrom(port, "127.0.0.5");
    ASSERT_TRUE(silent >= 0 && idle >= 0 && trickling >= 0);
    const std::string slowRequest =
        "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Lento: " + std::string(300, 'a') + "\r\n\r\n";
    std::atomic<size_t> trickled{0};
    std::atomic<bool> stopTrickling{false};
    std::thread trickler([&] {
        for (char c : slowRequest) {
            if (stopTrickling || ::send(trickling, &c, 1, MSG_NOSIGNAL) != 1) return;
            ++trickled;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    const std::string poll = b.during([&] {
        int fd = connectFrom(port, "127.0.0.6");
        sendAll(fd, pollRequest(b, s));
        std::string got = readUntilClosed(fd, 6);
        ::close(fd);
        return got;
    });
    EXPECT_EQ(poll.rfind("HTTP/1.1 200", 0), 0u) << poll.substr(0, 200);
    EXPECT_NE(poll.find("\"versione\""), std::string::npos);
    EXPECT_TRUE(b.runUntil(
        [&] { return closedByServer(silent) && closedByServer(idle) && closedByServer(trickling); }));
    stopTrickling = true;
    trickler.join();
    EXPECT_LT(trickled.load(), slowRequest.size());
    ::close(silent);
    ::close(idle);
    ::close(trickling);
}

TEST(WebServer, TheConnectionsFitUnderTheDescriptorsTheProcessMayOpen) {
    struct Case {
        unsigned wanted;
        unsigned long long soft;
        unsigned open, limit;
    } cases[] = {
        {128, 1024, 20, 128}, {128, 200, 20, 116}, {128, 100, 20, 16}, {128, 88, 20, 4},
        {128, 87, 20, 0},     {128, 50, 20, 0},    {2, 1024, 20, 2},   {128, RLIM_INFINITY, 20, 128},
    };
    for (const Case& c : cases)
        EXPECT_EQ(webConnectionLimit(c.wanted, c.soft, c.open), c.limit) << c.soft << " " << c.open;

    // Started under a low limit, the server keeps its connections below it and says so.
    struct Restore {
        rlimit old{};
        Restore() { getrlimit(RLIMIT_NOFILE, &old); }
        ~Restore() { setrlimit(RLIMIT_NOFILE, &old); }
    } restore;
    WebBench b;
    size_t open = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++open;
    rlimit low = restore.old;
    low.rlim_cur = open + kWebReservedDescriptors + 30;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    b.start();
    EXPECT_GT(b.server->connectionLimit(), 0u);
    EXPECT_LE(b.server->connectionLimit(), 32u);
    EXPECT_TRUE(std::any_of(b.logged.begin(), b.logged.end(),
                            [](const std::string& l) { return l.find("al massimo") != std::string::npos; }));
    EXPECT_EQ(b.during([&] { return b.client().Get("/app.js"); })->status, 200);
}

}  // namespace
}  // namespace ventoria::test
