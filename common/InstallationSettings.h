#pragma once
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace ventoria {

// The installation's own values, kept in "installazione.ini" in the program folder as
// "Chiave=valore" lines (UTF-8, '#' starts a comment). The program never writes them,
// except the first-run form that asks for the first three.
struct InstallationSettings {
    std::string CodiceCitta;         // the forecast service's city code: digits only
    std::string NomeCitta;           // lower case, "+" for each blank, e.g. "reggio+di+calabria"
    std::string NominativoStazione;  // the station's call sign, shown in the title
    std::string IndirizzoMeteo = "https://meteo.ventoria.example.org";  // forecast service base address
    std::string IndirizzoSito = "http://www.ventoria.example.org";      // maker's site (version file)
    std::string IndirizzoDownload;  // download area; empty: the built-in default
    std::string FileCA;             // CA file for a private HTTPS server; empty: the system's
    std::string ChiavePubblica;     // Ed25519 public key (hex) for signed downloads
    // Where forecasts come from: "pagine" (the forecast pages), "open-meteo", or "automatica"
    // (pages first, Open-Meteo after three cycles in a row without a forecast); empty: pagine
    // when a page address is set, else open-meteo (see fonte()).
    std::string FonteMeteo;
    std::string Latitudine;  // of the town, decimal degrees; empty: looked up by NomeCitta
    std::string Longitudine;
    std::string IndirizzoOpenMeteo = "https://api.open-meteo.com";                  // forecast API base
    std::string IndirizzoOpenMeteoMare = "https://marine-api.open-meteo.com";       // sea API base
    std::string IndirizzoOpenMeteoLuoghi = "https://geocoding-api.open-meteo.com";  // place look-up base
    // The web page of a headless run: address and port it listens on, and the certificate
    // and key files (PEM) that make it HTTPS when both are set.
    std::string IndirizzoWeb = "127.0.0.1";
    std::string PortaWeb = "8080";
    std::string CertificatoWeb;
    std::string ChiaveWeb;
    std::string Nodo = "simulato";  // the node software: "simulato" or "svxlink"
    std::string ConfigurazioneSvxLink = "/etc/svxlink/svxlink.conf";  // the SvxLink node's svxlink.conf
    std::string PidSvxLink = "/run/svxlink.pid";                      // the pid file svxlink writes

    static constexpr const char* kFileName = "installazione.ini";
    // The page address of a fresh installation, which serves no pages.
    static constexpr const char* kIndirizzoMeteoSegnaposto = "https://meteo.ventoria.example.org";

    enum class Fonte { Pagine, OpenMeteo, Automatica };
    // The forecast source: FonteMeteo, or when it is empty pagine where a page address is set
    // and open-meteo where none is.
    Fonte fonte() const;
    // True when IndirizzoMeteo names a page site (neither empty nor the placeholder).
    bool indirizzoPagineImpostato() const;
    // The town's coordinates when both are set.
    std::optional<std::pair<double, double>> coordinate() const;

    // Reads the file. Throws std::invalid_argument with an Italian message naming the
    // problem (unknown key, a control character in a value, a CodiceCitta that is not all
    // digits, a missing value, an unknown
    // FonteMeteo, a coordinate that is no number in range). CodiceCitta may be empty only with
    // FonteMeteo=open-meteo, which needs no page.
    static InstallationSettings parse(const std::string& text);
    static std::optional<InstallationSettings> load(const std::filesystem::path& programFolder);
    std::string toText() const;
    // The Italian message of the first value parse() would refuse; empty when all are valid.
    std::string problema() const;
    // Writes the file atomically; throws std::invalid_argument (problema()) and writes nothing
    // when a value is not valid.
    void save(const std::filesystem::path& programFolder) const;
};

// Empty when the code is acceptable (one or more digits), else the Italian message.
std::string checkCodiceCitta(const std::string& code);
// Empty when the value is empty or a decimal number from -limit to limit, else the Italian message.
std::string checkCoordinata(const std::string& nome, const std::string& valore, double limite);

}  // namespace ventoria
