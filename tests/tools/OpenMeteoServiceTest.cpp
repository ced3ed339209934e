// The local service's Open-Meteo routes, read by Ventoria's own reader, and the icons shipped
// for that source.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "main/forecast/OpenMeteoIndirizzi.h"
#include "main/forecast/OpenMeteoLettura.h"
#include "main/forecast/OpenMeteoTabelle.h"
#include "main/forecast/OraRoma.h"
#include "tests/tools/ServiceProcess.h"
#include "tools/forecast-service/Pictures.h"

namespace ventoria::testing {
namespace {

// Keeps the part from "/v1/" onwards, so a full address built by Ventoria can be sent to the local
// service. If the address has no "/v1/", find returns npos and substr throws std::out_of_range.
std::string percorso(const std::string& indirizzo) {
    return indirizzo.substr(indirizzo.find("/v1/"));
}

TEST(OpenMeteoService, AnswersTheThreePathsInTheShapeVentoriaReads) {
    // The clock is 02:30 on 25 October 2026 with daylight saving forced on.
    ServiceProcess service({"--now", "2026-10-25 02:30", "--dst", "1"});
    InstallationSettings s;
    s.NomeCitta = "reggio+di+calabria";
    const auto [statoLuogo, luogo] = service.get(percorso(openmeteo::indirizzoLuogo(s)));
    ASSERT_EQ(statoLuogo, 200);
    const auto posizione = openmeteo::leggiLuogo(luogo);
    ASSERT_TRUE(posizione.has_value()) << luogo;
    EXPECT_NEAR(posizione->first, 38.11, 0.01);

    const auto [statoPrevisione, previsione] =
        service.get(percorso(openmeteo::indirizzoPrevisione(s, posizione->first, posizione->second)));
    ASSERT_EQ(statoPrevisione, 200);
    const auto [statoMare, mare] =
        service.get(percorso(openmeteo::indirizzoMare(s, posizione->first, posizione->second)));
    ASSERT_EQ(statoMare, 200);
    const nlohmann::json j = nlohmann::json::parse(previsione);
    EXPECT_EQ(j.at("utc_offset_seconds"), 7200);  // one offset for the whole answer, as the real service
    // The forecast holds 48 hourly times starting at midnight of the 25th.
    EXPECT_EQ(j.at("hourly").at("time").size(), 48u);
    EXPECT_EQ(j.at("hourly").at("time")[0], "2026-10-25T00:00");

    // Every hour of both days reads in full.
    for (int ora = 0; ora < 47; ++ora) {
        // Each step is one hour after the instant that secondiCivili builds from 2026-10-24 22:10.
        // Every step must read with sky, wind, sea, visibility and humidity all present.
        const int64_t adesso = secondiCivili(2026, 10, 24, 22, 10) + int64_t(ora) * 3600;
        ForecastRecord record;
        ForecastDisplay display;
        const EsitoOpenMeteo esito =
            leggiOpenMeteo(previsione, mare, istanteOraVentura(adesso), 1, record, display);
        ASSERT_EQ(esito.stato, EsitoOpenMeteo::Stato::Ok) << ora << " " << esito.motivo;
        EXPECT_NE(record.CieloAttuale, kNonRilevabile) << ora;
        EXPECT_NE(record.VentoAttuale, kNonRilevabile) << ora;
        EXPECT_NE(record.MareAttuale, kNonRilevabile) << ora;
        EXPECT_NE(display.LabelMeteo[4], "Visibilità non rilevabile") << ora;
        EXPECT_FALSE(record.UmiditaAttuale.empty()) << ora;
    }

    // Each of these requests, with a latitude of 91, a longitude that is not a number, or 17
    // forecast days, must get 400.
    for (const char* bad : {"/v1/forecast?latitude=91&longitude=15", "/v1/marine?latitude=38&longitude=east",
                            "/v1/forecast?latitude=38&longitude=15&forecast_days=17"})
        EXPECT_EQ(service.get(bad).first, 400) << bad;
    // An unknown name still gets 200, but the answer contains no place that the reader can take.
    const auto [statoNessuno, nessuno] = service.get("/v1/search?name=sconosciuta&count=1");
    EXPECT_EQ(statoNessuno, 200);
    EXPECT_FALSE(openmeteo::leggiLuogo(nessuno).has_value());
}

// The map's request: several places in one, answered as an array in their order that
// Ventoria's reader reads place by place; the capitals' look-ups with their region.
TEST(OpenMeteoService, AnswersSeveralPlacesInOneRequestAndTheCapitalsLookUps) {
    ServiceProcess service({"--now", "2026-12-12 10:30", "--dst", "0"});
    InstallationSettings s;
    const auto [statoLuogo, luogo] = service.get(percorso(openmeteo::indirizzoLuogoNome(s, "Forlì")));
    ASSERT_EQ(statoLuogo, 200);
    const auto forli = openmeteo::leggiLuogoRegione(luogo);
    ASSERT_TRUE(forli.has_value()) << luogo;
    EXPECT_NEAR(forli->latitudine, 44.2227, 1e-6);
    EXPECT_NEAR(forli->longitudine, 12.0407, 1e-6);
    EXPECT_EQ(forli->regione, "Emilia-Romagna");

    const std::vector<std::pair<double, double>> luoghi = {{44.2227, 12.0407}, {44.4949, 11.3426}, {38.11, 15.66}};
    const auto [stato, testo] = service.get(percorso(openmeteo::indirizzoLuoghi(s, luoghi)));
    ASSERT_EQ(stato, 200);
    const nlohmann::json j = nlohmann::json::parse(testo);
    ASSERT_TRUE(j.is_array());
    ASSERT_EQ(j.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(j[i].at("latitude").get<double>(), luoghi[i].first, 1e-6);
    const auto lette = leggiOpenMeteoLuoghi(testo, 3, istanteOraVentura(secondiCivili(2026, 12, 12, 9, 30)));
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(lette[i].has_value()) << i;
        EXPECT_TRUE(lette[i]->cielo.has_value()) << i;
        // Each place's own answer: the same as asking for it alone.
        const auto [statoUno, uno] = service.get(percorso(openmeteo::indirizzoLuoghi(s, {luoghi[i]})));
        ASSERT_EQ(statoUno, 200);
        EXPECT_EQ(nlohmann::json::parse(uno).at("hourly"), j[i].at("hourly")) << i;
    }
    // Refused: latitude and longitude lists of different lengths, a list with an empty element,
    // and one latitude out of range.
    for (const char* bad : {"/v1/forecast?latitude=44,45&longitude=11", "/v1/forecast?latitude=44,&longitude=11,12",
                            "/v1/forecast?latitude=44,91&longitude=11,12"})
        EXPECT_EQ(service.get(bad).first, 400) << bad;
}

TEST(OpenMeteoIcons, TheShippedIconsAreTheDrawnOnesAndCoverEveryIconTheReaderNames) {
    const std::filesystem::path img = std::filesystem::path(VENTORIA_SOURCE_DIR) / "resources/img";
    const auto disegnate = forecastservice::buildOpenMeteoIcons();
    for (const auto& [nome, bytes] : disegnate) {
        // Every drawn icon must exist in resources/img and match byte for byte. The message names
        // the tool that writes them again.
        std::ifstream in(img / nome, std::ios::binary);
        ASSERT_TRUE(in.good()) << nome << ": run ventoria-icon-set resources/img";
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), bytes)
            << nome;
    }
    // The expected names come from the reader's tables: one sky icon per kCieli entry, one sea
    // icon per kMari entry and one wind icon per kPunti entry. If these names are distinct, equal
    // counts with every name present mean the drawn set has no extra icon.
    std::vector<std::string> nominate;
    for (size_t i = 0; i < openmeteo::kCieli.size(); ++i)
        nominate.push_back("om_cielo_" + std::to_string(i) + ".png");
    for (size_t i = 0; i < openmeteo::kMari.size(); ++i)
        nominate.push_back("om_mare_" + std::to_string(i) + ".png");
    for (std::string_view p : openmeteo::kPunti) nominate.push_back("om_vento_" + std::string(p) + ".png");
    EXPECT_EQ(nominate.size(), disegnate.size());
    for (const std::string& n : nominate) EXPECT_TRUE(disegnate.count(n)) << n;
}

}  // namespace
}  // namespace ventoria::testing
