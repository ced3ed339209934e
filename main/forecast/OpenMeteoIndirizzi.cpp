/*
 * Builds the Open-Meteo request addresses (hourly forecast, marine, multi-place forecast and place
 * search) from the base addresses in InstallationSettings. It also reads the first place-search
 * result back into coordinates and a region. Every coordinate in an address goes through
 * testoCoordinata, so the same point always gives the same text. The readers refuse answers longer
 * than kRispostaMassima before parsing, parse without throwing and check each field's type before
 * use.
 */
#include "main/forecast/OpenMeteoIndirizzi.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "main/forecast/OpenMeteoLettura.h"

namespace ventoria::openmeteo {

namespace {

std::string coordinate(double latitudine, double longitudine) {
    return "latitude=" + testoCoordinata(latitudine) + "&longitude=" + testoCoordinata(longitudine);
}

}  // namespace

std::string testoCoordinata(double gradi) {
    char buf[32];
    // Rounds to four decimals, prints with exactly four, then trims trailing zeros and a bare
    // point: 45.46427 gives "45.4643", and 9.0 prints "9.0000" and ends as "9". A rounded -0.0
    // compares equal to 0.0 and is printed as 0.0, so tiny negatives give "0" rather than "-0".
    const double arrotondato = std::round(gradi * 10000.0) / 10000.0;
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, arrotondato == 0.0 ? 0.0 : arrotondato,
                                   std::chars_format::fixed, 4);
    // When to_chars fails the string starts empty and the trimming below leaves it empty.
    std::string t(buf, ec == std::errc() ? end : buf);
    while (t.size() > 1 && t.back() == '0') t.pop_back();
    if (!t.empty() && t.back() == '.') t.pop_back();
    return t;
}

std::string indirizzoPrevisione(const InstallationSettings& s, double latitudine, double longitudine) {
    return s.IndirizzoOpenMeteo + "/v1/forecast?" + coordinate(latitudine, longitudine) +
           "&hourly=temperature_2m,relative_humidity_2m,weather_code,wind_speed_10m,wind_direction_10m,"
           "visibility"
           "&timezone=Europe%2FRome&forecast_days=2";
}

std::string indirizzoMare(const InstallationSettings& s, double latitudine, double longitudine) {
    return s.IndirizzoOpenMeteoMare + "/v1/marine?" + coordinate(latitudine, longitudine) +
           "&hourly=wave_height&timezone=Europe%2FRome&forecast_days=2";
}

// Coordinates are appended pairwise in the order given, so the answer's entries follow the same
// order; an empty list gives empty latitude and longitude values.
std::string indirizzoLuoghi(const InstallationSettings& s, const std::vector<std::pair<double, double>>& luoghi) {
    std::string latitudini, longitudini;
    for (const auto& [la, lo] : luoghi) {
        latitudini += (latitudini.empty() ? "" : ",") + testoCoordinata(la);
        longitudini += (longitudini.empty() ? "" : ",") + testoCoordinata(lo);
    }
    return s.IndirizzoOpenMeteo + "/v1/forecast?latitude=" + latitudini + "&longitude=" + longitudini +
           "&hourly=temperature_2m,weather_code&timezone=Europe%2FRome&forecast_days=2";
}

std::string indirizzoLuogo(const InstallationSettings& s) {
    return indirizzoLuogoNome(s, s.NomeCitta);
}

std::string indirizzoLuogoNome(const InstallationSettings& s, std::string_view testo) {
    static const char* kHex = "0123456789ABCDEF";
    std::string nome;
    // Spaces become '+'; letters, digits and + - . _ pass unchanged, so a '+' already in the name
    // also stays. Every other byte, each byte of a multi-byte UTF-8 letter included, becomes %XY
    // in uppercase hex, so a comma becomes %2C.
    for (unsigned char c : testo) {
        if (c == ' ') c = '+';
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
            c == '-' || c == '.' || c == '_') {
            nome.push_back(char(c));
        } else {
            nome += '%';
            nome.push_back(kHex[c >> 4]);
            nome.push_back(kHex[c & 15]);
        }
    }
    return s.IndirizzoOpenMeteoLuoghi + "/v1/search?name=" + nome +
           "&count=1&language=it&countryCode=IT&format=json";
}

std::optional<std::pair<double, double>> leggiLuogo(std::string_view risposta) {
    const auto l = leggiLuogoRegione(risposta);
    if (!l) return std::nullopt;
    return std::make_pair(l->latitudine, l->longitudine);
}

std::optional<Luogo> leggiLuogoRegione(std::string_view risposta) {
    // Checks run from the outside in, each returning nothing on the first failure: size, JSON
    // object, then a non-empty results array whose first item is an object.
    if (risposta.size() > kRispostaMassima) return std::nullopt;
    const nlohmann::json j = nlohmann::json::parse(risposta.begin(), risposta.end(), nullptr, false);
    if (!j.is_object()) return std::nullopt;
    const auto risultati = j.find("results");
    if (risultati == j.end() || !risultati->is_array() || risultati->empty() || !(*risultati)[0].is_object())
        return std::nullopt;
    const nlohmann::json& primo = (*risultati)[0];
    // A missing country_code is accepted; one that is present must be the string "IT".
    const auto paese = primo.find("country_code");
    if (paese != primo.end() && (!paese->is_string() || paese->get_ref<const std::string&>() != "IT"))
        return std::nullopt;
    const auto lat = primo.find("latitude"), lon = primo.find("longitude");
    if (lat == primo.end() || lon == primo.end() || !lat->is_number() || !lon->is_number())
        return std::nullopt;
    const double la = lat->get<double>(), lo = lon->get<double>();
    if (!std::isfinite(la) || !std::isfinite(lo) || std::fabs(la) > 90 || std::fabs(lo) > 180)
        return std::nullopt;
    Luogo l{la, lo, {}};
    const auto regione = primo.find("admin1");
    if (regione != primo.end() && regione->is_string()) {
        const std::string& r = regione->get_ref<const std::string&>();
        // The region is kept only when it is at most 100 bytes and has no control bytes below
        // space; bytes above 0x7F pass, so UTF-8 names survive. Otherwise the place is still
        // returned, with an empty region.
        if (r.size() <= 100 && std::all_of(r.begin(), r.end(), [](char c) { return c == ' ' || uint8_t(c) > ' '; }))
            l.regione = r;
    }
    return l;
}

}  // namespace ventoria::openmeteo
