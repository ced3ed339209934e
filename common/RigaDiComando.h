#pragma once
#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace ventoria {

// --help (or -h) and --version, answered alike by every program before anything else starts:
// no window, no display, no program folder needed. --help writes the program's usage, --version
// its name and the project's version ("Ventoria 1.0.2024", "aggiorna_brezzolo (Ventoria)
// 1.0.2024"), both on `out` (the programs give standard output). Returns the exit status, 0, when
// one of them is among the arguments (the first one found wins), nothing otherwise.
std::optional<int> aiutoOVersione(int argc, const char* const* argv, const std::string& programma,
                                  const std::function<void(std::ostream&)>& uso, std::ostream& out);

// The line --version prints, without its line end.
std::string rigaVersione(const std::string& programma);

}  // namespace ventoria
