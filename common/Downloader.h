#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Processes.h"

namespace ventoria {

// Starts the command-line downloader hidden in the program folder and stops it later
// when it has not ended cleanly. One per program: IdWget names the download started last.
class DownloaderSupervisor {
public:
    DownloaderSupervisor(Processes& processes, std::filesystem::path programFolder)
        : m_processes(processes), m_programFolder(std::move(programFolder)) {}

    // Starts program with args, hidden, with the program folder as working directory,
    // and keeps its process id in IdWget. Throws the start's Error (53 for a missing
    // program file, 70 when it cannot run); IdWget then keeps its previous value.
    void AvviaDownloader(const std::filesystem::path& program, const std::vector<std::string>& args);

    // Stops the downloader named by IdWget unless it ended with status 0: one still running
    // or ended with another status gets a terminate request with that status as exit code.
    // An id that is not one of this program's processes is skipped. Reports nothing, and
    // does not wait for the end.
    void ChiudiDownloader();

    int32_t idWget() const { return IdWget; }
    const std::filesystem::path& programFolder() const { return m_programFolder; }

    // Process id of the downloader started last; 0 before the first start.
    int32_t IdWget = 0;

private:
    Processes& m_processes;
    std::filesystem::path m_programFolder;
};

// Ends every running process whose image name equals imageName exactly (case-sensitive),
// except this program. Errors of the platform go to the caller.
void TerminaProcesso(Processes& processes, const std::string& imageName);

}  // namespace ventoria
