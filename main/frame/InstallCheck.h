#pragma once

namespace ventoria {

// The folder the delivered program is installed in and must run from; the installation
// check names it in its message. Services::installationFolders lists it with any other
// folder the program may run from.
inline constexpr const char* kCartellaInstallazione = "/opt/ventoria";

}  // namespace ventoria
