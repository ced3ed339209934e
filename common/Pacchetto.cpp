#include "common/Pacchetto.h"

#include <fstream>
#include <system_error>

namespace ventoria {

std::optional<std::string> pacchettoInstallato(const std::filesystem::path& programFolder) {
    const std::filesystem::path marker = programFolder / kFilePacchetto;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(marker, ec)) return std::nullopt;
    std::ifstream in(marker, std::ios::binary);
    std::string name;
    std::getline(in, name);
    // A Debian package name: lower-case letters, digits, '+', '-', '.'; anything else is not one.
    bool valid = name.size() >= 2 && name.size() <= 64;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))
            valid = false;
    return valid ? name : std::string(kPacchettoServizio);
}

std::string comeAggiornareIlPacchetto(const std::string& pacchetto) {
    // The service's package holds the folder; the window's, where it is installed, depends on the
    // service of its own version and is upgraded with it.
    const std::string finestra =
        pacchetto == kPacchettoServizio
            ? std::string(", insieme a ./") + kPacchettoFinestra + "_VERSIONE_ARCHITETTURA.deb dove c'è anche la finestra"
            : std::string();
    return "Ventoria è installato con il pacchetto Debian \"" + pacchetto +
           "\": si aggiorna installando il pacchetto della nuova versione "
           "(sudo apt install ./" +
           pacchetto + "_VERSIONE_ARCHITETTURA.deb" + finestra +
           ", oppure sudo apt update "
           "e sudo apt upgrade se il pacchetto viene da un archivio).";
}

std::string comeReinstallareIlPacchetto(const std::string& pacchetto) {
    return "Ventoria è installato con il pacchetto Debian \"" + pacchetto +
           "\": per ripristinare i file mancanti reinstallare il pacchetto (sudo apt install --reinstall " +
           pacchetto + ").";
}

}  // namespace ventoria
