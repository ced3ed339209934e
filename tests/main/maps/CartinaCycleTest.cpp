// The drawn regional map in the forecast cycle of the Open-Meteo source, in virtual time with
// the stand-in downloader: the capitals looked up once, one request for all the places at map
// step 7, the map drawn at step 8 into the map's file and control.
#include <gtest/gtest.h>

#include "../Harness.h"
#include "common/Files.h"
#include "main/forecast/OpenMeteoIndirizzi.h"
#include "main/maps/ConfiniRegioni.h"
#include "main/maps/PosizioniCartina.h"
#include "tests/main/forecast/OpenMeteoSupport.h"

using namespace ventoria;
using ventoria::test::Harness;
using ventoria::test::writeFile;
namespace fs = std::filesystem;

namespace {

// A capital's name and the coordinates its look-up answers with. serviCartina builds the map
// request's URL from these same numbers, and the drawn places are checked in this array's order.
struct Capoluogo {
    const char* nome;
    double lat, lon;
};
// Emilia-Romagna's capitals in the order of the region file.
const Capoluogo kCapoluoghi[] = {
    {"Bologna", 44.4949, 11.3426}, {"Ferrara", 44.8381, 11.6198}, {"Forlì", 44.2227, 12.0407},
    {"Modena", 44.6471, 10.9252},  {"Parma", 44.8015, 10.3279},   {"Piacenza", 45.0526, 9.6929},
    {"Ravenna", 44.4184, 12.2035}, {"Reggio Emilia", 44.6989, 10.6297}, {"Rimini", 44.0678, 12.5695},
};

// The downloads started so far, in start order, keeping only those run through the wget119
// program.
std::vector<SimProcesses::Started> downloads(Harness& h) {
    std::vector<SimProcesses::Started> out;
    for (const auto& s : h.processes->started())
        if (s.program.filename() == programFile("wget119")) out.push_back(s);
    return out;
}

// One forecast answer for the fixed day with the given temperature and sky code; the map's answer
// is an array of these, one per place.
nlohmann::ordered_json risposta(double temperatura, double codice) {
    ventoria::testing::RispostaPrevisione p;
    p.giorno = "2026-12-12";
    p.temperatura = temperatura;
    p.codice = codice;
    return p.json();
}

// A town of Emilia-Romagna (its code is in the region table) with its coordinates: the town's
// forecast and sea answers, and the capitals' look-ups, are served.
struct Scenario {
    Harness h;
    // Serves the town's forecast and sea answers at the town's coordinates and, unless conRicerche
    // is false, one name look-up per capital. The last argument of serve is how long the download
    // takes: 60000 is the minute the Rimini case calls too slow.
    explicit Scenario(bool conRicerche = true) {
        h.installation.CodiceCitta = "1005";
        h.installation.NomeCitta = "bologna";
        h.installation.FonteMeteo = "open-meteo";
        h.installation.Latitudine = "44.4938";
        h.installation.Longitudine = "11.3387";
        ventoria::testing::RispostaPrevisione p;
        p.giorno = "2026-12-12";
        writeFile(h.folder / "serv" / "previsione.json", p.testo());
        writeFile(h.folder / "serv" / "mare.json", ventoria::testing::rispostaMare(p, 0.3));
        h.processes->serve(openmeteo::indirizzoPrevisione(h.installation, 44.4938, 11.3387),
                           h.folder / "serv" / "previsione.json", 1500);
        h.processes->serve(openmeteo::indirizzoMare(h.installation, 44.4938, 11.3387), h.folder / "serv" / "mare.json",
                           1500);
        if (!conRicerche) return;
        for (const Capoluogo& c : kCapoluoghi) {
            const fs::path f = h.folder / "serv" / (std::string("luogo-") + c.nome + ".json");
            nlohmann::json j;
            // Each capital's look-up answers with one Italian result whose admin1 is
            // Emilia-Romagna.
            j["results"] = {{{"name", c.nome},
                             {"latitude", c.lat},
                             {"longitude", c.lon},
                             {"country_code", "IT"},
                             {"admin1", "Emilia-Romagna"}}};
            writeFile(f, j.dump());
            h.processes->serve(openmeteo::indirizzoLuogoNome(h.installation, c.nome), f, 800);
        }
    }
    // Serves the map's request for the capitals (less the one named `senza`, not looked up)
    // with `voci` answers (fewer than the places for a partial answer): temperature 10 + i, sky
    // code 0 or 3 by turns.
    std::string serviCartina(size_t voci, std::string_view senza = {}) {
        std::vector<std::pair<double, double>> coordinate;
        // Coordinates go in kCapoluoghi order, without senza, so the URL matches only a request
        // listing the same places in that order.
        for (const Capoluogo& c : kCapoluoghi)
            if (c.nome != senza) coordinate.emplace_back(c.lat, c.lon);
        nlohmann::ordered_json a = nlohmann::ordered_json::array();
        // Answer i gets temperature 10 + i and sky code 0 when i is even or 3 when odd; the third
        // answer, i = 2, is 12 degrees with code 0.
        for (size_t i = 0; i < voci; ++i) a.push_back(risposta(10.0 + double(i), i % 2 ? 3 : 0));
        const std::string url = openmeteo::indirizzoLuoghi(h.installation, coordinate);
        writeFile(h.folder / "serv" / "cartina.json", a.dump());
        // The map's request takes 700 ms; the returned URL lets a test count how often it was
        // asked.
        h.processes->serve(url, h.folder / "serv" / "cartina.json", 700);
        return url;
    }
};

}  // namespace

