#pragma once
#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace ventoria::testing {

// A forecast answer of Open-Meteo's shape: `ore` hourly entries from 00:00 of `giorno`
// ("2026-12-13"), written with one utc_offset_seconds for all, every variable of the
// forecast the same at every hour unless `voce` changes the entry.
struct RispostaPrevisione {
    std::string giorno = "2026-12-13";
    int offset = 3600;
    int ore = 48;
    double temperatura = 11.7, umidita = 70, codice = 2, velocita = 24.6, direzione = 315, visibilita = 12400;

    nlohmann::ordered_json json(
        const std::function<void(nlohmann::ordered_json& hourly, int ora)>& voce = {}) const {
        nlohmann::ordered_json j;
        j["latitude"] = 38.1;
        j["longitude"] = 15.65;
        j["utc_offset_seconds"] = offset;
        j["timezone"] = "Europe/Rome";
        j["hourly_units"] = {
            {"time", "iso8601"},          {"temperature_2m", "°C"},   {"relative_humidity_2m", "%"},
            {"weather_code", "wmo code"}, {"wind_speed_10m", "km/h"}, {"wind_direction_10m", "°"},
            {"visibility", "m"}};
        nlohmann::ordered_json h;
        for (const char* k : {"time", "temperature_2m", "relative_humidity_2m", "weather_code",
                              "wind_speed_10m", "wind_direction_10m", "visibility"})
            h[k] = nlohmann::ordered_json::array();
        for (int i = 0; i < ore; ++i) {
            h["time"].push_back(testoOra(i));
            h["temperature_2m"].push_back(temperatura);
            h["relative_humidity_2m"].push_back(umidita);
            h["weather_code"].push_back(codice);
            h["wind_speed_10m"].push_back(velocita);
            h["wind_direction_10m"].push_back(direzione);
            h["visibility"].push_back(visibilita);
            if (voce) voce(h, i);
        }
        j["hourly"] = h;
        return j;
    }
    std::string testo(const std::function<void(nlohmann::ordered_json&, int)>& voce = {}) const {
        return json(voce).dump();
    }
    // "2026-12-13T05:00" for entry 5, the next day for 24 and on (months of 31 days are enough here).
    std::string testoOra(int i) const {
        int giornoMese = std::stoi(giorno.substr(8, 2)) + i / 24;
        char buf[32];
        std::snprintf(
            buf, sizeof buf, "%sT%02d:00",
            (giorno.substr(0, 8) + (giornoMese < 10 ? "0" : "") + std::to_string(giornoMese)).c_str(),
            i % 24);
        return buf;
    }
};

// A sea answer of the same shape with hourly wave_height.
inline std::string rispostaMare(const RispostaPrevisione& base, const nlohmann::ordered_json& onde) {
    nlohmann::ordered_json j;
    j["utc_offset_seconds"] = base.offset;
    j["hourly_units"] = {{"time", "iso8601"}, {"wave_height", "m"}};
    nlohmann::ordered_json h;
    h["time"] = nlohmann::ordered_json::array();
    h["wave_height"] = nlohmann::ordered_json::array();
    for (int i = 0; i < base.ore; ++i) {
        h["time"].push_back(base.testoOra(i));
        h["wave_height"].push_back(onde);
    }
    j["hourly"] = h;
    return j.dump();
}

}  // namespace ventoria::testing
