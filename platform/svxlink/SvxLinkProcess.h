#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace ventoria {

// SvxLink's own process, found from its pid file and checked against /proc/PID/comm, so that a
// pid file left behind by a stopped node never names another program.
class SvxLinkProcess {
public:
    // comm is the process name to expect ("svxlink"); procRoot is /proc (tests may point it
    // elsewhere).
    explicit SvxLinkProcess(std::filesystem::path pidFile, std::string comm = "svxlink",
                            std::filesystem::path procRoot = "/proc");

    // The pid of the running node program, or nothing (no pid file, no such process, or a
    // process of another name).
    std::optional<int> running() const;
    // Ends the node program: SIGTERM, then SIGKILL when it is still there after graceMs.
    // Checks the name again before each signal. True when a process was signalled.
    bool terminate(int graceMs = 2000) const;
    // Ends the given process only while it is still the node program that started at
    // startTime (field 22 of /proc/PID/stat; 0: not checked). True when it was signalled.
    bool terminate(int pid, uint64_t startTime, int graceMs = 2000) const;
    // The start time of a process of ours, as /proc/PID/stat gives it.
    std::optional<uint64_t> startTime(int pid) const;

    const std::filesystem::path& pidFile() const { return m_pidFile; }

private:
    bool isOurs(int pid) const;

    std::filesystem::path m_pidFile;
    std::string m_comm;
    std::filesystem::path m_procRoot;
};

// True when an svxlink program can be found: the given path, or "svxlink" on PATH.
bool svxLinkInstalled(const std::string& program = "svxlink");

}  // namespace ventoria