TEST(CartinaCycle, CapitalsAreLookedUpOnceAndTheMapIsDrawnAtTheMapsPlaceInTheCycle) {
    Scenario s;
    Harness& h = s.h;
    const std::string url = s.serviCartina(9);
    FrmTemp& frm = h.start();
    const int64_t t0 = h.loop.nowMs();
    // Two minutes of virtual time cover the first cycle's download tick and map steps 7 to 9.
    h.loop.runUntil(t0 + 120000);

    // The first download tick looked up the nine capitals beside the town's two answers.
    auto started = downloads(h);
    // Nine look-ups plus the forecast, the sea answer and the map request make at least twelve
    // downloads.
    ASSERT_GE(started.size(), 12u);
    std::vector<std::string> indirizzi;
    for (const auto& d : started) indirizzi.push_back(d.args[0]);
    // Each capital is looked up exactly once, not once per tick.
    for (const Capoluogo& c : kCapoluoghi)
        EXPECT_EQ(std::count(indirizzi.begin(), indirizzi.end(), openmeteo::indirizzoLuogoNome(h.installation, c.nome)), 1)
            << c.nome;
    EXPECT_EQ(std::count(indirizzi.begin(), indirizzi.end(), url), 1) << "one request for all the places";

    // Kept for good.
    const PosizioniCartina pos = PosizioniCartina::leggi(h.folder);
    // All nine capitals, the town's own Bologna among them, are saved with the coordinates their
    // look-up returned.
    ASSERT_EQ(pos.luoghi.size(), 9u);
    EXPECT_DOUBLE_EQ(pos.luoghi.at("Forlì").lat, 44.2227);

    // Map steps 7, 8 and 9 on three ticks, as the page's map.
    std::vector<std::string> passi;
    for (const auto& e : h.events("map-cycle"))
        if (e.contains("step") && e["step"].get<std::string>().rfind("DDD=", 0) == 0) passi.push_back(e["step"]);
    ASSERT_GE(passi.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(passi.end() - 3, passi.end()),
              (std::vector<std::string>{"DDD=7", "DDD=8", "DDD=9"}));

    const Control& mappa = h.form()("ImageMapReg");
    ASSERT_TRUE(mappa.picture());
    EXPECT_EQ(mappa.picture()->width, 1000);
    EXPECT_EQ(mappa.picture()->height, 800);
    // The map is saved in the program folder as 0.EMR.png, 1000 by 800, and the control shows that
    // file.
    EXPECT_EQ(mappa.picturePath(), (h.folder / "0.EMR.png").string());
    EXPECT_TRUE(fileIsPresent(h.folder / "0.EMR.png"));
    EXPECT_EQ(h.caption("LabelMapReg"), "Meteo regione Emilia-Romagna");
    EXPECT_TRUE(h.form()("ImagePulsante", 3).visible());
    // The map's answer file is gone once the map is drawn, and DownInCorso at 0 means no download
    // is still counted as running.
    EXPECT_FALSE(fs::exists(h.folder / openmeteo::kFileCartina));
    EXPECT_EQ(frm.DownInCorso, 0);

    const auto disegni = h.events("map-drawn");
    ASSERT_EQ(disegni.size(), 1u);
    const auto& luoghi = disegni[0]["luoghi"];
    ASSERT_EQ(luoghi.size(), 9u) << "Bologna is the town itself";
    // Place i shows 10 + i degrees and the icon for code 0 or 3, e.g. Ferrara (i = 1) shows 11°
    // with om_cielo_3.png.
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(luoghi[i]["nome"], kCapoluoghi[i].nome);
        EXPECT_EQ(luoghi[i]["temperatura"], std::to_string(10 + i) + "°");
        EXPECT_EQ(luoghi[i]["icona"], i % 2 ? "om_cielo_3.png" : "om_cielo_0.png");
    }
    EXPECT_TRUE(disegni[0]["senzaDati"].empty());
    EXPECT_TRUE(h.unhandled.empty());

    // The next cycle looks nothing up again and asks for the map once more.
    const size_t prima = downloads(h).size();
    // Running to minute eleven reaches the next cycle, which starts only three downloads: the
    // town's two answers and, third, the map request again.
    h.loop.runUntil(t0 + 11 * 60000);
    started = downloads(h);
    ASSERT_EQ(started.size(), prima + 3);
    EXPECT_EQ(started[prima + 2].args[0], url);
    EXPECT_EQ(h.events("map-drawn").size(), 2u);
}

