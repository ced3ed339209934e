/*
 * Tests PosixProcesses, which starts real programs with given arguments and a working folder,
 * reads their exit status by pid, and ends them by pid or by image name. exitStatus gives
 * kStillActive while a child runs and its exit code once it has ended. It gives nullopt for a pid
 * it did not start or no longer records. Each test gets a fresh temporary folder as working
 * directory, removed afterwards.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "platform/Error.h"
#include "platform/posix/PosixProcesses.h"

extern char** environ;

namespace ventoria {
namespace {
namespace fs = std::filesystem;

// The process id plus a random number keeps folder and image names apart between concurrent runs
// and between tests.
std::string randomSuffix() {
    std::random_device rd;
    return std::to_string(getpid()) + "_" + std::to_string(rd() % 1000000000u);
}

// Bounded polling for a real child to end; returns its last status.
std::optional<int32_t> waitForEnd(Processes& p, int32_t pid) {
    // Polls every 10 ms for at most 1000 rounds, about ten seconds, and returns kStillActive if
    // the child outlives that.
    std::optional<int32_t> st = p.exitStatus(pid);
    for (int i = 0; i < 1000 && st == kStillActive; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        st = p.exitStatus(pid);
    }
    return st;
}

class PosixProcessesTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("vt_procs_" + randomSuffix());
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    ProcessLaunch launch(fs::path program, std::vector<std::string> args) {
        // The last field is true here, asking for a hidden child; a later test shows such a child
        // gets /dev/null for its three streams.
        return ProcessLaunch{std::move(program), std::move(args), m_dir, true};
    }
    fs::path m_dir;
    PosixProcesses m_processes;
};

TEST_F(PosixProcessesTest, ArgumentsReachTheProgramUnsplitAndTheExitStatusIsRead) {
    struct Case {
        const char* program;
        std::vector<std::string> args;
        int32_t status;
    };
    // Arguments with blanks or shell syntax must arrive as single, unchanged words. "a b" = "a b"
    // holds, while "$(echo x)" is compared literally with x and differs, giving status 1.
    const Case cases[] = {
        {"/bin/true", {}, 0},
        {"/bin/false", {}, 1},
        {"/usr/bin/test", {"a b", "=", "a b"}, 0},
        {"/usr/bin/test", {"a b", "=", "a"}, 1},
        {"/usr/bin/test", {"$(echo x)", "=", "x"}, 1},
    };
    for (const Case& c : cases) {
        int32_t pid = m_processes.start(launch(c.program, c.args));
        EXPECT_EQ(waitForEnd(m_processes, pid), c.status) << c.program << " " << c.args.size();
    }
}

TEST_F(PosixProcessesTest, RunsInTheWorkingFolder) {
    const std::string odd = "odd name;$(x)&.txt";
    int32_t pid = m_processes.start(launch("/usr/bin/touch", {"plain.txt", odd}));
    ASSERT_EQ(waitForEnd(m_processes, pid), 0);
    EXPECT_TRUE(fs::exists(m_dir / "plain.txt"));
    EXPECT_TRUE(fs::exists(m_dir / odd));
    // No file in the test's own current folder shows the child ran in m_dir rather than in ours.
    EXPECT_FALSE(fs::exists(fs::current_path() / "plain.txt"));
}

TEST_F(PosixProcessesTest, StartFailuresCarryTheirNumbers) {
    std::ofstream(m_dir / "notexec") << "data";
    fs::permissions(m_dir / "notexec", fs::perms::owner_read | fs::perms::owner_write);
    struct Case {
        fs::path program;
        fs::path workingDir;
        int32_t number;
    };
    // Each cause of a failed start maps to an Error number: a missing program, a file without
    // execute permission, a folder given as the program, and a missing working folder.
    const Case cases[] = {
        {m_dir / "wget119", m_dir, err::FileNotFound},
        {m_dir / "notexec", m_dir, err::PermissionDenied},
        {m_dir, m_dir, err::PermissionDenied},
        {"/bin/true", m_dir / "missing", err::PathNotFound},
    };
    for (const Case& c : cases) {
        try {
            m_processes.start(ProcessLaunch{c.program, {}, c.workingDir, true});
            ADD_FAILURE() << "no error for " << c.program;
        } catch (const Error& e) {
            EXPECT_EQ(e.number(), c.number) << c.program;
        }
    }
    // A failed start leaves no record behind.
    EXPECT_EQ(m_processes.recordCount(), 0u);
}

TEST_F(PosixProcessesTest, RunningChildIsTerminated) {
    int32_t pid = m_processes.start(launch("/bin/sleep", {"30"}));
    EXPECT_EQ(m_processes.exitStatus(pid), kStillActive);
    m_processes.terminate(pid, kStillActive);
    // A killed child's status reads as 128 plus the signal number, the way a shell reports it.
    EXPECT_EQ(waitForEnd(m_processes, pid), 128 + SIGKILL);
}

TEST_F(PosixProcessesTest, HiddenChildGetsNullStreamsAndNoOtherDescriptors) {
    // Opened without O_CLOEXEC, so only the launcher's own closing of descriptors keeps it out of
    // the child.
    int leaked = open("/dev/zero", O_RDONLY);  // inheritable on purpose
    ASSERT_GE(leaked, 0);
    int32_t pid = m_processes.start(launch("/bin/sleep", {"30"}));
    close(leaked);
    const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
    // posix_spawn returns once the program is executed, but its dynamic loader opens and closes
    // a descriptor or two of its own before main: the list is read until it settles on the three
    // streams. An inherited descriptor never goes, so the bound ends a failing run.
    const std::vector<std::string> streams{"0", "1", "2"};
    std::vector<std::string> names;
    for (int attempt = 0; attempt < 500; ++attempt) {
        names.clear();
        for (const auto& e : fs::directory_iterator(fds)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        if (names == streams) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(names, streams);
    for (const char* fd : {"0", "1", "2"}) EXPECT_EQ(fs::read_symlink(fds / fd), "/dev/null") << fd;
    m_processes.terminate(pid, kStillActive);
    EXPECT_EQ(waitForEnd(m_processes, pid), 128 + SIGKILL);
}

TEST_F(PosixProcessesTest, EndedChildIsLeftAloneAndKeepsItsStatus) {
    int32_t pid = m_processes.start(launch("/bin/false", {}));
    ASSERT_EQ(waitForEnd(m_processes, pid), 1);
    // terminate on a child that has already ended must neither signal it nor change its recorded
    // status of 1.
    m_processes.terminate(pid, 1);
    EXPECT_EQ(m_processes.exitStatus(pid), 1);
    errno = 0;
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD) << "already reaped: no zombie left";
}

TEST_F(PosixProcessesTest, ProcessNotStartedHereIsNeverTouched) {
    pid_t other = 0;
    char sleepPath[] = "/bin/sleep";
    char seconds[] = "30";
    char* argv[] = {sleepPath, seconds, nullptr};
    // Spawned directly, so PosixProcesses holds no record of this child and must not report on it,
    // signal it or reap it. Pids 0 and -1, which kill would treat as a process group and as every
    // process, must be ignored as well.
    ASSERT_EQ(posix_spawn(&other, sleepPath, nullptr, nullptr, argv, environ), 0);

    EXPECT_EQ(m_processes.exitStatus(other), std::nullopt);
    m_processes.terminate(other, 1);
    m_processes.terminate(0, 1);
    m_processes.terminate(-1, 1);
    EXPECT_EQ(m_processes.exitStatus(other), std::nullopt);

    int st = 0;
    EXPECT_EQ(waitpid(other, &st, WNOHANG), 0) << "still running and not reaped by us";
    kill(other, SIGKILL);
    EXPECT_EQ(waitpid(other, &st, 0), other);
}

TEST_F(PosixProcessesTest, EndedRecordsArePruned) {
    std::vector<int32_t> pids;
    // Six starts beyond the record cap. Once all have ended, only the newest kMaxEndedRecords
    // remain, so the first pid reads as unknown while the last keeps its status 0.
    const size_t n = PosixProcesses::kMaxEndedRecords + 6;
    for (size_t i = 0; i < n; ++i) pids.push_back(m_processes.start(launch("/bin/true", {})));
    for (int32_t pid : pids) waitForEnd(m_processes, pid);
    EXPECT_EQ(m_processes.recordCount(), PosixProcesses::kMaxEndedRecords);
    EXPECT_EQ(m_processes.exitStatus(pids.back()), 0);
    EXPECT_EQ(m_processes.exitStatus(pids.front()), std::nullopt);
}

TEST_F(PosixProcessesTest, TerminateByImageNameEndsExactlyTheMatchingName) {
    const std::string suffix = randomSuffix();
    const std::string name = "vtImg_" + suffix;
    const std::string otherCase = "VTIMG_" + suffix;
    // Two copies of sleep whose names differ only in letter case. Matching is case-sensitive, so
    // only the exact name is ended, and a second call finds nothing left.
    for (const std::string& n : {name, otherCase}) {
        fs::copy_file("/bin/sleep", m_dir / n);
        fs::permissions(m_dir / n, fs::perms::owner_all);
    }
    int32_t matching = m_processes.start(launch(m_dir / name, {"30"}));
    int32_t differing = m_processes.start(launch(m_dir / otherCase, {"30"}));

    EXPECT_EQ(m_processes.terminateByImageName(name), 1);
    EXPECT_EQ(waitForEnd(m_processes, matching), 128 + SIGKILL);
    EXPECT_EQ(m_processes.exitStatus(differing), kStillActive);

    m_processes.terminate(differing, 1);
    EXPECT_EQ(waitForEnd(m_processes, differing), 128 + SIGKILL);
    EXPECT_EQ(m_processes.terminateByImageName(name), 0);
}

TEST_F(PosixProcessesTest, CurrentProcessIdIsOurs) {
    EXPECT_EQ(m_processes.currentProcessId(), getpid());
}

}  // namespace
}  // namespace ventoria
