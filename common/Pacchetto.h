#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace ventoria {

// A program folder laid out by a Debian package holds the marker file "pacchetto-debian"
// with the package's name on its first line. The files such a package installed belong to
// dpkg: neither program replaces or adds any of them. Updates come as a new package, missing
// files from reinstalling it; the program writes only its own files (options, installation
// values, error log, the city's clip, downloads).
inline constexpr const char* kFilePacchetto = "pacchetto-debian";
// The two packages (packaging/build-deb.sh): the node service, which holds the folder and names
// itself in the marker file, and the window, which depends on the service of its own version.
inline constexpr const char* kPacchettoServizio = "ventoria-servizio";
inline constexpr const char* kPacchettoFinestra = "ventoria";

// The name of the package that installed the folder, or nothing when no package did (no
// marker file). A marker without a usable name gives the service's package. Never throws.
std::optional<std::string> pacchettoInstallato(const std::filesystem::path& programFolder);

// How the sysop brings a packaged installation to a newer version, in Italian.
std::string comeAggiornareIlPacchetto(const std::string& pacchetto);
// How the sysop gets back the files of a packaged installation, in Italian.
std::string comeReinstallareIlPacchetto(const std::string& pacchetto);

}  // namespace ventoria