TEST(CartinaCycle, APartialAnswerDrawsThePlacesThatHaveDataAndNamesTheRest) {
    Scenario s;
    Harness& h = s.h;
    // Six answers for nine places: the first six are drawn with data and the last three are named
    // in senzaDati.
    s.serviCartina(6);
    h.start();
    h.loop.runUntil(h.loop.nowMs() + 120000);
    const auto disegni = h.events("map-drawn");
    ASSERT_EQ(disegni.size(), 1u);
    EXPECT_EQ(disegni[0]["senzaDati"], (nlohmann::json{"Ravenna", "Reggio Emilia", "Rimini"}));
    // Index 5, Piacenza, gets 10 + 5 = 15°, and index 6, Ravenna, has no answer and shows n.d.
    EXPECT_EQ(disegni[0]["luoghi"][5]["temperatura"], "15°");
    EXPECT_EQ(disegni[0]["luoghi"][6]["temperatura"], "n.d.");
    EXPECT_TRUE(h.form()("ImageMapReg").picture());
    EXPECT_EQ(h.frm->DownInCorso, 0);
}

TEST(CartinaCycle, FailedLookUpsLeaveTheirCapitalsOffTheMapUntilALaterCycleFindsThem) {
    // With no look-up served, no capital gets a position or is saved, and the map request is never
    // served.
    Scenario s(false);
    Harness& h = s.h;
    h.start();
    h.loop.runUntil(h.loop.nowMs() + 120000);
    const auto disegni = h.events("map-drawn");
    ASSERT_EQ(disegni.size(), 1u);
    // Only the town is left to draw; it has no forecast (the map's request was not served).
    EXPECT_EQ(disegni[0]["senzaPosizione"].size(), 9u);
    ASSERT_EQ(disegni[0]["luoghi"].size(), 1u);
    EXPECT_EQ(disegni[0]["luoghi"][0]["nome"], "Bologna");
    EXPECT_EQ(disegni[0]["luoghi"][0]["temperatura"], "n.d.");
    EXPECT_TRUE(PosizioniCartina::leggi(h.folder).luoghi.empty());
    EXPECT_EQ(h.frm->DownInCorso, 0);
}

TEST(CartinaCycle, ALookUpStillRunningAtTheMapStepIsStoppedAndTriedAgainNextCycle) {
    Scenario s;
    Harness& h = s.h;
    // The map request leaves Rimini out, since its position is still unknown when the map is asked
    // for.
    s.serviCartina(8, "Rimini");
    // Rimini's look-up would take a minute: longer than the cycle waits.
    const std::string lento = openmeteo::indirizzoLuogoNome(h.installation, "Rimini");
    // Served again with a 60000 ms download, Rimini's look-up outlasts the wait before map step 7.
    h.processes->serve(lento, h.folder / "serv" / "luogo-Rimini.json", 60000);
    h.start();
    const int64_t t0 = h.loop.nowMs();
    h.loop.runUntil(t0 + 120000);

    int32_t pid = 0;
    for (const auto& d : downloads(h))
        if (d.args[0] == lento) pid = d.pid;
    ASSERT_NE(pid, 0);
    bool fermato = false;
    // The look-up's process must appear among the terminated ones, matched by its pid.
    for (const auto& e : h.events("process-terminate"))
        if (e["pid"] == pid) fermato = true;
    EXPECT_TRUE(fermato) << "the look-up still running is stopped at map step 7";
    const auto disegni = h.events("map-drawn");
    ASSERT_EQ(disegni.size(), 1u);
    EXPECT_EQ(disegni[0]["senzaPosizione"], (nlohmann::json{"Rimini"}));
    EXPECT_EQ(disegni[0]["luoghi"].size(), 8u);
    // Rimini is not saved, so the next cycle has to look it up again.
    EXPECT_EQ(PosizioniCartina::leggi(h.folder).luoghi.count("Rimini"), 0u);
    EXPECT_EQ(h.frm->DownInCorso, 0);

    // The next cycle asks for Rimini alone.
    h.processes->serve(lento, h.folder / "serv" / "luogo-Rimini.json", 800);
    const size_t prima = downloads(h).size();
    h.loop.runUntil(t0 + 11 * 60000);
    size_t ricerche = 0;
    const auto started = downloads(h);
    for (size_t i = prima; i < started.size(); ++i)
        if (started[i].args[0].find("/v1/search") != std::string::npos) {
            ++ricerche;
            EXPECT_EQ(started[i].args[0], lento);
        }
    EXPECT_EQ(ricerche, 1u);
    EXPECT_EQ(PosizioniCartina::leggi(h.folder).luoghi.count("Rimini"), 1u);
}

