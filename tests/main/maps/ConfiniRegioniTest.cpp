// The data of the regional map Ventoria draws for the Open-Meteo source: the region file, the
// request and the reading of one answer for several places, the positions kept.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "../Harness.h"
#include "main/forecast/OpenMeteoIndirizzi.h"
#include "main/forecast/OpenMeteoLettura.h"
#include "main/forecast/OraRoma.h"
#include "main/maps/ConfiniRegioni.h"
#include "main/maps/PosizioniCartina.h"
#include "tests/main/forecast/OpenMeteoSupport.h"
#include "tests/main/maps/RegioniQuadrate.h"

using namespace ventoria;
namespace fs = std::filesystem;

using mapstest::kDueRegioni;
using mapstest::leggiTesto;

// The appended lines are a ring of two points, a ring with a longitude of 200, a ring of letters,
// a record of unknown kind and a region with no name. The asserts show that none of them adds a
// region or a ring: kDueRegioni's two regions come through with one ring each. A broken line is
// passed over and reading goes on.
TEST(ConfiniRegioni, ReadsRegionsCapitalsAndRingsAndPassesOverWhatDoesNotRead) {
    const auto r = leggiTesto(std::string(kDueRegioni) +
                              "anello;40,12 41,12\n"                  // two points: no ring
                              "anello;40,12 41,200 42,12\n"           // longitude out of range
                              "anello;a,b c,d e,f\n"
                              "sconosciuta;1;2\n"
                              "regione;\n");                           // no name
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].nome(), "Quadrata");
    EXPECT_EQ(r[0].capoluoghi, (std::vector<std::string>{"Alfa", "Beta", "Gamma"}));
    ASSERT_EQ(r[0].anelli.size(), 1u);
    // The ring keeps all four of its points. The second point's longitude, 12, shows that the
    // number after the comma is the longitude.
    EXPECT_EQ(r[0].anelli[0].size(), 4u);
    EXPECT_DOUBLE_EQ(r[0].anelli[0][1].lon, 12.0);
    EXPECT_EQ(r[1].anelli.size(), 1u);
    EXPECT_TRUE(r[1].capoluoghi.empty());
    // A ring before any region is passed over.
    EXPECT_TRUE(leggiTesto("anello;40,10 40,12 42,12\n").empty());
}

// Matching ignores case, and a hyphen counts the same as a space. A region can be found by the
// alternative name after its second field. A slash-joined bilingual name from the geocoder still
// finds its region. An empty or unknown name gives nullptr.
TEST(ConfiniRegioni, NamesMatchWhateverTheirSpellingInTheTableOrTheGeocoder) {
    const auto r = leggiTesto("regione;Emilia-Romagna\nregione;Trentino-Alto Adige;Trentino-Südtirol\n"
                              "regione;Valle d'Aosta;Aosta Valley\n");
    EXPECT_EQ(trovaRegione(r, "Emilia Romagna"), &r[0]);
    EXPECT_EQ(trovaRegione(r, "emilia-romagna"), &r[0]);
    EXPECT_EQ(trovaRegione(r, "Trentino Alto Adige"), &r[1]);
    EXPECT_EQ(trovaRegione(r, "Valle d'Aosta/Vallée d'Aoste"), &r[2]);
    EXPECT_EQ(trovaRegione(r, "Aosta Valley"), &r[2]);
    EXPECT_EQ(trovaRegione(r, "Toscana"), nullptr);
    EXPECT_EQ(trovaRegione(r, ""), nullptr);
}

