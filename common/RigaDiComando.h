#pragma once
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace ventoria {

// --help (or -h) and --version, answered alike by every program before anything else starts:
// no window, no display, no program folder needed. --help writes the program's usage, --version
// its name and the project's version ("Ventoria 1.0.2024", "aggiorna_brezzolo (Ventoria)
// 1.0.2024"), both on `out` (the programs give standard output). Returns the exit status, 0, when
// one of them is among the arguments (the first one found wins), nothing otherwise.
std::optional<int> aiutoOVersione(int argc, const char* const* argv, const std::string& programma,
                                  const std::function<void(std::ostream&)>& uso, std::ostream& out);

// A program's whole command line, words[0] being the program: --help and --version answered as
// above, then the other words (after the program) given to leggi, which reads them into the
// program's options. Returns the exit status when the program is to end now: 0 after --help or
// --version, 2 with the usage on err when leggi refused the words; nothing when it goes on.
std::optional<int> rigaDiComando(const std::vector<std::string>& words, const std::string& programma,
                                 const std::function<void(std::ostream&)>& uso,
                                 const std::function<bool(const std::vector<std::string>&)>& leggi,
                                 std::ostream& out, std::ostream& err);

// The line --version prints, without its line end.
std::string rigaVersione(const std::string& programma);

}  // namespace ventoria
