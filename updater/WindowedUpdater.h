#pragma once
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "platform/WindowToolkit.h"

namespace ventoria {

// aggiorna_brezzolo's command line, the same for every system it runs on.
struct UpdaterOptions {
    std::string screenshot;
    double quitAfter = -1;
};

void updaterUsage(std::ostream& out);
// The arguments after the program's name; false when one is not understood.
bool parseUpdaterOptions(const std::vector<std::string>& args, UpdaterOptions& o);
// The updater's window on a toolkit, from the program folder folder, until it ends (or until
// --quit-after, after the picture of --screenshot). Returns the exit status.
int runWindowedUpdater(const UpdaterOptions& o, WindowToolkit& toolkit, const std::filesystem::path& folder,
                       std::ostream& err);

}  // namespace ventoria