// The shipped file: every region of Italy, with its capitals and its outline, and each capital
// of the fit's table inside its region or within a few km of its outline.
TEST(ConfiniRegioni, TheShippedFileHoldsEveryRegionAndItsCapitalsFallInside) {
    // The file is read from the source tree through VENTORIA_SOURCE_DIR, so the test checks the
    // resource as it is kept, not an installed copy.
    std::ifstream in(fs::path(VENTORIA_SOURCE_DIR) / "resources" / kFileConfini);
    const auto regioni = leggiConfini(in);
    ASSERT_EQ(regioni.size(), 20u);
    for (const char* nome : {"Lazio", "Lombardia", "Emilia Romagna", "Trentino Alto Adige", "Valle d'Aosta",
                             "Sicilia", "Sardegna", "Puglia", "Friuli Venezia Giulia"})
        EXPECT_NE(trovaRegione(regioni, nome), nullptr) << nome;
    // Each row of the table is region;capital;latitude;longitude. Blank rows and rows starting
    // with '#' are passed over.
    std::ifstream csv(fs::path(VENTORIA_SOURCE_DIR) / "tools" / "cartina" / "capoluoghi.csv");
    std::string riga;
    int capoluoghi = 0;
    while (std::getline(csv, riga)) {
        if (riga.empty() || riga[0] == '#') continue;
        std::vector<std::string> c;
        std::stringstream s(riga);
        for (std::string campo; std::getline(s, campo, ';');) c.push_back(campo);
        ASSERT_GE(c.size(), 4u) << riga;
        // The region field must resolve through the same loose matching trovaRegione gives the
        // geocoder's names. The capital must then appear with exactly that spelling in the
        // region's capoluoghi.
        const RegioneConfini* r = trovaRegione(regioni, c[0]);
        ASSERT_NE(r, nullptr) << c[0];
        EXPECT_NE(std::find(r->capoluoghi.begin(), r->capoluoghi.end(), c[1]), r->capoluoghi.end()) << c[1];
        const PuntoGeo p{std::stod(c[2]), std::stod(c[3])};
        // Inside (even-odd over the rings), or no further than 5 km from the outline.
        bool dentro = false;
        double vicino = 1e9;
        // These are kilometres per degree: 111.195 for latitude, and for longitude the same shrunk
        // by cos(lat). For example, at 45° N kx is about 78.6 km, so distances below compare in km
        // on both axes.
        const double kx = std::cos(p.lat * 3.14159265358979 / 180) * 111.195, ky = 111.195;
        for (const auto& a : r->anelli)
            for (size_t i = 0, j = a.size() - 1; i < a.size(); j = i++) {
                // This is an even-odd ray cast. The edge must straddle the point's latitude, and
                // its crossing with that latitude must lie east of the point. The toggle runs over
                // all of the region's rings, so islands and holes count together.
                if ((a[i].lat > p.lat) != (a[j].lat > p.lat) &&
                    p.lon < (a[j].lon - a[i].lon) * (p.lat - a[i].lat) / (a[j].lat - a[i].lat) + a[i].lon)
                    dentro = !dentro;
                // Both ends of the edge are moved so the capital is the origin, then scaled to km.
                const double ax = (a[j].lon - p.lon) * kx, ay = (a[j].lat - p.lat) * ky;
                const double bx = (a[i].lon - p.lon) * kx, by = (a[i].lat - p.lat) * ky;
                const double dx = bx - ax, dy = by - ay, l2 = dx * dx + dy * dy;
                // t projects the origin onto the edge, clamped to the segment's ends. An edge of
                // zero length uses its endpoint.
                const double t = l2 > 0 ? std::clamp(-(ax * dx + ay * dy) / l2, 0.0, 1.0) : 0.0;
                vicino = std::min(vicino, std::hypot(ax + t * dx, ay + t * dy));
            }
        // A capital just outside a simplified outline passes if it lies within 5 km of it.
        EXPECT_TRUE(dentro || vicino < 5.0) << c[1] << " is " << vicino << " km outside " << c[0];
        ++capoluoghi;
    }
    EXPECT_GE(capoluoghi, 100);
}

TEST(OpenMeteoLuoghi, OneRequestForSeveralPlacesListsTheirCoordinates) {
    InstallationSettings s;
    // Latitudes are joined by commas, then the longitudes in the same order. The time zone's slash
    // is sent as %2F.
    EXPECT_EQ(openmeteo::indirizzoLuoghi(s, {{44.4949, 11.3426}, {44.8381, 11.6198}}),
              "https://api.open-meteo.com/v1/forecast?latitude=44.4949,44.8381&longitude=11.3426,11.6198"
              "&hourly=temperature_2m,weather_code&timezone=Europe%2FRome&forecast_days=2");
    // Spaces become '+'. In the Forlì case below, a non-ASCII letter is sent as its UTF-8 bytes,
    // percent-encoded.
    EXPECT_EQ(openmeteo::indirizzoLuogoNome(s, "Reggio di Calabria"),
              "https://geocoding-api.open-meteo.com/v1/search?name=Reggio+di+Calabria&count=1&language=it"
              "&countryCode=IT&format=json");
    EXPECT_EQ(openmeteo::indirizzoLuogoNome(s, "Forlì"),
              "https://geocoding-api.open-meteo.com/v1/search?name=Forl%C3%AC&count=1&language=it"
              "&countryCode=IT&format=json");
}

