#pragma once
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace ventoria {

// The installation's own values, kept in "installazione.ini" in the program folder as
// "Chiave=valore" lines (UTF-8, '#' starts a comment). The program never writes them,
// except the first-run form that asks for the first three.
struct InstallationSettings {
    std::string CodiceCitta;         // the forecast service's city code: digits only
    std::string NomeCitta;           // lower case, "+" for each blank, e.g. "reggio+di+calabria"
    std::string NominativoStazione;  // the station's call sign, shown in the title
    std::string IndirizzoMeteo = "https://meteo.ventoria.example.org";   // forecast service base address
    std::string IndirizzoSito = "http://www.ventoria.example.org";       // maker's site (version file)
    std::string IndirizzoDownload;   // download area; empty: the built-in default
    std::string FileCA;              // CA file for a private HTTPS server; empty: the system's
    std::string ChiavePubblica;      // Ed25519 public key (hex) for signed downloads
    std::string Nodo = "simulato";   // the node software: "simulato" or "svxlink"
    std::string ConfigurazioneSvxLink = "/etc/svxlink/svxlink.conf";  // the SvxLink node's svxlink.conf
    std::string PidSvxLink = "/run/svxlink.pid";                       // the pid file svxlink writes

    static constexpr const char* kFileName = "installazione.ini";

    // Reads the file. Throws std::invalid_argument with an Italian message naming the
    // problem (unknown key, a CodiceCitta that is not all digits, a missing value).
    static InstallationSettings parse(const std::string& text);
    static std::optional<InstallationSettings> load(const std::filesystem::path& programFolder);
    std::string toText() const;
    void save(const std::filesystem::path& programFolder) const;
};

// Empty when the code is acceptable (one or more digits), else the Italian message.
std::string checkCodiceCitta(const std::string& code);

}  // namespace ventoria