TEST(CartinaCycle, TheAutomaticChoiceDrawsTheMapOnceItGoesOnWithOpenMeteo) {
    Scenario s;
    Harness& h = s.h;
    // With the automatic choice the earlier cycles draw no map; the map appears only in the cycle
    // that goes on to Open-Meteo.
    h.installation.FonteMeteo = "automatica";
    s.serviCartina(9);
    FrmTemp& frm = h.start();
    frm.MinInviaTemp = 99;  // no bulletin in the way
    const int64_t t0 = h.loop.nowMs();
    h.loop.runUntil(t0 + 10 * 60000 + 30000);  // 10:31 and 10:40: pages only, nothing found
    EXPECT_TRUE(h.events("map-drawn").empty());
    EXPECT_FALSE(h.form()("ImageMapReg").picture());

    h.loop.runUntil(t0 + 45 * 60000 + 60000);  // 11:15: pages, then Open-Meteo in the same cycle
    EXPECT_EQ(frm.TempAttuale, "12");
    const auto disegni = h.events("map-drawn");
    ASSERT_EQ(disegni.size(), 1u);
    EXPECT_EQ(disegni[0]["luoghi"].size(), 9u);
    EXPECT_TRUE(disegni[0]["senzaDati"].empty());
    EXPECT_EQ(h.caption("LabelMapReg"), "Meteo regione Emilia-Romagna");
    ASSERT_TRUE(h.form()("ImageMapReg").picture());
    EXPECT_EQ(h.form()("ImageMapReg").picture()->width, 1000);
    EXPECT_EQ(frm.DownInCorso, 0);
    EXPECT_TRUE(h.unhandled.empty());
}

TEST(CartinaCycle, WithoutAnOutlineForTheRegionThePageSaysThereIsNoMap) {
    Scenario s;
    Harness& h = s.h;
    // Removing the region outlines file leaves nothing to draw: the caption says so, no picture is
    // set and no name look-up is started at all.
    fs::remove(h.folder / kFileConfini);
    h.start();
    h.loop.runUntil(h.loop.nowMs() + 120000);
    EXPECT_EQ(h.caption("LabelMapReg"), "Nessuna cartina regionale: la fonte Open-Meteo non fornisce cartine");
    EXPECT_FALSE(h.form()("ImageMapReg").picture());
    EXPECT_TRUE(h.events("map-drawn").empty());
    for (const auto& d : downloads(h)) EXPECT_EQ(d.args[0].find("search"), std::string::npos) << d.args[0];
    EXPECT_EQ(h.frm->DownInCorso, 0);
}

TEST(CartinaCycle, ATownWithoutACodeTakesItsRegionFromTheLookUpOfItsPlace) {
    Harness h;
    // With no town code, the region comes from admin1 in the town's own look-up and is saved under
    // the town's name as written in NomeCitta.
    h.installation.CodiceCitta = "";
    h.installation.NomeCitta = "lamezia+terme";
    h.installation.FonteMeteo = "open-meteo";
    writeFile(h.folder / "luogo.json",
              R"({"results":[{"name":"Lamezia Terme","latitude":38.9626,"longitude":16.3094,"country_code":"IT","admin1":"Calabria"}]})");
    h.processes->serve(openmeteo::indirizzoLuogo(h.installation), h.folder / "luogo.json", 1000);
    ventoria::testing::RispostaPrevisione p;
    p.giorno = "2026-12-12";
    writeFile(h.folder / "previsione.json", p.testo());
    h.processes->serve(openmeteo::indirizzoPrevisione(h.installation, 38.9626, 16.3094), h.folder / "previsione.json",
                       1500);
    h.start();
    h.loop.runUntil(h.loop.nowMs() + 120000);
    const PosizioniCartina pos = PosizioniCartina::leggi(h.folder);
    ASSERT_EQ(pos.regioni.count("lamezia+terme"), 1u);
    EXPECT_EQ(pos.regioni.at("lamezia+terme"), "Calabria");
    // The same cycle looked up Calabria's five capitals and drew Calabria.
    size_t ricerche = 0;
    for (const auto& d : downloads(h))
        if (d.args[0].find("/v1/search?name=") != std::string::npos) ++ricerche;
    // One look-up for the town plus one for each of Calabria's five capitals.
    EXPECT_EQ(ricerche, 1u + 5u);
    EXPECT_EQ(h.caption("LabelMapReg"), "Meteo regione Calabria");
    EXPECT_TRUE(h.form()("ImageMapReg").picture());
}
