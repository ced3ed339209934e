/*
 * Starts a downloader process hidden in the program folder, keeps its id in IdWget, and later asks
 * Processes to terminate it when it reports a non-zero exit status. A free function ends processes
 * by image name.
 */
#include "common/Downloader.h"

#include <exception>

namespace ventoria {

void DownloaderSupervisor::AvviaDownloader(const std::filesystem::path& program,
                                           const std::vector<std::string>& args) {
    ProcessLaunch launch;
    launch.program = program;
    launch.args = args;
    launch.workingDir = m_programFolder;
    launch.hidden = true;
    // IdWget is assigned only after start returns, so a throwing start leaves the earlier id.
    IdWget = m_processes.start(launch);
}

void DownloaderSupervisor::ChiudiDownloader() {
    // An id of 0 or below means no download was started, so there is nothing to stop.
    if (IdWget <= 0) return;
    try {
        std::optional<int32_t> status = m_processes.exitStatus(IdWget);
        if (!status) return;
        if (*status != 0) m_processes.terminate(IdWget, *status);
    } catch (const std::exception&) {
        // A process that cannot be opened or stopped is skipped.
    }
}

void TerminaProcesso(Processes& processes, const std::string& imageName) {
    processes.terminateByImageName(imageName);
}

}  // namespace ventoria
