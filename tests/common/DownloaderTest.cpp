/*
 * Checks DownloaderSupervisor against real POSIX processes. Each test gets a fresh temporary
 * folder and starts small system programs (touch, true, false, sleep) as the downloader, then
 * watches their statuses through the Processes interface. NotingProcesses passes every terminate
 * on to the real implementation and records its pid and code, so a test can tell which processes
 * ChiudiDownloader or TerminaProcesso asked to stop.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "common/Downloader.h"
#include "platform/Error.h"
#include "platform/posix/PosixProcesses.h"

// The process environment, handed to posix_spawn so the unrelated child inherits it.
extern char** environ;

namespace ventoria {
namespace {
namespace fs = std::filesystem;

// The real processes, with a note of every terminate request.
class NotingProcesses : public PosixProcesses {
public:
    void terminate(int32_t pid, int32_t exitCode) override {
        requests.push_back({pid, exitCode});
        PosixProcesses::terminate(pid, exitCode);
    }
    std::vector<std::pair<int32_t, int32_t>> requests;
};

// Polls every 10 ms, up to 1000 times (about 10 s), and returns the last status seen: kStillActive
// if the process is still running then.
std::optional<int32_t> waitForEnd(Processes& p, int32_t pid) {
    std::optional<int32_t> st = p.exitStatus(pid);
    for (int i = 0; i < 1000 && st == kStillActive; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        st = p.exitStatus(pid);
    }
    return st;
}

class DownloaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        // The pid and a random number keep the folders of parallel runs apart.
        m_folder = fs::temp_directory_path() /
                   ("vt_dl_" + std::to_string(getpid()) + "_" + std::to_string(rd() % 1000000000u));
        fs::create_directories(m_folder);
    }
    void TearDown() override { fs::remove_all(m_folder); }
    fs::path m_folder;
    NotingProcesses m_processes;
};

TEST_F(DownloaderTest, StartsHiddenInTheProgramFolderAndKeepsTheId) {
    DownloaderSupervisor d(m_processes, m_folder);
    EXPECT_EQ(d.IdWget, 0);
    // The file name is relative, so its appearing in m_folder shows that the process runs with
    // that folder as its working directory.
    d.AvviaDownloader("/usr/bin/touch", {"filemeteo.txt"});
    EXPECT_GT(d.IdWget, 0);
    EXPECT_EQ(d.idWget(), d.IdWget);
    EXPECT_EQ(waitForEnd(m_processes, d.IdWget), 0);
    EXPECT_TRUE(fs::exists(m_folder / "filemeteo.txt"));
}

TEST_F(DownloaderTest, ChiudiDownloaderStopsOnlyWhatDidNotEndCleanly) {
    struct Case {
        const char* program;
        std::vector<std::string> args;
        bool waitFirst;
        bool terminateRequested;
        int32_t requestCode;
        int32_t finalStatus;
    };
    // In these cases, a process that ended with 0 is left alone. One that ended with 1 still gets
    // a terminate request carrying its own status. One still running is sent kStillActive as the
    // code and ends killed, with 128 + SIGKILL.
    const Case cases[] = {
        {"/bin/true", {}, true, false, 0, 0},
        {"/bin/false", {}, true, true, 1, 1},
        {"/bin/sleep", {"30"}, false, true, kStillActive, 128 + SIGKILL},
    };
    for (const Case& c : cases) {
        // Requests from the previous case are cleared so that each case counts only its own.
        m_processes.requests.clear();
        DownloaderSupervisor d(m_processes, m_folder);
        d.AvviaDownloader(c.program, c.args);
        if (c.waitFirst) waitForEnd(m_processes, d.IdWget);
        d.ChiudiDownloader();
        if (c.terminateRequested) {
            ASSERT_EQ(m_processes.requests.size(), 1u) << c.program;
            EXPECT_EQ(m_processes.requests[0], std::make_pair(d.IdWget, c.requestCode)) << c.program;
        } else {
            EXPECT_TRUE(m_processes.requests.empty()) << c.program;
        }
        EXPECT_EQ(waitForEnd(m_processes, d.IdWget), c.finalStatus) << c.program;
    }
}

TEST_F(DownloaderTest, FailedStartThrowsAndKeepsThePreviousId) {
    DownloaderSupervisor d(m_processes, m_folder);
    d.AvviaDownloader("/bin/true", {});
    const int32_t previous = d.IdWget;
    ASSERT_EQ(waitForEnd(m_processes, previous), 0);
    try {
        // No such program exists in the fresh folder, so the start fails with FileNotFound.
        d.AvviaDownloader(m_folder / "wget119", {"--no-check-certificate", "https://example.invalid/x"});
        FAIL() << "a missing downloader must not start";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), err::FileNotFound);
    }
    // A failed start keeps the last id. That process ended with 0, so ChiudiDownloader asks
    // nothing.
    EXPECT_EQ(d.IdWget, previous);
    d.ChiudiDownloader();
    EXPECT_TRUE(m_processes.requests.empty());
}

TEST_F(DownloaderTest, ChiudiDownloaderNeverTouchesAProcessThatIsNotOurs) {
    pid_t other = 0;
    char sleepPath[] = "/bin/sleep";
    char seconds[] = "30";
    char* argv[] = {sleepPath, seconds, nullptr};
    ASSERT_EQ(posix_spawn(&other, sleepPath, nullptr, nullptr, argv, environ), 0);

    DownloaderSupervisor d(m_processes, m_folder);
    d.ChiudiDownloader();  // nothing started yet
    d.IdWget = other;      // an old id the system has given to someone else
    d.ChiudiDownloader();
    EXPECT_TRUE(m_processes.requests.empty());
    int st = 0;
    // waitpid with WNOHANG returns 0 while the child is still running.
    EXPECT_EQ(waitpid(other, &st, WNOHANG), 0) << "still running";
    // The test ends and reaps its own child so that no stray sleep is left.
    kill(other, SIGKILL);
    waitpid(other, &st, 0);
}

TEST_F(DownloaderTest, TerminaProcessoEndsEveryProcessOfTheImage) {
    std::random_device rd;
    // A unique image name, so that only the two processes started here match it.
    const std::string name = "vtDl_" + std::to_string(getpid()) + "_" + std::to_string(rd() % 1000000u);
    fs::copy_file("/bin/sleep", m_folder / name);
    // The copy needs the execute bit to be started.
    fs::permissions(m_folder / name, fs::perms::owner_all);
    DownloaderSupervisor d(m_processes, m_folder);
    d.AvviaDownloader(m_folder / name, {"30"});
    const int32_t first = d.IdWget;
    d.AvviaDownloader(m_folder / name, {"30"});
    // No id is passed: both processes are found by their image name alone.
    TerminaProcesso(m_processes, name);
    EXPECT_EQ(waitForEnd(m_processes, first), 128 + SIGKILL);
    EXPECT_EQ(waitForEnd(m_processes, d.IdWget), 128 + SIGKILL);
}

}  // namespace
}  // namespace ventoria
