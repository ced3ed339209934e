#pragma once

namespace ventoria {

// The folder the delivered program is installed in and must run from; the installation
// check names it in its message. Services::installationFolders lists it with any other
// folder the program may run from.
#ifdef _WIN32
inline constexpr const char* kCartellaInstallazione = "C:\\KARVEL_Soft\\Ventoria";
#else
inline constexpr const char* kCartellaInstallazione = "/opt/ventoria";
#endif

}  // namespace ventoria
