/*
 * Answers --help and --version before any option parsing, by scanning every argument.
 * rigaDiComando wraps a word list as argv for that scan, then hands the words after the program
 * name to the caller's reader.
 */
#include "common/RigaDiComando.h"

#include <string_view>
#include <vector>

#include "common/Versione.h"

namespace ventoria {

std::string rigaVersione(const std::string& programma) {
    // The main program prints its name with the version; every other program adds "(Ventoria)".
    if (programma == "Ventoria") return std::string("Ventoria ") + kVersioneVentoria;
    return programma + " (Ventoria) " + kVersioneVentoria;
}

std::optional<int> aiutoOVersione(int argc, const char* const* argv, const std::string& programma,
                                  const std::function<void(std::ostream&)>& uso, std::ostream& out) {
    // Starts at 1 to skip the program name. Every argument is looked at, so "--x --version" still
    // answers, and the first of the two flags found wins.
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--help" || a == "-h") {
            uso(out);
            out.flush();
            return 0;
        }
        if (a == "--version") {
            out << rigaVersione(programma) << "\n";
            out.flush();
            return 0;
        }
    }
    return std::nullopt;
}

std::optional<int> rigaDiComando(const std::vector<std::string>& words, const std::string& programma,
                                 const std::function<void(std::ostream&)>& uso,
                                 const std::function<bool(const std::vector<std::string>&)>& leggi,
                                 std::ostream& out, std::ostream& err) {
    std::vector<const char*> argv;
    // The pointers point into words, which outlives this call.
    for (const std::string& w : words) argv.push_back(w.c_str());
    if (auto code = aiutoOVersione(int(argv.size()), argv.data(), programma, uso, out)) return code;
    // An empty words list gives leggi an empty vector. The guard keeps begin() + 1 from passing
    // end.
    if (!leggi(std::vector<std::string>(words.begin() + (words.empty() ? 0 : 1), words.end()))) {
        uso(err);
        return 2;
    }
    return std::nullopt;
}

}  // namespace ventoria
