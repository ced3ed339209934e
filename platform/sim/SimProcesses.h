#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Processes.h"
#include "platform/Timeline.h"

namespace ventoria {

class VirtualEventLoop;

// Processes in virtual time, for the simulation and for tests. A program whose file-name
// stem is "wget119" or "wget" stands in for the downloader: it fetches the address (the
// first argument not starting with "-") from the table set by serve() and, when its time
// is up, writes the bytes to "--output-document=F" (relative to the working folder) or to
// the last segment of the address, as the downloader names it. Any other program runs for
// a set time and ends with a set status. Timeline kinds: "process-start" {pid, program,
// args}, "process-end" {pid, status}, "process-terminate" {pid}, "terminate-image"
// {name, count}.
class SimProcesses : public Processes {
public:
    struct Started {
        int32_t pid = 0;
        std::filesystem::path program;
        std::vector<std::string> args;
        std::filesystem::path workingDir;
    };

    static constexpr int32_t kFirstPid = 1000;
    static constexpr int32_t kOwnPid = 100;
    static constexpr int64_t kDefaultDownloadMs = 500;
    static constexpr int64_t kDefaultProgramMs = 100;
    // Download statuses of the stand-in: 0 done, 3 output not writable, 8 server error.
    static constexpr int32_t kDownloadFailed = 8;
    static constexpr int32_t kOutputError = 3;
    // A process ended by terminateByImageName, or by a terminate code of 0 or kStillActive
    // (which would read as a clean end or as still running), reads as killed.
    static constexpr int32_t kKilled = 137;

    explicit SimProcesses(VirtualEventLoop& loop, Timeline* timeline = nullptr);
    ~SimProcesses() override;

    // Throws Error(53) when a stand-in downloader's program file does not exist.
    int32_t start(const ProcessLaunch& launch) override;
    std::optional<int32_t> exitStatus(int32_t pid) override;
    // A running simulated process ends at once with exitCode and writes nothing more.
    void terminate(int32_t pid, int32_t exitCode) override;
    // Ends every running simulated process whose program file name equals imageName and
    // runs the handlers registered for it; counts both.
    int terminateByImageName(const std::string& imageName) override;
    int32_t currentProcessId() const override { return kOwnPid; }

    // Serves url: after durationMs the stand-in copies fixture's bytes to its output and
    // ends with 0. Without a fixture (and for an address never served) it ends with 8 after
    // durationMs (kDefaultDownloadMs for an unknown address) and writes nothing.
    void serve(const std::string& url, std::optional<std::filesystem::path> fixture,
               int64_t durationMs = kDefaultDownloadMs);
    // How a program of that file-name stem behaves; durationMs < 0 runs until terminated.
    void setProgramBehaviour(const std::string& stem, int64_t durationMs, int32_t exitCode);
    // onTerminate runs whenever terminateByImageName(imageName) is called (a simulated
    // program that is not a process here, such as the EchoLink node).
    void registerImage(const std::string& imageName, std::function<void()> onTerminate);

    // What was started, in order: the latest starts, at least kStartsKept of them, so that a
    // long run keeps its memory flat. The records of processes that ended that many starts ago
    // are let go as well.
    static constexpr size_t kStartsKept = 1024;
    std::vector<Started> started() const { return m_started; }
    // Forgets the processes that have ended and the list of starts, so that a long run keeps
    // its memory flat; an ended process then reads as one whose record is gone.
    void forgetEnded();
    bool isRunning(int32_t pid) const;

    // The file name the downloader gives a download without an output option: the last
    // path segment of the address with its query ("index.html" when there is none).
    static std::string remoteFileName(const std::string& url);

private:
    struct Proc {
        std::string imageName;
        bool ended = false;
        int32_t status = kStillActive;
    };
    struct Served {
        std::optional<std::filesystem::path> fixture;
        int64_t durationMs = kDefaultDownloadMs;
    };
    struct Behaviour {
        int64_t durationMs = kDefaultProgramMs;
        int32_t exitCode = 0;
    };
    void startDownload(int32_t pid, const ProcessLaunch& launch);
    // Writes the served bytes to the download's output; returns the exit status.
    int32_t finishDownload(const std::string& url, const std::optional<std::filesystem::path>& output,
                           const std::filesystem::path& workingDir);
    void endAfter(int32_t pid, int64_t delayMs, std::function<int32_t()> work);
    void end(int32_t pid, int32_t status);
    void record(const std::string& kind, const nlohmann::json& details);

    VirtualEventLoop& m_loop;
    Timeline* m_timeline;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    int32_t m_nextPid = kFirstPid;
    std::map<int32_t, Proc> m_procs;
    std::vector<Started> m_started;
    std::map<std::string, Served> m_served;
    std::map<std::string, Behaviour> m_behaviour;
    std::multimap<std::string, std::function<void()>> m_images;
};

}  // namespace ventoria
