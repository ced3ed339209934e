/*
 * Checks the Open-Meteo reader in two layers. The first layer is the tables that turn weather
 * codes, wind speeds, compass degrees, wave heights and visibility into page texts. The second is
 * leggiOpenMeteo: it takes a forecast answer and an optional sea answer, picks the entry whose
 * instant is the coming Italian hour, and fills a ForecastRecord and a ForecastDisplay. Every
 * reading goes through leggi, which first seeds the record with stale texts, so each test also
 * shows which fields get overwritten or cleared. Answers are built with RispostaPrevisione and
 * damaged one value at a time, and each outcome is judged by EsitoOpenMeteo's stato and motivo.
 */
#include <gtest/gtest.h>

#include "main/forecast/OpenMeteoLettura.h"
#include "main/forecast/OpenMeteoTabelle.h"
#include "main/forecast/OraRoma.h"
#include "tests/main/forecast/ForecastTestSupport.h"
#include "tests/main/forecast/OpenMeteoSupport.h"

namespace ventoria {
namespace {

using nlohmann::ordered_json;
using testing::rispostaMare;
using testing::RispostaPrevisione;
using Stato = EsitoOpenMeteo::Stato;

// Gathers everything one call of leggiOpenMeteo yields, so a case can check the outcome, the
// record and the display labels together.
struct Lettura {
    EsitoOpenMeteo esito;
    ForecastRecord record;
    ForecastDisplay display;
};

// 10:40 in Reggio di Calabria on 13 December 2026: the coming hour is 11:00 (10:00 UTC).
const int64_t kAdesso = secondiCivili(2026, 12, 13, 9, 40);

// Reads at the coming hour after adesso. The sea text is passed as a view into the optional, which
// lives until the call returns. DirezioneVento 1 yields "direzione" in the wind text and 0 yields
// "provenienza", as the first reading test shows.
Lettura leggi(const std::string& previsione, std::optional<std::string> mare = std::nullopt,
              int64_t adesso = kAdesso, int16_t DirezioneVento = 1) {
    Lettura l;
    // What an earlier cycle left must not survive.
    l.record.CieloAttuale = "Neve";
    l.record.UmiditaAttuale = "33";
    // At kAdesso, istanteOraVentura gives 10:00 UTC. With an offset of 3600, that matches the
    // entry whose text is 2026-12-13T11:00, which is index 11 of a default answer.
    l.esito = leggiOpenMeteo(previsione, mare ? std::optional<std::string_view>(*mare) : std::nullopt,
                             istanteOraVentura(adesso), DirezioneVento, l.record, l.display);
    return l;
}

// indiceCielo returns an empty optional for codes it does not know, such as 4, 44, 50, 100 and -1.
// The ASSERT before indexing keeps kCieli from being read with such a result.
TEST(OpenMeteoTabelle, SkyWindSeaAndVisibilityReadAsThePagesDo) {
    struct Cielo {
        int codice;
        const char* testo;
    } cieli[] = {{0, "Sereno"},          {1, "Poco nuvoloso"}, {2, "Parzialmente nuvoloso"},
                 {3, "Coperto"},         {48, "Nebbia"},       {57, "Pioggia debole"},
                 {80, "Pioggia debole"}, {65, "Pioggia"},      {82, "Pioggia"},
                 {77, "Neve debole"},    {86, "Neve"},         {99, "Temporale"}};
    for (const Cielo& c : cieli) {
        ASSERT_TRUE(openmeteo::indiceCielo(c.codice)) << c.codice;
        EXPECT_EQ(openmeteo::kCieli[*openmeteo::indiceCielo(c.codice)], c.testo) << c.codice;
    }
    for (int ignoto : {4, 44, 50, 100, -1}) EXPECT_FALSE(openmeteo::indiceCielo(ignoto)) << ignoto;

    // Each word is checked on both sides of its bounds (19/20, 28/29, 38/39, 61/62), so moving any
    // threshold by one km/h fails here.
    const std::pair<int, const char*> intensita[] = {
        {0, "Debole"}, {19, "Debole"}, {20, "Moderato"}, {28, "Moderato"}, {29, "Teso"},
        {38, "Teso"},  {39, "Forte"},  {61, "Forte"},    {62, "Burrasca"}, {150, "Burrasca"}};
    for (const auto& [kmh, parola] : intensita) EXPECT_EQ(openmeteo::intensitaVento(kmh), parola) << kmh;

    // The N sector spans 11.25 degrees either side of 0. So 11.24 and 348.75 read N, 11.25 is
    // already NNE and 348.74 still NNW, and 360 wraps back to N.
    const std::pair<double, const char*> punti[] = {
        {0, "N"},  {11.24, "N"}, {11.25, "NNE"}, {348.74, "NNW"}, {348.75, "N"}, {360, "N"},
        {90, "E"}, {180, "S"},   {202.5, "SSW"}, {270, "W"},      {315, "NW"},   {337.4, "NNW"}};
    for (const auto& [gradi, lettere] : punti)
        EXPECT_EQ(openmeteo::kPunti[openmeteo::indicePunto(gradi)], lettere) << gradi;

    // Each boundary value belongs to the lower state. 0.1 is still Quasi calmo and 1.25 still
    // Mosso, while anything above 0 is at least Quasi calmo and 14.01 is Tempestoso.
    const std::pair<double, const char*> mari[] = {
        {0, "Calmo"},    {0.01, "Quasi calmo"}, {0.1, "Quasi calmo"}, {0.11, "Poco mosso"},
        {1.25, "Mosso"}, {1.26, "Molto mosso"}, {4, "Agitato"},       {6, "Molto agitato"},
        {9, "Grosso"},   {14, "Molto grosso"},  {14.01, "Tempestoso"}};
    for (const auto& [metri, stato] : mari)
        EXPECT_EQ(openmeteo::kMari[openmeteo::indiceMare(metri)], stato) << metri;

    // Kilometres are truncated, not rounded: 9999 gives 9Km and drops from ottima to buona. Below
    // 1000 m the metres are cut to hundreds, so 999 gives 900m and 550 gives 500m.
    const std::pair<double, const char*> visibilita[] = {
        {24140, "Visibilità 24Km: eccellente"}, {20000, "Visibilità 20Km: eccellente"},
        {10000, "Visibilità 10Km: ottima"},     {9999, "Visibilità 9Km: buona"},
        {4000, "Visibilità 4Km: discreta"},     {2000, "Visibilità 2Km: scarsa"},
        {1000, "Visibilità 1Km: pessima"},      {999, "Visibilità 900m: pessima"},
        {550, "Visibilità 500m: pessima"},      {0, "Visibilità 0m: pessima"}};
    for (const auto& [metri, testo] : visibilita)
        EXPECT_EQ(openmeteo::testoVisibilita(metri), testo) << metri;
}

// Only entry 11 is changed, so the texts prove the reader took the coming hour and not the first
// entry. 12.6 rounds to 13, 24.6 km/h to 25, and 315 degrees reads Nord Ovest.
TEST(OpenMeteoLettura, FillsTheRecordOfTheComingHourWithThePagesTexts) {
    RispostaPrevisione p;
    // Only the entry of 11:00 holds these values.
    const std::string previsione = p.testo([](ordered_json& h, int i) {
        if (i != 11) return;
        h["temperature_2m"].back() = 12.6;
        h["weather_code"].back() = 2;
    });
    // A wave height of 0.8 m gives Mosso. The sky icon carries the weather code 2, and the wind
    // icon carries the compass letters of 315 degrees.
    Lettura l = leggi(previsione, rispostaMare(p, 0.8));
    ASSERT_EQ(l.esito.stato, Stato::Ok) << l.esito.motivo;
    EXPECT_EQ(l.record.TempAttuale, "13");
    EXPECT_EQ(l.record.CieloAttuale, "Parzialmente nuvoloso");
    EXPECT_EQ(l.record.VentoAttuale, "Moderato, velocità 25 Km/h, direzione Nord Ovest ");
    EXPECT_EQ(NomeVento(l.record.VentoAttuale, 1), "Maestrale");
    EXPECT_EQ(l.record.MareAttuale, "Mosso");
    EXPECT_EQ(l.record.UmiditaAttuale, "70");
    EXPECT_EQ(l.record.IconaCielo, "om/om_cielo_2.png");
    EXPECT_EQ(l.record.IconaMare, "om/om_mare_3.png");
    EXPECT_EQ(l.record.IconaVento, "om/om_vento_NW.png");
    // LabelMeteo slots 1, 4 and 5 carry the temperature with its degree sign, the visibility text
    // of 12400 m and the humidity.
    EXPECT_EQ(l.display.LabelMeteo[1], "13°");
    EXPECT_EQ(l.display.LabelMeteo[4], "Visibilità 12Km: ottima");
    EXPECT_EQ(l.display.LabelMeteo[5], "Umidità relativa: 70%");

    // With DirezioneVento 0 the wind text says provenienza, and NomeVento given the same mode
    // still names Maestrale. Without a sea answer the sea falls to kNonRilevabile and its icon
    // stays empty.
    Lettura provenienza = leggi(previsione, std::nullopt, kAdesso, 0);
    EXPECT_EQ(provenienza.record.VentoAttuale, "Moderato, velocità 25 Km/h, provenienza Nord Ovest ");
    EXPECT_EQ(NomeVento(provenienza.record.VentoAttuale, 0), "Maestrale");
    EXPECT_EQ(provenienza.record.MareAttuale, kNonRilevabile);
    EXPECT_TRUE(provenienza.record.IconaMare.empty());
}

// 12.5 gives 12, not 13. -0.3 and -0.04 give 0 with no minus sign, while -0.6 gives -1. 49.4 is
// still accepted, unlike 75 in a later test.
TEST(OpenMeteoLettura, RoundsTemperaturesAsThePagePathDoes) {
    const std::pair<double, const char*> casi[] = {{12.5, "12"}, {12.6, "13"}, {-0.3, "0"},  {-0.6, "-1"},
                                                   {7, "7"},     {-3.7, "-4"}, {-0.04, "0"}, {49.4, "49"}};
    for (const auto& [gradi, testo] : casi) {
        RispostaPrevisione p;
        p.temperatura = gradi;
        EXPECT_EQ(leggi(p.testo()).record.TempAttuale, testo) << gradi;
    }
}

TEST(OpenMeteoLettura, PicksTheEntryByItsInstantAcrossTheAutumnChange) {
    // The answer was made in summer time: every entry of 25 October carries +02:00, so after
    // 01:00 UTC its time texts are an hour ahead of the clocks.
    RispostaPrevisione p;
    p.giorno = "2026-10-25";
    p.offset = 7200;
    // Each entry's temperature is its index, which on the first day equals its time text's hour,
    // so TempAttuale names the entry that was read.
    const std::string previsione = p.testo([](ordered_json& h, int i) { h["temperature_2m"].back() = i; });
    struct Caso {
        int64_t adesso;
        const char* temperatura;  // the entry's time text hour
    } casi[] = {
        {secondiCivili(2026, 10, 24, 23, 30), "2"},   // 01:30 CEST: the first 02:00 is text 02:00
        {secondiCivili(2026, 10, 25, 0, 30), "4"},    // 02:30 CEST: 03:00 CET = 02:00 UTC = text 04:00
        {secondiCivili(2026, 10, 25, 1, 30), "4"},    // 02:30 CET: the same 03:00
        {secondiCivili(2026, 10, 25, 10, 10), "13"},  // 11:10 CET: 12:00 CET = 11:00 UTC = text 13:00
    };
    for (const Caso& c : casi)
        EXPECT_EQ(leggi(previsione, std::nullopt, c.adesso).record.TempAttuale, c.temperatura);
}

// Every case must leave TempAttuale empty, give a reason in motivo and set the sky to
// kNonRilevabile, whatever the stale record held. Answers that are empty, cut short, not an object
// or longer than kRispostaMassima are Errore. Parsed answers missing the offset, the hourly block,
// the entry for the hour, a usable temperature or its °C unit are NonRilevabile.
TEST(OpenMeteoLettura, BadAnswersNeverGiveAWrongNumber) {
    RispostaPrevisione p;
    // Builds the default answer as JSON, lets f change it, and returns the text, so each case
    // differs from a good answer in one place.
    auto cambia = [&](const std::function<void(ordered_json&)>& f) {
        ordered_json j = p.json();
        f(j);
        return j.dump();
    };
    // Index 11 is the entry read at kAdesso, so changing that one element ruins the hour. An
    // answer dated 15 December has no entry at all for 10:00 UTC on the 13th. Erasing the first
    // temperature cannot change any value, since all are equal, so that failure comes from the
    // arrays' lengths alone.
    struct Caso {
        const char* cosa;
        std::string previsione;
        Stato stato;
    } casi[] = {
        {"empty", "", Stato::Errore},
        {"truncated", p.testo().substr(0, 200), Stato::Errore},
        {"an array", "[1,2,3]", Stato::Errore},
        {"huge", std::string(kRispostaMassima + 1, ' '), Stato::Errore},
        {"no offset", cambia([](ordered_json& j) { j.erase("utc_offset_seconds"); }), Stato::NonRilevabile},
        {"offset as text", cambia([](ordered_json& j) { j["utc_offset_seconds"] = "3600"; }),
         Stato::NonRilevabile},
        {"no hourly", cambia([](ordered_json& j) { j.erase("hourly"); }), Stato::NonRilevabile},
        {"times as numbers", cambia([](ordered_json& j) {
             // Numbers in place of time texts, and only two of them, cannot be matched to an
             // instant.
             j["hourly"]["time"] = ordered_json::array({1, 2});
         }),
         Stato::NonRilevabile},
        {"no entry for the hour", RispostaPrevisione{.giorno = "2026-12-15"}.testo(), Stato::NonRilevabile},
        {"temperature null", cambia([](ordered_json& j) { j["hourly"]["temperature_2m"][11] = nullptr; }),
         Stato::NonRilevabile},
        {"temperature in Fahrenheit",
         cambia([](ordered_json& j) { j["hourly_units"]["temperature_2m"] = "°F"; }), Stato::NonRilevabile},
        {"no units", cambia([](ordered_json& j) { j.erase("hourly_units"); }), Stato::NonRilevabile},
        {"temperatures one short", cambia([](ordered_json& j) { j["hourly"]["temperature_2m"].erase(0); }),
         Stato::NonRilevabile},
        {"temperature of 75 degrees", cambia([](ordered_json& j) { j["hourly"]["temperature_2m"][11] = 75; }),
         Stato::NonRilevabile},
        {"temperature as text", cambia([](ordered_json& j) { j["hourly"]["temperature_2m"][11] = "12"; }),
         Stato::NonRilevabile},
    };
    // The sea answer is good in every case, so each failure comes from the forecast alone.
    for (const Caso& c : casi) {
        Lettura l = leggi(c.previsione, rispostaMare(p, 0.8));
        EXPECT_EQ(l.esito.stato, c.stato) << c.cosa;
        EXPECT_TRUE(l.record.TempAttuale.empty()) << c.cosa;
        EXPECT_FALSE(l.esito.motivo.empty()) << c.cosa;
        EXPECT_EQ(l.record.CieloAttuale, kNonRilevabile) << c.cosa;
    }
}

// Here the answer stays usable (Ok, 11.7 read as 12) and only the field fed by the bad value
// changes. Sky, wind and sea fall to kNonRilevabile, humidity of 0 or without a unit falls to
// empty, 100.6 gives 99, and a 20 m wave is still read as Tempestoso.
TEST(OpenMeteoLettura, AFieldThatCannotBeTrustedIsNotDetectableAlone) {
    RispostaPrevisione p;
    auto cambia = [&](const std::function<void(ordered_json&)>& f) {
        ordered_json j = p.json();
        f(j);
        return j.dump();
    };
    struct Caso {
        const char* cosa;
        std::string previsione;
        std::optional<std::string> mare;
        // A pointer to the record field each case checks, so one loop can test a different field
        // per case.
        std::string ForecastRecord::*campo;
        std::string atteso;
    } casi[] = {
        {"unknown weather code", cambia([](ordered_json& j) { j["hourly"]["weather_code"][11] = 42; }),
         std::nullopt, &ForecastRecord::CieloAttuale, kNonRilevabile},
        {"fractional weather code", cambia([](ordered_json& j) { j["hourly"]["weather_code"][11] = 2.5; }),
         std::nullopt, &ForecastRecord::CieloAttuale, kNonRilevabile},
        {"wind in mph", cambia([](ordered_json& j) { j["hourly_units"]["wind_speed_10m"] = "mp/h"; }),
         std::nullopt, &ForecastRecord::VentoAttuale, kNonRilevabile},
        {"wind of 200 km/h", cambia([](ordered_json& j) { j["hourly"]["wind_speed_10m"][11] = 200; }),
         std::nullopt, &ForecastRecord::VentoAttuale, kNonRilevabile},
        {"direction null", cambia([](ordered_json& j) { j["hourly"]["wind_direction_10m"][11] = nullptr; }),
         std::nullopt, &ForecastRecord::VentoAttuale, kNonRilevabile},
        {"direction of 400 degrees",
         cambia([](ordered_json& j) { j["hourly"]["wind_direction_10m"][11] = 400; }), std::nullopt,
         &ForecastRecord::VentoAttuale, kNonRilevabile},
        {"humidity of 0", cambia([](ordered_json& j) { j["hourly"]["relative_humidity_2m"][11] = 0; }),
         std::nullopt, &ForecastRecord::UmiditaAttuale, ""},
        {"humidity of 100.6",
         cambia([](ordered_json& j) { j["hourly"]["relative_humidity_2m"][11] = 100.6; }), std::nullopt,
         &ForecastRecord::UmiditaAttuale, "99"},
        {"humidity without unit",
         cambia([](ordered_json& j) { j["hourly_units"].erase("relative_humidity_2m"); }), std::nullopt,
         &ForecastRecord::UmiditaAttuale, ""},
        {"inland town: wave height null", p.testo(), rispostaMare(p, nullptr), &ForecastRecord::MareAttuale,
         kNonRilevabile},
        {"wave height of -1", p.testo(), rispostaMare(p, -1), &ForecastRecord::MareAttuale, kNonRilevabile},
        {"sea answer truncated", p.testo(), rispostaMare(p, 0.8).substr(0, 40), &ForecastRecord::MareAttuale,
         kNonRilevabile},
        {"sea answer of another day", p.testo(),
         rispostaMare(RispostaPrevisione{.giorno = "2026-12-20"}, 0.8), &ForecastRecord::MareAttuale,
         kNonRilevabile},
        {"wave height of 20 m", p.testo(), rispostaMare(p, 20), &ForecastRecord::MareAttuale, "Tempestoso"},
    };
    for (const Caso& c : casi) {
        Lettura l = leggi(c.previsione, c.mare);
        EXPECT_EQ(l.esito.stato, Stato::Ok) << c.cosa;
        EXPECT_EQ(l.record.TempAttuale, "12") << c.cosa;
        EXPECT_EQ(l.record.*c.campo, c.atteso) << c.cosa;
    }
    // casi[6] is the humidity-of-0 answer, read again to check the display label instead of the
    // record field.
    Lettura senzaUmidita = leggi(casi[6].previsione);
    EXPECT_EQ(senzaUmidita.display.LabelMeteo[5], "Umidità relativa non rilevabile");
    // A null visibility at index 11 leaves the rest readable but gives the label its
    // not-detectable text.
    Lettura senzaVisibilita = leggi(cambia([](ordered_json& j) { j["hourly"]["visibility"][11] = nullptr; }));
    EXPECT_EQ(senzaVisibilita.display.LabelMeteo[4], "Visibilità non rilevabile");
}

using OpenMeteoFileRisposta = testing::ProgramFolderTest;

// A downloaded answer is read whole up to the longest the reader takes and one byte past it, so
// that a longer answer is still refused; a missing or empty file is no answer.
TEST_F(OpenMeteoFileRisposta, ReadsOneBytePastTheLongestAnswerAndNothingOfAnEmptyFile) {
    const std::string risposta = RispostaPrevisione{}.testo();
    EXPECT_EQ(openmeteo::leggiRisposta(m_dir / "mancante.json"), std::nullopt);
    EXPECT_EQ(openmeteo::leggiRisposta(write("vuota.json", "")), std::nullopt);
    EXPECT_EQ(openmeteo::leggiRisposta(write("previsione.json", risposta)), risposta);

    // Spaces pad the answer to exactly kRispostaMassima bytes. Trailing whitespace is valid JSON,
    // so the padded answer still parses as Ok.
    const std::string massima = risposta + std::string(kRispostaMassima - risposta.size(), ' ');
    const std::optional<std::string> letta = openmeteo::leggiRisposta(write("massima.json", massima));
    ASSERT_TRUE(letta);
    EXPECT_EQ(*letta, massima);
    EXPECT_EQ(leggi(*letta).esito.stato, Stato::Ok);

    // Four bytes past the limit are written but only one comes back. That one byte is enough for
    // leggiOpenMeteo to refuse the answer as too long.
    const std::optional<std::string> lunga = openmeteo::leggiRisposta(write("lunga.json", massima + "   \n"));
    ASSERT_TRUE(lunga);
    EXPECT_EQ(*lunga, massima + " ");
    EXPECT_EQ(leggi(*lunga).esito.stato, Stato::Errore);
}

}  // namespace
}  // namespace ventoria
