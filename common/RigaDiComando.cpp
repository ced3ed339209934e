#include "common/RigaDiComando.h"

#include <string_view>

#include "common/Versione.h"

namespace ventoria {

std::string rigaVersione(const std::string& programma) {
    if (programma == "Ventoria") return std::string("Ventoria ") + kVersioneVentoria;
    return programma + " (Ventoria) " + kVersioneVentoria;
}

std::optional<int> aiutoOVersione(int argc, const char* const* argv, const std::string& programma,
                                  const std::function<void(std::ostream&)>& uso, std::ostream& out) {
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

}  // namespace ventoria
