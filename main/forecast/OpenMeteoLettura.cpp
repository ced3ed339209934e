/*
 * Turns downloaded Open-Meteo answers into the record and panel texts for the coming hour. Each
 * answer goes through apri (size check and non-throwing parse) and posiziona, which finds the
 * hourly entry whose instant equals istanteOra. valore then reads one field at that entry only if
 * its unit and array length agree. leggiOpenMeteo fills the town's record from the forecast and
 * optional sea answers, leggiOpenMeteoLuoghi does the same per place for a multi-place answer, and
 * leggiRisposta loads an answer file.
 */
#include "main/forecast/OpenMeteoLettura.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>

#include "main/forecast/ForecastParser.h"
#include "main/forecast/OpenMeteoTabelle.h"
#include "main/forecast/OraRoma.h"

namespace ventoria {

namespace {

using nlohmann::json;
using namespace openmeteo;

// Largest accepted utc_offset_seconds, 18 hours either way; it bounds the value before it is cast
// to int64_t.
constexpr int64_t kOffsetMassimo = 18 * 3600;

// An answer parsed and positioned on the entry of the coming hour.
struct Risposta {
    json documento;
    const json* orari = nullptr;   // "hourly"
    const json* unita = nullptr;   // "hourly_units"
    size_t voci = 0;               // length of hourly.time
    std::optional<size_t> indice;  // the entry of the coming hour
    std::string problema;          // why the answer is unusable (empty when usable)
    bool illeggibile = false;      // not a JSON object at all, or too long to read
};

// Positions an answer already parsed (one object of the API) on the entry of the coming hour.
Risposta posiziona(json documento, int64_t istanteOra) {
    Risposta r;
    r.documento = std::move(documento);
    if (!r.documento.is_object()) {
        r.problema = "risposta non leggibile";
        r.illeggibile = true;
        return r;
    }
    // The offset must be a finite whole number of seconds within ±kOffsetMassimo. Without it the
    // times cannot become instants, so the answer is unusable but not illeggibile.
    const auto offset = r.documento.find("utc_offset_seconds");
    if (offset == r.documento.end() || !offset->is_number() || !std::isfinite(offset->get<double>()) ||
        std::fabs(offset->get<double>()) > double(kOffsetMassimo) ||
        offset->get<double>() != std::floor(offset->get<double>())) {
        r.problema = "utc_offset_seconds mancante";
        return r;
    }
    const auto orari = r.documento.find("hourly");
    if (orari == r.documento.end() || !orari->is_object()) {
        r.problema = "dati orari mancanti";
        return r;
    }
    r.orari = &*orari;
    const auto unita = r.documento.find("hourly_units");
    // A missing hourly_units is tolerated here, but valore then finds no unit and every field
    // reads as nothing.
    if (unita != r.documento.end() && unita->is_object()) r.unita = &*unita;
    const auto tempi = orari->find("time");
    if (tempi == orari->end() || !tempi->is_array()) {
        r.problema = "orari mancanti";
        return r;
    }
    r.voci = tempi->size();
    const int64_t secondiOffset = static_cast<int64_t>(offset->get<double>());
    // The first entry whose time text minus the offset equals istanteOra wins; non-string or
    // malformed times are skipped. For example "…T14:00" with offset 7200 is 12:00 UTC.
    for (size_t i = 0; i < r.voci; ++i) {
        const json& t = (*tempi)[i];
        if (!t.is_string()) continue;
        if (istanteDaTestoIso(t.get_ref<const std::string&>(), secondiOffset) == istanteOra) {
            r.indice = i;
            break;
        }
    }
    if (!r.indice) r.problema = "nessun dato per l'ora della previsione";
    return r;
}

Risposta apri(std::string_view testo, int64_t istanteOra) {
    // Over-long text is refused before parsing and marked illeggibile, which leggiOpenMeteo
    // reports as Errore.
    if (testo.size() > kRispostaMassima) {
        Risposta r;
        r.problema = "risposta troppo lunga";
        r.illeggibile = true;
        return r;
    }
    return posiziona(json::parse(testo.begin(), testo.end(), nullptr, false), istanteOra);
}

// The number of a field at the entry of the coming hour, when the field is there in the
// expected unit, its array as long as the times, the value a finite number.
std::optional<double> valore(const Risposta& r, const char* campo, std::string_view unitaAttesa) {
    // Any earlier failure in posiziona leaves indice empty, so every field of that answer reads as
    // nothing.
    if (!r.indice || r.unita == nullptr) return std::nullopt;
    const auto u = r.unita->find(campo);
    if (u == r.unita->end() || !u->is_string() || u->get_ref<const std::string&>() != unitaAttesa)
        return std::nullopt;
    const auto a = r.orari->find(campo);
    if (a == r.orari->end() || !a->is_array() || a->size() != r.voci) return std::nullopt;
    const json& v = (*a)[*r.indice];
    if (!v.is_number()) return std::nullopt;
    const double d = v.get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

// The reading as the page writes it (one decimal), rounded as the page path rounds it.
std::optional<std::string> temperatura(std::optional<double> gradi) {
    // Values beyond ±100 are refused before formatting; after rounding, the whole part must lie in
    // the range the voice set speaks.
    if (!gradi || std::fabs(*gradi) > 100.0) return std::nullopt;
    char lettura[32];
    std::snprintf(lettura, sizeof lettura, "%.1f", *gradi);
    const std::string t = arrotondaTemperatura(lettura);
    const int intero = std::stoi(t);
    if (intero < kTemperaturaMinima || intero > kTemperaturaMassima) return std::nullopt;
    return t;
}

void vento(std::optional<double> velocita, std::optional<double> direzione, int16_t DirezioneVento,
           ForecastRecord& record) {
    // Both values are needed, and the speed is rounded to whole km/h: 25.4 km/h from 350° gives
    // "25", Moderato, N and the icon om/om_vento_N.png.
    if (!velocita || !direzione || *velocita < 0 || *direzione < 0 || *direzione > 360) return;
    const long kmh = std::lround(*velocita);
    if (kmh > kVelocitaMassima) return;
    const std::string_view lettere = kPunti[indicePunto(*direzione)];
    record.VentoAttuale = testoVento(intensitaVento(int(kmh)), std::to_string(kmh), lettere, DirezioneVento);
    record.IconaVento = "om/om_vento_" + std::string(lettere) + ".png";
}

}  // namespace

EsitoOpenMeteo leggiOpenMeteo(std::string_view previsione, std::optional<std::string_view> mare,
                              int64_t istanteOra, int16_t DirezioneVento, ForecastRecord& record,
                              ForecastDisplay& display) {
    EsitoOpenMeteo esito;
    // Every current field is reset first, so a failed reading never leaves the previous hour's
    // values in the record.
    record.TempAttuale.clear();
    record.CieloAttuale = kNonRilevabile;
    record.VentoAttuale = kNonRilevabile;
    record.MareAttuale = kNonRilevabile;
    record.IconaCielo.clear();
    record.IconaMare.clear();
    record.IconaVento.clear();

    const Risposta r = apri(previsione, istanteOra);
    if (r.illeggibile) {
        esito.stato = EsitoOpenMeteo::Stato::Errore;
        esito.motivo = r.problema;
        return esito;
    }
    // A missing temperature ends the reading as NonRilevabile; motivo prefers posiziona's reason,
    // which explains why no field could be found.
    const std::optional<std::string> t = temperatura(valore(r, "temperature_2m", "°C"));
    if (!t) {
        esito.motivo = r.problema.empty() ? "temperatura non rilevabile" : r.problema;
        return esito;
    }
    record.TempAttuale = *t;
    display.LabelMeteo[1] = *t + "°";

    // The code must be a whole number below 1000 in size before the int cast; a code outside the
    // table leaves sky and icon not detectable.
    if (const auto codice = valore(r, "weather_code", "wmo code");
        codice && *codice == std::floor(*codice) && std::fabs(*codice) < 1000) {
        if (const auto i = indiceCielo(int(*codice))) {
            record.CieloAttuale = std::string(kCieli[*i]);
            record.IconaCielo = "om/om_cielo_" + std::to_string(*i) + ".png";
        }
    }
    vento(valore(r, "wind_speed_10m", "km/h"), valore(r, "wind_direction_10m", "°"), DirezioneVento, record);

    const auto visibilita = valore(r, "visibility", "m");
    display.LabelMeteo[4] = visibilita && *visibilita >= 0 && *visibilita <= 1e7
                                ? testoVisibilita(*visibilita)
                                : "Visibilità non rilevabile";
    const auto umidita = valore(r, "relative_humidity_2m", "%");
    // Clamping to [-1, 1000] keeps lround in range. Missing, zero and negative values all give u <
    // 1 and are reported as not detectable.
    const long u = umidita ? std::lround(std::fmin(std::fmax(*umidita, -1.0), 1000.0)) : 0;
    if (u >= 1) {
        // As on the pages: a value above 100 is stored as 99.
        record.UmiditaAttuale = u > 100 ? "99" : std::to_string(u);
        display.LabelMeteo[5] = "Umidità relativa: " + record.UmiditaAttuale + "%";
    } else {
        record.UmiditaAttuale.clear();
        display.LabelMeteo[5] = "Umidità relativa non rilevabile";
    }

    // The sea answer is positioned on its own. When it is unreadable or lacks the hour, the sea
    // stays not detectable but the outcome is still Ok. A 0.3 m wave gives index 2.
    if (mare) {
        const Risposta m = apri(*mare, istanteOra);
        const auto onde = valore(m, "wave_height", "m");
        if (onde && *onde >= 0 && *onde <= 30) {
            const size_t i = indiceMare(*onde);
            record.MareAttuale = std::string(kMari[i]);
            record.IconaMare = "om/om_mare_" + std::to_string(i) + ".png";
        }
    }
    esito.stato = EsitoOpenMeteo::Stato::Ok;
    return esito;
}

std::vector<std::optional<OraLuogo>> leggiOpenMeteoLuoghi(std::string_view risposta, size_t luoghi,
                                                          int64_t istanteOra) {
    // Each slot starts empty and is filled only by a place that yields a temperature, so slot i
    // always belongs to the i-th place asked.
    std::vector<std::optional<OraLuogo>> out(luoghi);
    if (risposta.size() > kRispostaMassima) return out;
    json documento = json::parse(risposta.begin(), risposta.end(), nullptr, false);
    // Several coordinates give an array of answers in their order; one gives the plain object.
    std::vector<json> voci;
    if (documento.is_array()) {
        // Array entries beyond the count asked are ignored; a plain object is accepted only when
        // exactly one place was asked.
        for (size_t i = 0; i < documento.size() && i < luoghi; ++i) voci.push_back(std::move(documento[i]));
    } else if (documento.is_object() && luoghi == 1) {
        voci.push_back(std::move(documento));
    }
    for (size_t i = 0; i < voci.size(); ++i) {
        const Risposta r = posiziona(std::move(voci[i]), istanteOra);
        const std::optional<std::string> t = temperatura(valore(r, "temperature_2m", "°C"));
        if (!t) continue;
        OraLuogo ora;
        ora.temperatura = *t;
        if (const auto codice = valore(r, "weather_code", "wmo code");
            codice && *codice == std::floor(*codice) && std::fabs(*codice) < 1000)
            ora.cielo = indiceCielo(int(*codice));
        out[i] = std::move(ora);
    }
    return out;
}

std::optional<std::string> openmeteo::leggiRisposta(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    // Reads at most kRispostaMassimaFile bytes, one past the accepted limit so that apri can still
    // refuse an over-long answer, then shrinks the buffer to what was actually read.
    std::string testo(kRispostaMassimaFile, '\0');
    in.read(testo.data(), std::streamsize(testo.size()));
    testo.resize(size_t(in.gcount()));
    if (testo.empty()) return std::nullopt;
    return testo;
}

}  // namespace ventoria