TEST(OpenMeteoLuoghi, ReadsEachPlaceOfTheArrayAtTheComingHourAndMissingOnesAsNothing) {
    const int64_t ora = *istanteDaTestoIso("2026-12-12T11:00", 3600);
    auto risposta = [](double t, double codice) {
        ventoria::testing::RispostaPrevisione p;
        p.giorno = "2026-12-12";
        p.temperatura = t;
        p.codice = codice;
        // At 11:00 only, so that another hour would read otherwise.
        return p.json([&](nlohmann::ordered_json& h, int i) {
            // Every hour but index 11 gets 30 degrees, so reading any other hour would give 30
            // instead of the expected value.
            if (i != 11) h["temperature_2m"].back() = 30.0;
        });
    };
    nlohmann::ordered_json tutte = nlohmann::ordered_json::array();
    tutte.push_back(risposta(11.6, 0));
    tutte.push_back(risposta(-2.6, 3));
    auto senzaTemperatura = risposta(5, 0);
    // A null temperature at the coming hour leaves that place with nothing, even though its sky
    // code is there.
    senzaTemperatura["hourly"]["temperature_2m"][11] = nullptr;
    tutte.push_back(senzaTemperatura);
    tutte.push_back(risposta(8.2, 95));
    tutte.push_back(risposta(4, 999));  // a code outside the table: temperature without sky

    // Six places are asked for from an array of five. The result still has six entries, and the
    // last one is empty.
    const auto l = leggiOpenMeteoLuoghi(tutte.dump(), 6, ora);
    ASSERT_EQ(l.size(), 6u);
    ASSERT_TRUE(l[0] && l[1] && l[3] && l[4]);
    // Temperatures are rounded to whole degrees: 11.6 gives "12" and -2.6 gives "-3". Code 95 maps
    // to sky 9, and code 999 gives a temperature with no sky.
    EXPECT_EQ(l[0]->temperatura, "12");
    EXPECT_EQ(l[0]->cielo, 0u);
    EXPECT_EQ(l[1]->temperatura, "-3");
    EXPECT_EQ(l[1]->cielo, 3u);
    EXPECT_FALSE(l[2]);
    EXPECT_EQ(l[3]->temperatura, "8");
    EXPECT_EQ(l[3]->cielo, 9u);
    EXPECT_EQ(l[4]->cielo, std::nullopt);
    EXPECT_FALSE(l[5]) << "the array does not reach the sixth place";

    // One place: the plain object. A cut answer: nothing for anyone.
    const auto uno = leggiOpenMeteoLuoghi(risposta(11.6, 0).dump(), 1, ora);
    ASSERT_TRUE(uno[0]);
    EXPECT_EQ(uno[0]->temperatura, "12");
    const std::string testo = tutte.dump();
    // The answer cut in half does not parse, and every entry of its result is empty. An object
    // with no hourly data gives the same.
    for (const auto& v : leggiOpenMeteoLuoghi(testo.substr(0, testo.size() / 2), 5, ora)) EXPECT_FALSE(v);
    for (const auto& v : leggiOpenMeteoLuoghi("{\"error\":true}", 3, ora)) EXPECT_FALSE(v);
}

TEST(OpenMeteoLuoghi, TheLookUpGivesTheRegionOfItsFirstResult) {
    const auto l = openmeteo::leggiLuogoRegione(
        R"({"results":[{"name":"Ferrara","latitude":44.8381,"longitude":11.6198,"country_code":"IT","admin1":"Emilia-Romagna"}]})");
    ASSERT_TRUE(l);
    EXPECT_DOUBLE_EQ(l->latitudine, 44.8381);
    EXPECT_EQ(l->regione, "Emilia-Romagna");
    const auto senza = openmeteo::leggiLuogoRegione(
        R"({"results":[{"latitude":44.8,"longitude":11.6,"admin1":"Emilia\nRomagna"}]})");
    ASSERT_TRUE(senza);
    EXPECT_EQ(senza->regione, "");
}

TEST(PosizioniCartina, KeepsThePlacesAndRegionsAcrossAWriteAndARead) {
    const fs::path cartella = test::freshFolder("posizioni");
    PosizioniCartina p;
    p.luoghi["Forlì"] = {44.2227, 12.0407};
    p.luoghi["L'Aquila"] = {42.3498, 13.3995};
    // Regions are keyed by the query text in its encoded form.
    p.regioni["reggio+di+calabria"] = "Calabria";
    p.scrivi(cartella);
    // A stray file in the folder must not disturb reading.
    test::writeFile(cartella / "altro.txt", "");
    {
        // A malformed place and a line of garbage are appended with CRLF endings. The read keeps
        // only the two good places, so both bad lines are passed over.
        std::ofstream(cartella / PosizioniCartina::kFile, std::ios::app) << "luogo;Rotto;95;10\r\nspazzatura\r\n";
    }
    const PosizioniCartina l = PosizioniCartina::leggi(cartella);
    ASSERT_EQ(l.luoghi.size(), 2u);
    EXPECT_DOUBLE_EQ(l.luoghi.at("Forlì").lat, 44.2227);
    EXPECT_DOUBLE_EQ(l.luoghi.at("L'Aquila").lon, 13.3995);
    EXPECT_EQ(l.regioni.at("reggio+di+calabria"), "Calabria");
    // A folder that does not exist reads as empty positions.
    EXPECT_TRUE(PosizioniCartina::leggi(cartella / "nessuna").luoghi.empty());
    fs::remove_all(cartella);
}
