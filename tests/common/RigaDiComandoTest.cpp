/*
 * Checks the command-line handling that answers --help and --version before a program starts, and
 * the upgrade advice for packages. rispondi puts a program path in front of the arguments as
 * argv[0], calls aiutoOVersione with a usage writer that counts its calls, and collects the status
 * and the output.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/Pacchetto.h"
#include "common/RigaDiComando.h"
#include "common/Versione.h"

namespace ventoria {
namespace {

// stato stays empty when the arguments are left to the program.
struct Risposta {
    std::optional<int> stato;
    std::string uscita;
    int usiMostrati = 0;
};

Risposta rispondi(const std::string& programma, std::vector<const char*> argomenti) {
    // The path stands for argv[0] and is never read as an option.
    argomenti.insert(argomenti.begin(), "/opt/ventoria/programma");
    Risposta r;
    std::ostringstream out;
    r.stato = aiutoOVersione(
        int(argomenti.size()), argomenti.data(), programma,
        [&](std::ostream& o) {
            ++r.usiMostrati;
            o << "uso: " << programma << " [--opzione]\n";
        },
        out);
    r.uscita = out.str();
    return r;
}

TEST(RigaDiComando, TheVersionIsTheProjectsOwn) {
    // The project's version as CMake passed it: three numbers.
    const std::string v = kVersioneVentoria;
    ASSERT_FALSE(v.empty());
    // Only digits and dots with exactly two dots: three numbers, such as 1.2.3.
    EXPECT_EQ(v.find_first_not_of("0123456789."), std::string::npos) << v;
    EXPECT_EQ(std::count(v.begin(), v.end(), '.'), 2) << v;
    // The project's own program name is written alone; any other name is followed by the project's
    // name in parentheses.
    EXPECT_EQ(rigaVersione("Ventoria"), "Ventoria " + v);
    EXPECT_EQ(rigaVersione("ventoria-headless"), "ventoria-headless (Ventoria) " + v);
}

TEST(RigaDiComando, HelpWritesTheUsageAndEndsWithZero) {
    for (const char* aiuto : {"--help", "-h"}) {
        Risposta r = rispondi("aggiorna_brezzolo", {aiuto});
        EXPECT_EQ(r.stato, 0) << aiuto;
        EXPECT_EQ(r.usiMostrati, 1) << aiuto;
        EXPECT_EQ(r.uscita, "uso: aggiorna_brezzolo [--opzione]\n") << aiuto;
    }
    // Among other arguments too, Qt's among them.
    Risposta r = rispondi("Ventoria", {"-platform", "offscreen", "--help"});
    // Arguments before --help are skipped, not rejected.
    EXPECT_EQ(r.stato, 0);
    EXPECT_EQ(r.usiMostrati, 1);
}

TEST(RigaDiComando, VersionWritesNameAndVersion) {
    Risposta r = rispondi("ventoria-headless", {"--version"});
    EXPECT_EQ(r.stato, 0);
    EXPECT_EQ(r.usiMostrati, 0);
    EXPECT_EQ(r.uscita, std::string("ventoria-headless (Ventoria) ") + kVersioneVentoria + "\n");
    r = rispondi("Ventoria", {"--version"});
    EXPECT_EQ(r.uscita, std::string("Ventoria ") + kVersioneVentoria + "\n");
}

TEST(RigaDiComando, TheFirstOfTheTwoWins) {
    // Whichever comes first decides: --version first shows no usage, while --help first shows it
    // once.
    EXPECT_EQ(rispondi("Ventoria", {"--version", "--help"}).usiMostrati, 0);
    EXPECT_EQ(rispondi("Ventoria", {"--help", "--version"}).usiMostrati, 1);
}

TEST(RigaDiComando, OtherArgumentsAreLeftToTheProgram) {
    for (std::vector<const char*> argomenti :
         {std::vector<const char*>{}, {"--simulate", "s.json"}, {"--helpme"}, {"-help"}, {"--versione"}}) {
        Risposta r = rispondi("Ventoria", argomenti);
        EXPECT_EQ(r.stato, std::nullopt);
        EXPECT_EQ(r.uscita, "");
        EXPECT_EQ(r.usiMostrati, 0);
    }
}

TEST(Pacchetto, TheServiceUpgradeNamesTheWindowsPackageToo) {
    // The service package's advice names its own .deb and also the one with the window.
    const std::string servizio = comeAggiornareIlPacchetto(kPacchettoServizio);
    EXPECT_NE(servizio.find("sudo apt install ./ventoria-servizio_VERSIONE_ARCHITETTURA.deb"), std::string::npos)
        << servizio;
    EXPECT_NE(servizio.find("./ventoria_VERSIONE_ARCHITETTURA.deb dove c'è anche la finestra"), std::string::npos)
        << servizio;
    // Another package name (a folder laid out by some other package) is named alone.
    const std::string altro = comeAggiornareIlPacchetto("ventoria-nodo");
    EXPECT_NE(altro.find("sudo apt install ./ventoria-nodo_VERSIONE_ARCHITETTURA.deb, oppure"), std::string::npos)
        << altro;
    EXPECT_EQ(altro.find("finestra"), std::string::npos) << altro;
    // The files of the folder come back with the service's package.
    const std::string reinstalla = comeReinstallareIlPacchetto(kPacchettoServizio);
    // The service package's reinstall advice ends with this exact apt command in parentheses.
    const std::string fine = "(sudo apt install --reinstall ventoria-servizio).";
    ASSERT_GE(reinstalla.size(), fine.size());
    EXPECT_EQ(reinstalla.substr(reinstalla.size() - fine.size()), fine) << reinstalla;
}

}  // namespace
}  // namespace ventoria
