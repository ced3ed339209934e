/*
 * Starts programs with posix_spawn and tracks them in m_children under m_mutex. Each public call
 * first reaps with waitpid(WNOHANG) through reapLocked(), which marks ended children with their
 * status and an increasing end order, then pruneLocked() drops the oldest ended records beyond
 * kMaxEndedRecords. Running children are never pruned, and terminate() signals only a child not
 * yet reaped. terminateByImageName() works outside the table, scanning /proc for matching image
 * names.
 */
#include "platform/posix/PosixProcesses.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>
#include <vector>

#include "platform/Error.h"

extern char** environ;

namespace ventoria {
namespace fs = std::filesystem;

namespace {

// Owns the posix_spawn attribute objects for one start.
struct SpawnSetup {
    // Both objects are set up in the constructor and destroyed in the destructor, so every throw
    // after construction in start() releases them.
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attr);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

int32_t statusFromWait(int st) {
    if (WIFEXITED(st)) return WEXITSTATUS(st);
    // Example: a child killed by SIGKILL (9) reads as 137.
    if (WIFSIGNALED(st)) return 128 + WTERMSIG(st);
    // Any other status reads as 1.
    return 1;
}

std::string baseName(std::string path) {
    auto slash = path.rfind('/');
    // "/usr/bin/foo" gives "foo"; a text without a slash is returned whole.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The image name of a process: the file name of its executable, or of its argv[0] when
// the executable link cannot be read (a process of another user). Empty when neither is there.
std::string imageNameOf(const std::string& pidText) {
    std::string dir = "/proc/" + pidText;
    std::vector<char> buf(4096);
    // readlink writes no terminating NUL; the length n marks the end.
    ssize_t n = readlink((dir + "/exe").c_str(), buf.data(), buf.size() - 1);
    if (n > 0) {
        std::string target(buf.data(), size_t(n));
        // The kernel appends this suffix when the executable file was removed after the start, so
        // it is cut to keep the name comparable.
        const std::string deleted = " (deleted)";
        if (target.size() > deleted.size() &&
            target.compare(target.size() - deleted.size(), deleted.size(), deleted) == 0)
            target.resize(target.size() - deleted.size());
        return baseName(target);
    }
    std::ifstream cmdline(dir + "/cmdline", std::ios::binary);
    std::string argv0;
    // cmdline holds the arguments separated by NULs, so reading up to the first NUL gives argv[0].
    if (!cmdline || !std::getline(cmdline, argv0, '\0')) return {};
    return baseName(argv0);
}

bool isPidText(const char* s) {
    // Only all-digit entries of /proc are processes; an empty name is refused.
    if (!*s) return false;
    for (; *s; ++s)
        if (*s < '0' || *s > '9') return false;
    return true;
}

}  // namespace

int32_t PosixProcesses::start(const ProcessLaunch& launch) {
    if (launch.program.empty()) throw Error(err::FileNotFound, "File not found: no program given");
    std::error_code ec;
    fs::path program = fs::absolute(launch.program, ec);
    // When the absolute path cannot be formed, the path as given is checked and run.
    if (ec) program = launch.program;
    fs::file_status st = fs::status(program, ec);
    if (!fs::exists(st)) throw Error(err::FileNotFound, "File not found: " + program.string());
    if (!fs::is_regular_file(st) || access(program.c_str(), X_OK) != 0)
        throw Error(err::PermissionDenied, "Permission denied: " + program.string() + " cannot be run");
    // The working folder is checked here so a missing one is reported as Error(76) rather than as
    // a spawn failure.
    if (!launch.workingDir.empty() && !fs::is_directory(launch.workingDir, ec))
        throw Error(err::PathNotFound, "Path not found: " + launch.workingDir.string());

    SpawnSetup setup;
    if (!launch.workingDir.empty())
        posix_spawn_file_actions_addchdir_np(&setup.actions, launch.workingDir.c_str());
    if (launch.hidden) {
        posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&setup.actions, 2, "/dev/null", O_WRONLY, 0);
    }
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // The child inherits none of our other descriptors.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
#endif
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // The child starts with no blocked signals and every signal at its default action, whatever
    // this process blocks or handles.
    posix_spawnattr_setsigmask(&setup.attr, &none);
    posix_spawnattr_setsigdefault(&setup.attr, &all);
    posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::string programText = program.string();
    std::vector<char*> argv;
    argv.push_back(programText.data());
    // The arguments are copied so data() gives the non-const char* that argv needs; the copies
    // outlive the spawn call.
    std::vector<std::string> args = launch.args;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::lock_guard lock(m_mutex);
    // Reaping first means that if the new child gets the id of a remembered ended child, the
    // assignment below replaces that old record.
    reapLocked();
    pid_t pid = 0;
    int rc = posix_spawn(&pid, programText.c_str(), &setup.actions, &setup.attr, argv.data(), environ);
    // posix_spawn returns the error number itself rather than setting errno.
    if (rc == ENOENT) throw Error(err::FileNotFound, "File not found: " + programText);
    if (rc != 0) throw Error(err::PermissionDenied, "Cannot run " + programText + ": " + std::strerror(rc));
    m_children[pid] = Child{};
    return int32_t(pid);
}

std::optional<int32_t> PosixProcesses::exitStatus(int32_t pid) {
    std::lock_guard lock(m_mutex);
    reapLocked();
    auto it = m_children.find(pid);
    // Ids never started here, or whose records were pruned, give nothing.
    if (it == m_children.end()) return std::nullopt;
    return it->second.ended ? it->second.status : kStillActive;
}

void PosixProcesses::terminate(int32_t pid, int32_t /*exitCode*/) {
    if (pid <= 0) return;
    std::lock_guard lock(m_mutex);
    reapLocked();
    auto it = m_children.find(pid);
    // Not reaped yet, so the id is still our child's and nobody else's.
    if (it != m_children.end() && !it->second.ended) kill(pid, SIGKILL);
}

int PosixProcesses::terminateByImageName(const std::string& imageName) {
    if (imageName.empty()) return 0;
    const pid_t self = getpid();
    int count = 0;
    if (DIR* proc = opendir("/proc")) {
        while (dirent* e = readdir(proc)) {
            if (!isPidText(e->d_name)) continue;
            // isPidText has already checked the name, so strtol reads the whole of it.
            pid_t pid = pid_t(std::strtol(e->d_name, nullptr, 10));
            if (pid <= 0 || pid == self) continue;
            if (imageNameOf(e->d_name) != imageName) continue;
            // Only processes the signal was delivered to are counted; those of other users usually
            // refuse it.
            if (kill(pid, SIGKILL) == 0) ++count;
        }
        closedir(proc);
    }
    std::lock_guard lock(m_mutex);
    // Our own children signalled here that have already ended get their statuses recorded.
    reapLocked();
    return count;
}

int32_t PosixProcesses::currentProcessId() const {
    return int32_t(getpid());
}

size_t PosixProcesses::recordCount() {
    std::lock_guard lock(m_mutex);
    reapLocked();
    return m_children.size();
}

void PosixProcesses::reapLocked() {
    for (auto& [pid, child] : m_children) {
        if (child.ended) continue;
        int st = 0;
        pid_t r;
        do {
            r = waitpid(pid, &st, WNOHANG);
        } while (r < 0 && errno == EINTR);
        // 0 means the child still runs.
        if (r == 0) continue;
        child.ended = true;
        child.endOrder = ++m_endCounter;
        // Reaped elsewhere (SIGCHLD ignored): the status is lost; it did not end cleanly for us.
        child.status = r == pid ? statusFromWait(st) : 1;
    }
    pruneLocked();
}

void PosixProcesses::pruneLocked() {
    std::vector<std::pair<uint64_t, pid_t>> ended;
    for (const auto& [pid, child] : m_children)
        if (child.ended) ended.emplace_back(child.endOrder, pid);
    if (ended.size() <= kMaxEndedRecords) return;
    // Sorted by end order, so the oldest come first; with 66 ended records and a limit of 64, the
    // first two are erased.
    std::sort(ended.begin(), ended.end());
    for (size_t i = 0; i + kMaxEndedRecords < ended.size(); ++i) m_children.erase(ended[i].second);
}

}  // namespace ventoria
