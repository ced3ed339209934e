/*
 * Simulates processes on the virtual event loop. start() hands out a pid, records the start and
 * schedules the end through endAfter, which runs the end work after a delay unless the process was
 * already ended or this object is gone. Downloader starts read their arguments and create the
 * output file at once; when time is up they copy the served fixture. Other programs end with the
 * status set for their stem. exitStatus, terminate and terminateByImageName read and change the
 * same pid table, and each change goes to the timeline when one is set.
 */
#include "platform/sim/SimProcesses.h"

#include <fstream>
#include <system_error>

#include "platform/Error.h"
#include "platform/sim/VirtualEventLoop.h"

namespace ventoria {
namespace fs = std::filesystem;

namespace {

// Only the stem is compared, so "wget.exe" or "wget119.exe" in any folder counts as the
// downloader.
bool isDownloaderStem(const std::string& stem) {
    return stem == "wget119" || stem == "wget";
}

// The downloader keeps an existing file and names the new one "name.1", "name.2", ...
fs::path unusedName(const fs::path& wanted) {
    std::error_code ec;
    // symlink_status makes a dangling link count as taken; an error reads as not existing. E.g.
    // with "a.zip" present and "a.zip.1" free, the result is "a.zip.1".
    if (!fs::exists(fs::symlink_status(wanted, ec))) return wanted;
    for (int n = 1;; ++n) {
        fs::path candidate = wanted;
        candidate += "." + std::to_string(n);
        if (!fs::exists(fs::symlink_status(candidate, ec))) return candidate;
    }
}

bool copyBytes(const fs::path& from, const fs::path& to) {
    std::ifstream in(from, std::ios::binary);
    if (!in) return false;
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    // The whole stream is copied; success depends only on the output stream surviving the flush.
    out << in.rdbuf();
    return bool(out.flush());
}

}  // namespace

SimProcesses::SimProcesses(VirtualEventLoop& loop, Timeline* timeline) : m_loop(loop), m_timeline(timeline) {}

SimProcesses::~SimProcesses() = default;

std::string SimProcesses::remoteFileName(const std::string& url) {
    std::string rest = url.substr(0, url.find('#'));
    auto scheme = rest.find("://");
    if (scheme != std::string::npos) rest = rest.substr(scheme + 3);
    std::string query;
    auto q = rest.find('?');
    if (q != std::string::npos) {
        query = rest.substr(q + 1);
        rest = rest.substr(0, q);
    }
    auto firstSlash = rest.find('/');
    std::string path = firstSlash == std::string::npos ? std::string() : rest.substr(firstSlash);
    std::string segment = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    if (segment.empty() || segment == "." || segment == "..") segment = "index.html";
    return query.empty() ? segment : segment + "?" + query;
}

int32_t SimProcesses::start(const ProcessLaunch& launch) {
    std::string stem = launch.program.stem().string();
    bool downloader = isDownloaderStem(stem);
    std::error_code ec;
    // Only the downloader needs its program file to exist; other programs start without any file
    // check.
    if (downloader && !fs::is_regular_file(launch.program, ec))
        throw Error(err::FileNotFound, "File not found: " + launch.program.string());

    int32_t pid = m_nextPid++;
    // Once 2 * kStartsKept starts are held, the oldest are cut to kStartsKept - 1, and the push
    // below brings the count back to kStartsKept. E.g. at pid 5000, ended records with a pid below
    // 3976 are dropped, while running ones stay.
    if (m_started.size() >= 2 * kStartsKept) {
        m_started.erase(m_started.begin(), m_started.end() - std::ptrdiff_t(kStartsKept) + 1);
        std::erase_if(m_procs, [pid](const auto& entry) {
            return entry.second.ended && entry.first < pid - int32_t(kStartsKept);
        });
    }
    m_procs[pid] = Proc{launch.program.filename().string()};
    m_started.push_back({pid, launch.program, launch.args, launch.workingDir});
    record("process-start", {{"pid", pid}, {"program", launch.program.string()}, {"args", launch.args}});

    if (downloader) {
        startDownload(pid, launch);
    } else {
        // A stem with no behaviour set runs kDefaultProgramMs and ends with 0; a negative duration
        // schedules no end, so only terminate can end it.
        Behaviour b;
        if (auto it = m_behaviour.find(stem); it != m_behaviour.end()) b = it->second;
        if (b.durationMs >= 0) {
            int32_t code = b.exitCode;
            endAfter(pid, b.durationMs, [code] { return code; });
        }
    }
    return pid;
}

void SimProcesses::startDownload(int32_t pid, const ProcessLaunch& launch) {
    std::string url;
    std::optional<fs::path> output;
    const std::string outputOption = "--output-document=";
    for (const std::string& a : launch.args) {
        // rfind at position 0 is a prefix test. The last output option wins, and the address is
        // the first non-empty argument not starting with "-".
        if (a.rfind(outputOption, 0) == 0) {
            output = launch.workingDir / a.substr(outputOption.size());
        } else if (url.empty() && !a.empty() && a[0] != '-') {
            url = a;
        }
    }
    auto served = m_served.find(url);
    int64_t duration = served == m_served.end() ? kDefaultDownloadMs : served->second.durationMs;
    if (output) {
        // The output document is opened (and emptied) before the transfer starts.
        std::ofstream create(*output, std::ios::binary | std::ios::trunc);
        if (!create) {
            endAfter(pid, 0, [] { return kOutputError; });
            return;
        }
    }
    fs::path workingDir = launch.workingDir;
    // Copies of url, output and workingDir are captured because launch is a reference that ends
    // with start(). The served entry is looked up again at the end, so a serve() during the
    // transfer decides the result.
    endAfter(pid, duration,
             [this, url, output, workingDir] { return finishDownload(url, output, workingDir); });
}

int32_t SimProcesses::finishDownload(const std::string& url, const std::optional<fs::path>& output,
                                     const fs::path& workingDir) {
    auto served = m_served.find(url);
    if (served == m_served.end() || !served->second.fixture) return kDownloadFailed;
    fs::path target = output ? *output : unusedName(workingDir / remoteFileName(url));
    // A served address without a fixture gives kDownloadFailed (8); a fixture that cannot be read,
    // or a target that cannot be written, gives kOutputError (3).
    return copyBytes(*served->second.fixture, target) ? 0 : kOutputError;
}

void SimProcesses::endAfter(int32_t pid, int64_t delayMs, std::function<int32_t()> work) {
    // The weak copy of m_alive expires when this object is destroyed, so an end that fires later
    // does nothing.
    std::weak_ptr<int> alive = m_alive;
    m_loop.schedule(
        m_loop.nowMs() + delayMs,
        [this, alive, pid, work = std::move(work)] {
            // Also skips the end when terminate() has already ended the process.
            if (alive.expired() || !isRunning(pid)) return;
            end(pid, work());
        },
        "process " + std::to_string(pid) + " ends");
}

void SimProcesses::end(int32_t pid, int32_t status) {
    Proc& p = m_procs[pid];
    p.ended = true;
    p.status = status;
    record("process-end", {{"pid", pid}, {"status", status}});
}

std::optional<int32_t> SimProcesses::exitStatus(int32_t pid) {
    auto it = m_procs.find(pid);
    if (it == m_procs.end()) return std::nullopt;
    // An unknown or forgotten pid reads as nullopt; a running one reads as kStillActive.
    return it->second.ended ? it->second.status : kStillActive;
}

void SimProcesses::forgetEnded() {
    std::erase_if(m_procs, [](const auto& entry) { return entry.second.ended; });
    m_started.clear();
}

bool SimProcesses::isRunning(int32_t pid) const {
    auto it = m_procs.find(pid);
    return it != m_procs.end() && !it->second.ended;
}

void SimProcesses::terminate(int32_t pid, int32_t exitCode) {
    if (!isRunning(pid)) return;
    record("process-terminate", {{"pid", pid}});
    // E.g. terminate(pid, 0) stores 137, since 0 would read as a clean end.
    end(pid, exitCode == 0 || exitCode == kStillActive ? kKilled : exitCode);
}

int SimProcesses::terminateByImageName(const std::string& imageName) {
    std::vector<int32_t> matches;
    for (const auto& [pid, p] : m_procs)
        if (!p.ended && p.imageName == imageName) matches.push_back(pid);
    for (int32_t pid : matches) terminate(pid, kKilled);
    // The handlers are copied out before any runs, and the count is taken and recorded first. A
    // handler is counted even when no process matches.
    std::vector<std::function<void()>> handlers;
    auto [from, to] = m_images.equal_range(imageName);
    for (auto it = from; it != to; ++it) handlers.push_back(it->second);
    int count = int(matches.size() + handlers.size());
    record("terminate-image", {{"name", imageName}, {"count", count}});
    for (auto& h : handlers) h();
    return count;
}

void SimProcesses::serve(const std::string& url, std::optional<fs::path> fixture, int64_t durationMs) {
    m_served[url] = Served{std::move(fixture), durationMs};
}

void SimProcesses::setProgramBehaviour(const std::string& stem, int64_t durationMs, int32_t exitCode) {
    m_behaviour[stem] = Behaviour{durationMs, exitCode};
}

void SimProcesses::registerImage(const std::string& imageName, std::function<void()> onTerminate) {
    m_images.emplace(imageName, std::move(onTerminate));
}

void SimProcesses::record(const std::string& kind, const nlohmann::json& details) {
    if (m_timeline) m_timeline->record(kind, details);
}

}  // namespace ventoria
