// The page's server at the HTTP level: sessions, CSRF, the host check, pictures, malformed
// requests, actions and answers reaching the program, and a password off the loopback.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <future>
#include <nlohmann/json.hpp>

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
    json state = json::parse(b.state.current()->windowsJson);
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

TEST(WebServer, EveryAnswerHasTheSecurityHeadersAndARefusedHostIsNotRepeatedBack) {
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
        {"a request line the library refuses", "GARBAGE\r\n\r\n", " 400 "},
        {"an address too long", "GET /" + std::string(20000, 'a') + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
         " 414 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string answer = rawExchange(b, c.request);
        ASSERT_NE(answer.find(c.status), std::string::npos) << answer.substr(0, 200);
        for (const char* header :
             {"X-Content-Type-Options: nosniff", "X-Frame-Options: DENY",
              "Content-Security-Policy: default-src 'self'", "Referrer-Policy: no-referrer"})
            EXPECT_NE(answer.find(header), std::string::npos) << header << "\n" << answer.substr(0, 400);
        EXPECT_EQ(answer.find("evil"), std::string::npos) << answer;
    }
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

}  // namespace
}  // namespace ventoria::test
