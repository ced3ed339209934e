#pragma once
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Processes.h"
#include "platform/posix/PosixProcesses.h"

namespace ventoria::testing {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed at the end.
class TempFolder {
public:
    TempFolder() {
        std::random_device rd;
        m_path =
            fs::temp_directory_path() / ("vt_fcsvc_" + std::to_string(getpid()) + "_" + std::to_string(rd()));
        fs::create_directories(m_path);
    }
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

// Polls a real child process until it ends (bounded); its exit status, or kStillActive.
inline int32_t waitForEnd(Processes& processes, int32_t pid, int polls = 1000) {
    std::optional<int32_t> status = processes.exitStatus(pid);
    for (int i = 0; i < polls && status == kStillActive; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        status = processes.exitStatus(pid);
    }
    return status.value_or(kStillActive);
}

// Runs a program to its end (bounded) and returns its exit status.
inline int32_t runToEnd(const fs::path& program, std::vector<std::string> args, const fs::path& workingDir) {
    PosixProcesses processes;
    const int32_t pid = processes.start(ProcessLaunch{program, std::move(args), workingDir, true});
    const int32_t status = waitForEnd(processes, pid, 6000);
    if (status == kStillActive) processes.terminate(pid, 1);
    return status;
}

// The real ventoria-forecast-service binary on ports it picks itself, found through its port file.
class ServiceProcess {
public:
    explicit ServiceProcess(std::vector<std::string> args) {
        const fs::path portFile = m_folder.path() / "ports.json";
        args.insert(args.end(), {"--http-port", "0", "--port-file", portFile.string()});
        m_pid = m_processes.start(ProcessLaunch{VENTORIA_FORECAST_SERVICE, args, m_folder.path(), true});
        for (int i = 0; i < 1000 && !fs::exists(portFile); ++i) {
            if (m_processes.exitStatus(m_pid) != kStillActive) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!fs::exists(portFile)) {
            ADD_FAILURE() << "the service wrote no port file";
            return;
        }
        std::ifstream in(portFile);
        const nlohmann::json ports = nlohmann::json::parse(in);
        m_httpPort = ports.at("http").get<int>();
        if (!ports.at("https").is_null()) m_httpsPort = ports.at("https").get<int>();
    }
    ~ServiceProcess() {
        if (stop() == kStillActive) m_processes.terminate(m_pid, 1);
    }

    int httpPort() const { return m_httpPort; }
    std::optional<int> httpsPort() const { return m_httpsPort; }

    httplib::Client client() const {
        httplib::Client c("127.0.0.1", m_httpPort);
        c.set_read_timeout(60, 0);
        return c;
    }
    // GET over HTTP: the status (0 when there was no answer) and the body.
    std::pair<int, std::string> get(const std::string& path) const {
        auto c = client();
        auto res = c.Get(path.c_str());
        if (!res) return {0, ""};
        return {res->status, res->body};
    }
    // SIGTERM, then a bounded wait for the end: the exit status, or kStillActive.
    int32_t stop() {
        if (!m_stopped) {
            ::kill(m_pid, SIGTERM);
            m_status = waitForEnd(m_processes, m_pid);
            m_stopped = m_status != kStillActive;
        }
        return m_status;
    }

private:
    TempFolder m_folder;
    PosixProcesses m_processes;
    int32_t m_pid = 0;
    int m_httpPort = 0;
    std::optional<int> m_httpsPort;
    bool m_stopped = false;
    int32_t m_status = kStillActive;
};

// The lines of a page.
inline std::vector<std::string> pageLines(const std::string& page) {
    std::vector<std::string> lines;
    std::istringstream in(page);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

inline constexpr const char* kMarker = "<!-- hour:begin -->";

// For each row of a page, the lines after its marker line (M+1 ... M+count).
inline std::vector<std::vector<std::string>> pageRowLines(const std::string& page, size_t count) {
    const std::vector<std::string> lines = pageLines(page);
    std::vector<std::vector<std::string>> rows;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find(kMarker) == std::string::npos) continue;
        std::vector<std::string> row;
        for (size_t k = 1; k <= count && i + k < lines.size(); ++k) row.push_back(lines[i + k]);
        rows.push_back(row);
    }
    return rows;
}

}  // namespace ventoria::testing
