// ventoria-forecast-service: the local forecast and download service on 127.0.0.1 that the
// demo and the real-time tests use in place of the forecast web service and the maker's site.
#include <httplib.h>
#include <pthread.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tools/forecast-service/ForecastService.h"
#include "tools/forecast-service/ServiceOptions.h"

namespace fs = std::filesystem;
using namespace ventoria::forecastservice;

namespace {

constexpr const char* kHost = "127.0.0.1";
constexpr int kBadArguments = 2;
constexpr int kCannotServe = 1;
constexpr size_t kWorkerThreads = 16;  // slow answers must leave threads for /control

// Both servers get the same pool size and keep-alive. The service adds its routes to each server
// separately.
void configure(httplib::Server& server) {
    // httplib calls this factory to make the queue that runs the handlers of each connection.
    server.new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
    server.set_keep_alive_timeout(1);  // idle connections do not hold up a stop for long
}

// Binds on loopback; returns the port or -1.
int bindLoopback(httplib::Server& server, int port) {
    // Port 0 lets httplib pick a free port and return it, or -1 when binding fails.
    if (port == 0) return server.bind_to_any_port(kHost);
    return server.bind_to_port(kHost, port) ? port : -1;
}

// Written under a temporary name and renamed, so a reader never sees half a file.
void writePortFile(const fs::path& file, int httpPort, int httpsPort) {
    // The https key stays null when https is off, so readers always find both keys.
    nlohmann::json ports = {{"http", httpPort}, {"https", nullptr}};
    if (httpsPort > 0) ports["https"] = httpsPort;
    const fs::path temporary = file.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << ports.dump() << "\n";
        // Checked inside the block, before the rename, so a failed write throws and the target
        // name is never touched.
        if (!out) throw std::runtime_error("cannot write " + temporary.string());
    }
    // rename replaces any existing file of that name in one step.
    fs::rename(temporary, file);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Help is looked for before parsing, so it wins even beside arguments that would fail.
    for (const std::string& a : args) {
        if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            return 0;
        }
    }
    ServiceOptions options;
    try {
        options = parseOptions(args);
    } catch (const std::invalid_argument& e) {
        std::cerr << "ventoria-forecast-service: " << e.what() << "\n" << kUsage;
        return kBadArguments;
    }

    // SIGINT and SIGTERM are blocked in every thread; the main thread takes them with sigwait.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // The signals are blocked before any thread starts, and new threads inherit the mask. So a
    // stop signal reaches only sigwait, instead of taking its default action in a worker.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Otherwise a client closing its connection mid-answer would end the process on the next
    // write.
    signal(SIGPIPE, SIG_IGN);

    std::error_code ec;
    // A port file left from an earlier run goes first, so anyone waiting for it only sees this
    // run's ports. Removal errors are ignored.
    if (!options.portFile.empty()) fs::remove(options.portFile, ec);

    ForecastService service(options);
    httplib::Server http;
    configure(http);
    service.addRoutes(http);
    // Binding happens before listening, so the real port is known and reported before any listener
    // thread runs.
    const int httpPort = bindLoopback(http, options.httpPort);
    if (httpPort < 0) {
        std::cerr << "ventoria-forecast-service: cannot listen on " << kHost << ":" << options.httpPort
                  << "\n";
        // These failures return before any listener thread exists, so there is nothing to join.
        return kCannotServe;
    }
    std::unique_ptr<httplib::SSLServer> https;
    int httpsPort = 0;
    if (options.httpsPort) {
        https = std::make_unique<httplib::SSLServer>(options.certFile.c_str(), options.keyFile.c_str());
        if (!https->is_valid()) {
            std::cerr << "ventoria-forecast-service: cannot use the certificate " << options.certFile
                      << " and key " << options.keyFile << "\n";
            return kCannotServe;
        }
        configure(*https);
        service.addRoutes(*https);
        httpsPort = bindLoopback(*https, *options.httpsPort);
        if (httpsPort < 0) {
            std::cerr << "ventoria-forecast-service: cannot listen on " << kHost << ":" << *options.httpsPort
                      << "\n";
            return kCannotServe;
        }
    }

    // Both lambdas capture by reference. The servers stay alive because the threads are joined
    // before main returns.
    std::thread httpListener([&http] { http.listen_after_bind(); });
    std::thread httpsListener;
    if (https) httpsListener = std::thread([&https] { https->listen_after_bind(); });

    int status = 0;
    try {
        // The port file is written only after every requested port is bound, so the ports it names
        // are already taken by this process.
        if (!options.portFile.empty()) writePortFile(options.portFile, httpPort, httpsPort);
        std::cout << "ventoria-forecast-service: http://" << kHost << ":" << httpPort;
        if (https) std::cout << " https://" << kHost << ":" << httpsPort;
        std::cout << " mode " << modeName(options.mode) << std::endl;
        int received = 0;
        sigwait(&stopSignals, &received);
    } catch (const std::exception& e) {
        std::cerr << "ventoria-forecast-service: " << e.what() << "\n";
        status = kCannotServe;
    }

    // The service is shut down first. stop then makes each listen_after_bind return, so the joins
    // can finish.
    service.shutdown();
    http.stop();
    if (https) https->stop();
    httpListener.join();
    if (httpsListener.joinable()) httpsListener.join();
    // The port file is removed so it never names the ports of a stopped service.
    if (!options.portFile.empty()) fs::remove(options.portFile, ec);
    return status;
}
