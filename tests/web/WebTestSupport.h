#pragma once
#include <httplib.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>

#include "platform/Form.h"
#include "platform/posix/PosixEventLoop.h"
#include "platform/web/WebMessageBoxes.h"
#include "platform/web/WebServer.h"
#include "platform/web/WebView.h"

namespace ventoria::test {

// A small window on the page: a label that counts its clicks, a check box, a text box whose
// Change handler counts edits, and a picture; the server on a free port of the loopback
// (or of every address, with a password). HTTP calls run on a thread of their own while the
// test's thread runs the event loop, as the program's does.
struct WebBench {
    PosixEventLoop loop;
    WebState state;
    WebView view{loop, state};
    Form form{"Prova", 3000, 2000};
    std::unique_ptr<WebServer> server;
    std::unique_ptr<Timer> wake;
    // The server logs from its own threads, several at once.
    std::mutex logMutex;
    std::vector<std::string> logged;
    size_t loggedCount() {
        std::lock_guard<std::mutex> lock(logMutex);
        return logged.size();
    }
    int clicks = 0, changes = 0, checks = 0;

    explicit WebBench(WebServerConfig config = {}) {
        form.add(ControlKind::Label, "Etichetta", -1, 0, 0, 1500, 300).setCaption("ciao");
        form.add(ControlKind::CheckBox, "Casella", 0, 0, 300, 1500, 300);
        form.add(ControlKind::TextBox, "Testo", -1, 0, 600, 1500, 300);
        auto picture = std::make_shared<RgbImage>(RgbImage{2, 2, std::vector<uint8_t>(12, 200)});
        form.add(ControlKind::Picture, "Figura", -1, 0, 900, 300, 300).setPicture(picture);
        form.on(FormEvent::Click, "Etichetta", [this](int) { ++clicks; });
        form.on(FormEvent::Click, "Casella", [this](int) { ++checks; });
        form.on(FormEvent::Change, "Testo", [this](int) { ++changes; });
        form.setVisible(true);
        view.addForm(form);
        view.publish();
        // The loop looks at the test's condition at least this often.
        wake = loop.createTimer("wake", 20);
        wake->onTick([] {});
        wake->setEnabled(true);
        config.port = 0;
        server = std::make_unique<WebServer>(
            state, view, [this](std::function<void()> fn) { loop.post(std::move(fn)); }, config,
            [this](const std::string& line) {
                std::lock_guard<std::mutex> lock(logMutex);
                logged.push_back(line);
            });
    }
    ~WebBench() {
        if (server) server->stop();
        view.removeForm(form);
    }
    void start() { server->start(); }

    // Runs f on another thread while the loop runs here; returns f's result.
    template <typename F>
    auto during(F f) {
        auto future = std::async(std::launch::async, f);
        loop.runModal([&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        return future.get();
    }
    // Runs the loop until cond holds (or a generous bound passes, so a failing test ends).
    template <typename C>
    bool runUntil(C cond) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        loop.runModal([&] { return cond() || std::chrono::steady_clock::now() > end; });
        return cond();
    }
    httplib::Client client() const {
        httplib::Client c("127.0.0.1", server->port());
        c.set_read_timeout(30, 0);
        return c;
    }
};

// The value of a cookie set by a response ("" when none).
inline std::string setCookie(const httplib::Result& r) {
    return r ? r->get_header_value("Set-Cookie") : std::string();
}
inline std::string sessionCookie(const httplib::Result& r) {
    std::string c = setCookie(r);
    return c.substr(0, c.find(';'));
}

}  // namespace ventoria::test
