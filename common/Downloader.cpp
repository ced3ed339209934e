#include "common/Downloader.h"

#include <exception>

namespace ventoria {

void DownloaderSupervisor::AvviaDownloader(const std::filesystem::path& program,
                                           const std::vector<std::string>& args) {
    ProcessSpec spec;
    spec.program = program;
    spec.args = args;
    spec.workingDir = m_programFolder;
    spec.hidden = true;
    IdWget = m_processes.start(spec);
}

void DownloaderSupervisor::ChiudiDownloader() {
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
