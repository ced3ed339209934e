/*
 * Tests SimProcesses, a simulated process table driven by a virtual event loop. Starting the
 * downloader acts as a download. An address registered with serve ends after its given time and
 * writes the served file's content to the output. An unserved address, or one served without a
 * file, ends with kDownloadFailed. Other programs end after kDefaultDownloadMs' counterpart,
 * kDefaultProgramMs, unless setProgramBehaviour gives their name another course. Starts, ends and
 * terminations are logged to an optional Timeline.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/Error.h"
#include "platform/sim/SimProcesses.h"
#include "platform/sim/VirtualEventLoop.h"

namespace ventoria {
namespace {
namespace fs = std::filesystem;

// Keeps every entry in order, so tests can check kind and details by index.
class RecordingTimeline : public Timeline {
public:
    void record(const std::string& kind, const nlohmann::json& details) override {
        entries.push_back({kind, details});
    }
    std::vector<std::pair<std::string, nlohmann::json>> entries;
};

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class SimProcessesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        m_folder = fs::temp_directory_path() /
                   ("vt_sim_" + std::to_string(getpid()) + "_" + std::to_string(rd() % 1000000000u));
        fs::create_directories(m_folder);
        // Only the file's presence matters here: starting a downloader whose file is missing
        // throws FileNotFound, as a later test shows.
        std::ofstream(m_folder / "wget119") << "stand-in";
        std::ofstream(m_fixture = m_folder / "fixture.html") << "<html>previsioni</html>";
    }
    void TearDown() override { fs::remove_all(m_folder); }
    int32_t startWget(std::vector<std::string> args) {
        return m_processes.start(ProcessLaunch{m_folder / "wget119", std::move(args), m_folder, true});
    }
    const std::string m_url = "https://meteo.test/box/previsioni.php?citta=123&type=tri1";
    fs::path m_folder;
    fs::path m_fixture;
    VirtualEventLoop m_loop;
    RecordingTimeline m_timeline;
    SimProcesses m_processes{m_loop, &m_timeline};
};

TEST_F(SimProcessesTest, ServedAddressIsWrittenWhenItsTimeIsUp) {
    m_processes.serve(m_url, m_fixture, 3000);
    int32_t pid = startWget({"--no-check-certificate", m_url, "--output-document=filemeteo.txt"});
    EXPECT_EQ(pid, SimProcesses::kFirstPid);
    m_loop.runFor(2999);
    EXPECT_EQ(m_processes.exitStatus(pid), kStillActive);
    // The output file exists, empty, from the start and gets its content only when the download
    // ends at 3000 ms.
    EXPECT_TRUE(fs::exists(m_folder / "filemeteo.txt"));
    EXPECT_EQ(fs::file_size(m_folder / "filemeteo.txt"), 0u);
    m_loop.runFor(1);
    EXPECT_EQ(m_processes.exitStatus(pid), 0);
    EXPECT_EQ(readAll(m_folder / "filemeteo.txt"), "<html>previsioni</html>");

    // Exactly two entries: the start, whose args hold the URL at index 1 after the option, and the
    // end with status 0.
    ASSERT_EQ(m_timeline.entries.size(), 2u);
    EXPECT_EQ(m_timeline.entries[0].first, "process-start");
    EXPECT_EQ(m_timeline.entries[0].second["pid"], pid);
    EXPECT_EQ(m_timeline.entries[0].second["args"][1], m_url);
    EXPECT_EQ(m_timeline.entries[1].first, "process-end");
    EXPECT_EQ(m_timeline.entries[1].second["status"], 0);
}

TEST_F(SimProcessesTest, TerminatedDownloadWritesNothingMore) {
    m_processes.serve(m_url, m_fixture, 3000);
    int32_t pid = startWget({"--no-check-certificate", m_url, "--output-document=filemeteo.txt"});
    m_loop.runFor(1000);
    // Killing before the served time ends sets kKilled at once and cancels the pending write, so
    // the file stays empty even after 3000 ms have passed.
    m_processes.terminate(pid, kStillActive);
    EXPECT_EQ(m_processes.exitStatus(pid), SimProcesses::kKilled);
    m_loop.runFor(5000);
    EXPECT_EQ(m_processes.exitStatus(pid), SimProcesses::kKilled);
    EXPECT_EQ(fs::file_size(m_folder / "filemeteo.txt"), 0u);
    EXPECT_EQ(m_timeline.entries[1].first, "process-terminate");

    // An unserved address fails after kDefaultDownloadMs. terminate on an ended process or an
    // unknown pid changes nothing.
    int32_t failed = startWget({"https://meteo.test/none", "--output-document=x"});
    m_loop.runFor(SimProcesses::kDefaultDownloadMs);
    m_processes.terminate(failed, 5);  // ended already: no effect
    EXPECT_EQ(m_processes.exitStatus(failed), SimProcesses::kDownloadFailed);
    m_processes.terminate(12345, 1);
    EXPECT_EQ(m_processes.exitStatus(12345), std::nullopt);
}

TEST_F(SimProcessesTest, FailedDownloadEndsWithStatus8AndWritesNothing) {
    m_processes.serve("http://meteo.test/gone.png", std::nullopt, 2000);
    struct Case {
        std::vector<std::string> args;
        int64_t duration;
        bool emptyOutput;
    };
    // gone.png is served with no file, so it fails after its own 2000 ms; unknown.png is unserved
    // and takes the default time. Without an output option nothing is written; with one, the named
    // file is created empty and stays that way.
    const Case cases[] = {
        {{"http://meteo.test/gone.png"}, 2000, false},
        {{"http://meteo.test/unknown.png"}, SimProcesses::kDefaultDownloadMs, false},
        {{"http://meteo.test/unknown.png", "--output-document=map.png"},
         SimProcesses::kDefaultDownloadMs,
         true},
    };
    for (const Case& c : cases) {
        int32_t pid = startWget(c.args);
        m_loop.runFor(c.duration - 1);
        EXPECT_EQ(m_processes.exitStatus(pid), kStillActive);
        m_loop.runFor(1);
        EXPECT_EQ(m_processes.exitStatus(pid), SimProcesses::kDownloadFailed);
        EXPECT_FALSE(fs::exists(m_folder / "gone.png"));
        EXPECT_FALSE(fs::exists(m_folder / "unknown.png"));
        EXPECT_EQ(fs::exists(m_folder / "map.png"), c.emptyOutput);
    }
    EXPECT_EQ(fs::file_size(m_folder / "map.png"), 0u);
}

TEST_F(SimProcessesTest, WithoutOutputOptionTheRemoteNameIsUsed) {
    // remoteFileName resolves "..", takes the last path segment with its query and drops any
    // fragment. No file name, a trailing slash, or a path that resolves to the root all give
    // index.html.
    const std::pair<const char*, const char*> names[] = {
        {"http://maker.test/files/ventoria.ver", "ventoria.ver"},
        {"https://meteo.test/box/previsioni.php?citta=123&type=sea1", "previsioni.php?citta=123&type=sea1"},
        {"https://meteo.test/a/b/../c.gif#top", "c.gif"},
        {"http://maker.test", "index.html"},
        {"http://maker.test/files/", "index.html"},
        {"http://maker.test/..", "index.html"},
    };
    for (auto [url, name] : names) EXPECT_EQ(SimProcesses::remoteFileName(url), name) << url;

    const std::string ver = "http://maker.test/files/ventoria.ver";
    m_processes.serve(ver, m_fixture, 100);
    startWget({"--no-check-certificate", ver});
    // Both downloads end at 100 ms under the same name; the one that finds the file already there
    // writes ventoria.ver.1 instead.
    startWget({"--no-check-certificate", ver});
    m_loop.runFor(100);
    EXPECT_EQ(readAll(m_folder / "ventoria.ver"), "<html>previsioni</html>");
    EXPECT_TRUE(fs::exists(m_folder / "ventoria.ver.1"))
        << "an existing file is kept, as the downloader does";
}

TEST_F(SimProcessesTest, MissingDownloaderFileThrows53AndOtherProgramsRun) {
    try {
        m_processes.start(ProcessLaunch{m_folder / "wget", {"http://maker.test/x"}, m_folder, true});
        FAIL() << "no downloader file, no start";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), err::FileNotFound);
    }
    // The failed start records no process and logs no timeline entry.
    EXPECT_TRUE(m_processes.started().empty());
    EXPECT_TRUE(m_timeline.entries.empty());

    m_processes.setProgramBehaviour("Ventoria", -1, 0);
    int32_t updater = m_processes.start(ProcessLaunch{m_folder / "aggiorna_brezzolo", {}, m_folder, true});
    int32_t main = m_processes.start(ProcessLaunch{m_folder / "Ventoria", {"x"}, m_folder, false});
    // Successive starts take consecutive pids.
    EXPECT_EQ(main, updater + 1);
    m_loop.runFor(SimProcesses::kDefaultProgramMs);
    EXPECT_EQ(m_processes.exitStatus(updater), 0);
    m_loop.runFor(60000);
    EXPECT_EQ(m_processes.exitStatus(main), kStillActive);

    auto started = m_processes.started();
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[1].pid, main);
    EXPECT_EQ(started[1].program, m_folder / "Ventoria");
    EXPECT_EQ(started[1].args, std::vector<std::string>{"x"});
    EXPECT_EQ(started[1].workingDir, m_folder);
}

TEST_F(SimProcessesTest, TerminateByImageNameEndsMatchingProcessesAndRunsImageHandlers) {
    int echoLinkStops = 0;
    // registerImage ties a handler to an image name that has no process behind it;
    // terminateByImageName counts it as one ended image and runs the handler. Names match
    // case-sensitively, so "WGET119" and "echolink.exe" end nothing.
    m_processes.registerImage("EchoLink.exe", [&] { ++echoLinkStops; });
    m_processes.setProgramBehaviour("Ventoria", -1, 0);
    int32_t a = startWget({"http://maker.test/a"});
    int32_t b = startWget({"http://maker.test/b"});
    int32_t other = m_processes.start(ProcessLaunch{m_folder / "Ventoria", {}, m_folder, true});

    EXPECT_EQ(m_processes.terminateByImageName("WGET119"), 0);
    EXPECT_EQ(m_processes.terminateByImageName("wget119"), 2);
    EXPECT_EQ(m_processes.exitStatus(a), SimProcesses::kKilled);
    EXPECT_EQ(m_processes.exitStatus(b), SimProcesses::kKilled);
    EXPECT_EQ(m_processes.exitStatus(other), kStillActive);
    EXPECT_EQ(echoLinkStops, 0);

    EXPECT_EQ(m_processes.terminateByImageName("echolink.exe"), 0);
    EXPECT_EQ(m_processes.terminateByImageName("EchoLink.exe"), 1);
    EXPECT_EQ(echoLinkStops, 1);
    EXPECT_EQ(m_timeline.entries.back().first, "terminate-image");
    EXPECT_EQ(m_timeline.entries.back().second["count"], 1);
}

TEST_F(SimProcessesTest, PendingEndsAreDroppedWhenTheProcessesGo) {
    {
        // Destroying a SimProcesses drops its pending process ends from the shared loop, which
        // must still run afterwards with runFor returning true.
        SimProcesses shortLived(m_loop);
        shortLived.start(ProcessLaunch{m_folder / "aggiorna_brezzolo", {}, m_folder, true});
    }
    EXPECT_TRUE(m_loop.runFor(1000));
}

TEST_F(SimProcessesTest, ALongRunKeepsTheLatestStartsAndLetsOldEndedProcessesGo) {
    m_processes.setProgramBehaviour("aggiorna_brezzolo", 0, 0);
    const int32_t first =
        m_processes.start(ProcessLaunch{m_folder / "aggiorna_brezzolo", {}, m_folder, true});
    m_loop.runFor(1);
    int32_t last = first;
    // Five times kStartsKept starts, each ended by a 1 ms run before the next. The list of starts
    // is pruned to between kStartsKept and twice that many, keeping the newest, consecutive pids
    // up to last.
    for (size_t i = 1; i < 5 * SimProcesses::kStartsKept; ++i) {
        last = m_processes.start(ProcessLaunch{m_folder / "aggiorna_brezzolo", {}, m_folder, true});
        m_loop.runFor(1);
    }
    const auto started = m_processes.started();
    EXPECT_GE(started.size(), SimProcesses::kStartsKept);
    EXPECT_LT(started.size(), 2 * SimProcesses::kStartsKept);
    EXPECT_EQ(started.back().pid, last);
    EXPECT_EQ(started.front().pid, last - int32_t(started.size()) + 1);
    // The latest ended processes still tell how they ended; one ended thousands of starts ago
    // reads as gone.
    EXPECT_EQ(m_processes.exitStatus(last), 0);
    EXPECT_EQ(m_processes.exitStatus(last - 10), 0);
    EXPECT_EQ(m_processes.exitStatus(first), std::nullopt);
}

}  // namespace
}  // namespace ventoria
