/*
 * Finds and ends the node program through its pid file and the proc filesystem under procRoot.
 * running() reads the pid file and accepts the pid only while isOurs() sees the expected name in
 * comm and a state other than zombie or dead. terminate() pairs that pid with its start time from
 * stat, so a pid taken over by a later process is not signalled. svxLinkInstalled() searches PATH
 * on its own, without any process.
 */
#include "platform/svxlink/SvxLinkProcess.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace ventoria {

namespace fs = std::filesystem;

SvxLinkProcess::SvxLinkProcess(fs::path pidFile, std::string comm, fs::path procRoot)
    : m_pidFile(std::move(pidFile)), m_comm(std::move(comm)), m_procRoot(std::move(procRoot)) {}

bool SvxLinkProcess::isOurs(int pid) const {
    std::ifstream in(m_procRoot / std::to_string(pid) / "comm");
    std::string name;
    if (!in || !std::getline(in, name) || name != m_comm) return false;
    // A process that has ended but was not yet reaped by its parent is gone for us.
    std::ifstream stat(m_procRoot / std::to_string(pid) / "stat");
    std::string line;
    // When stat cannot be read or has no state after the name, the comm match alone decides and
    // the process counts as ours.
    if (!stat || !std::getline(stat, line)) return true;
    // The last ')' is used because the name in parentheses may itself contain ')'; the state
    // letter sits two characters after it, so "123 (svxlink) S 1 ..." gives 'S'.
    size_t close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size()) return true;
    const char state = line[close + 2];
    return state != 'Z' && state != 'X';
}

std::optional<int> SvxLinkProcess::running() const {
    std::ifstream in(m_pidFile);
    long pid = 0;
    // A file that does not start with a number is refused, as are pids 0 and 1 and anything above
    // 0x3fffffff.
    if (!(in >> pid) || pid <= 1 || pid > 0x3fffffff) return std::nullopt;
    if (!isOurs(int(pid))) return std::nullopt;
    return int(pid);
}

bool SvxLinkProcess::terminate(int graceMs) const {
    std::optional<int> pid = running();
    if (!pid) return false;
    // A start time that cannot be read becomes 0, which the three-argument terminate treats as
    // unchecked, so only the name is compared then.
    return terminate(*pid, startTime(*pid).value_or(0), graceMs);
}

std::optional<uint64_t> SvxLinkProcess::startTime(int pid) const {
    std::ifstream stat(m_procRoot / std::to_string(pid) / "stat");
    std::string line;
    if (!stat || !std::getline(stat, line)) return std::nullopt;
    const size_t close = line.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    // Fields after the name: state is field 3, starttime field 22.
    std::istringstream rest(line.substr(close + 1));
    std::string field;
    for (int n = 3; n <= 22; ++n)
        if (!(rest >> field)) return std::nullopt;
    try {
        return std::stoull(field);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool SvxLinkProcess::terminate(int pid, uint64_t started, int graceMs) const {
    // same() turns false once the name differs, the process is a zombie or gone, or its start time
    // changed; each of these counts as the process having ended.
    auto same = [&] { return isOurs(pid) && (started == 0 || startTime(pid) == started); };
    if (!same() || ::kill(pid, SIGTERM) != 0) return false;
    // Polls every 20 ms until graceMs passes, so the default 2000 ms gives about 100 checks before
    // SIGKILL.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
    while (std::chrono::steady_clock::now() < until) {
        if (!same()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (same()) ::kill(pid, SIGKILL);
    // True once SIGTERM was sent, whether or not SIGKILL followed.
    return true;
}

bool svxLinkInstalled(const std::string& program) {
    // A name containing '/' is checked as a path, with no PATH search.
    if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    // Without PATH a fixed list of directories is searched; empty entries are skipped.
    std::stringstream dirs(path ? path : "/usr/local/bin:/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && ::access((fs::path(dir) / program).c_str(), X_OK) == 0) return true;
    return false;
}

}  // namespace ventoria
