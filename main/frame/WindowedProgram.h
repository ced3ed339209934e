#pragma once
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "platform/WindowToolkit.h"

namespace ventoria {

// Ventoria's command line, the same for every system it runs on.
struct ProgramOptions {
    std::string simulate;
    std::string timelineFile;
    std::string screenshot;
    double quitAfter = -1;
    std::string nodeSetup;
    std::string nodeControl;
    std::string recordings;
    std::string events;
};

// The usage text (it names the installation folder of the system it is built for).
void ventoriaUsage(std::ostream& out);
// The arguments after the program's name (UTF-8); false when one is not understood.
bool parseProgramOptions(const std::vector<std::string>& args, ProgramOptions& o);
// --simulate: the scenario in virtual time, its timeline to --timeline or to out. Returns the
// exit status (2 when the scenario cannot be read).
int simulateScenario(const ProgramOptions& o, std::ostream& out, std::ostream& err);

// The program in real time on a toolkit: the installation values (the first-run form when
// there are none), the node the installation chooses, the main window with its splash and
// download windows, the timed events of --events and the end of --quit-after/--screenshot.
// folder is the program's folder, devFolder the build's staged folder that is accepted beside
// the installation folder. Returns the exit status.
int runWindowedVentoria(const ProgramOptions& o, WindowToolkit& toolkit, const std::filesystem::path& folder,
                        const std::filesystem::path& devFolder, std::ostream& err);

}  // namespace ventoria
