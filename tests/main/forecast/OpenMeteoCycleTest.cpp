// The Open-Meteo source in the forecast cycle, in virtual time with the stand-in downloader:
// the place look-up, the two answers at the times of the pages, the drift alarm of both
// sources and the automatic choice.
#include <gtest/gtest.h>

#include "../Harness.h"
#include "main/forecast/OpenMeteoIndirizzi.h"
#include "tests/main/forecast/OpenMeteoSupport.h"

using namespace ventoria;
using ventoria::test::Harness;
using ventoria::test::readFile;
using ventoria::test::writeFile;

namespace {

// Addresses of the forecast page and the sea page; serving fixtures at them makes the page source
// read.
const std::string kMeteo = "https://meteo.test/box/previsioni.php?citta=12345&type=tri1";
const std::string kMare = "https://meteo.test/box/previsioni.php?citta=12345&type=sea1";
// The place look-up, by town name, asking for a single result.
const std::string kLuogo =
    "https://geocoding-api.open-meteo.com/v1/"
    "search?name=reggio+di+calabria&count=1&language=it&countryCode=IT&format=json";
// The hourly forecast at the stored coordinates: the look-up's 38.11047 and 15.66129, rounded to
// four decimals.
const std::string kPrevisione =
    "https://api.open-meteo.com/v1/forecast?latitude=38.1105&longitude=15.6613&hourly=temperature_2m,"
    "relative_humidity_2m,weather_code,wind_speed_10m,wind_direction_10m,visibility&timezone=Europe%2FRome&"
    "forecast_days=2";
// The marine query for wave height at the same coordinates.
const std::string kOnde =
    "https://marine-api.open-meteo.com/v1/marine?latitude=38.1105&longitude=15.6613&hourly=wave_height"
    "&timezone=Europe%2FRome&forecast_days=2";
// Unlike the support fixture, this returns the path, because serve takes a file to hand out.
std::filesystem::path fixture(const char* name) {
    return std::filesystem::path(VENTORIA_TEST_DATA) / "forecast" / name;
}

// The downloader runs started so far, in start order, picked out from all started processes by
// program file name.
std::vector<SimProcesses::Started> downloads(Harness& h) {
    std::vector<SimProcesses::Started> out;
    for (const auto& s : h.processes->started())
        if (s.program.filename() == programFile("wget119")) out.push_back(s);
    return out;
}

// Serves the two Open-Meteo answers for 12 December 2026 (the harness's day).
void serviOpenMeteo(Harness& h, double temperatura = 11.7) {
    // The sea answer is built from the same forecast answer with a wave height of 0.8. Both
    // answers are served at the two Open-Meteo addresses.
    ventoria::testing::RispostaPrevisione p;
    p.giorno = "2026-12-12";
    p.temperatura = temperatura;
    writeFile(h.folder / "om-previsione.json", p.testo());
    writeFile(h.folder / "om-mare.json", ventoria::testing::rispostaMare(p, 0.8));
    h.processes->serve(kPrevisione, h.folder / "om-previsione.json", 1500);
    h.processes->serve(kOnde, h.folder / "om-mare.json", 1500);
}

// Counts the occurrences of a text in the log, restarting the search one character after each hit.
size_t contaRecord(const std::string& log, const std::string& testo) {
    size_t n = 0;
    for (size_t p = log.find(testo); p != std::string::npos; p = log.find(testo, p + 1)) ++n;
    return n;
}

}  // namespace

// Open-Meteo as the source with no coordinates stored. The first cycle runs the look-up alone and
// saves the rounded coordinates, then downloads the forecast and marine answers and fills the
// panel from them. The next cycle skips the look-up.
TEST(OpenMeteoCycle, LooksTheTownUpOnceThenReadsTheAnswersAtThePagesTimes) {
    Harness h(2026, 12, 12, 10, 30, 0);
    h.installation.FonteMeteo = "open-meteo";
    h.installation.save(h.folder);
    writeFile(h.folder / "luogo.json", R"({"results":[{"name":"Reggio di Calabria","latitude":38.11047,)"
                                       R"("longitude":15.66129,"country_code":"IT"}]})");
    h.processes->serve(kLuogo, h.folder / "luogo.json", 1000);
    serviOpenMeteo(h);
    FrmTemp& frm = h.start();
    const int64_t t0 = h.loop.nowMs();

    // Within 65 seconds only the look-up has started, writing to fileluogo.json.
    h.loop.runUntil(t0 + 65000);
    auto started = downloads(h);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].args, (std::vector<std::string>{kLuogo, "--output-document=fileluogo.json"}));
    h.loop.runUntil(t0 + 69000);
    // The coordinates are stored for good, the rest of the file as it was.
    const auto salvati = InstallationSettings::load(h.folder);
    ASSERT_TRUE(salvati.has_value());
    EXPECT_EQ(salvati->Latitudine, "38.1105");
    EXPECT_EQ(salvati->Longitudine, "15.6613");
    EXPECT_EQ(salvati->CodiceCitta, "12345");
    EXPECT_EQ(salvati->FonteMeteo, "open-meteo");

    // After the look-up, the forecast and marine downloads follow in that order.
    h.loop.runUntil(t0 + 77000);
    started = downloads(h);
    ASSERT_EQ(started.size(), 3u);
    EXPECT_EQ(started[1].args, (std::vector<std::string>{kPrevisione, "--output-document=filemeteo.json"}));
    EXPECT_EQ(started[2].args, (std::vector<std::string>{kOnde, "--output-document=filemare.json"}));

    h.runFor(30000);
    // The served 11.7 rounds to 12, the Nord Ovest wind is named Maestrale, and the heading names
    // hour 11 at 10:30.
    EXPECT_EQ(frm.TempAttuale, "12");
    EXPECT_EQ(frm.CieloAttuale, "Parzialmente nuvoloso");
    EXPECT_EQ(frm.MareAttuale, "Mosso");
    EXPECT_EQ(h.caption("LabelMeteo", 0), "Moderato, velocità 25 Km/h, direzione Nord Ovest ");
    EXPECT_EQ(h.caption("LabelMeteo", 6), "Maestrale");
    EXPECT_EQ(h.caption("LabelMeteo", 4), "Visibilità 12Km: ottima");
    EXPECT_EQ(h.caption("LabelPrincipale", 4), "Previsione per le ore 11");
    EXPECT_EQ(h.caption("LabelFonte"), openmeteo::kAttribuzione);
    EXPECT_EQ(h.caption("LabelMapReg"),
              "Nessuna cartina regionale: la fonte Open-Meteo non fornisce cartine");
    EXPECT_EQ(frm.DownInCorso, 0);
    // Nothing else was downloaded: no icon, no map.
    EXPECT_EQ(downloads(h).size(), 3u);
    EXPECT_FALSE(std::filesystem::exists(h.folder / openmeteo::kFilePrevisione));
    EXPECT_TRUE(h.unhandled.empty());

    // The next cycle (10:40) needs no look-up.
    h.loop.runUntil(t0 + 10 * 60000 + 30000);
    started = downloads(h);
    // Two more downloads, the first of them being the forecast.
    ASSERT_EQ(started.size(), 5u);
    EXPECT_EQ(started[3].args[0], kPrevisione);
}

// A look-up answer with no results leaves the panel not detectable, says so in LabelFonte, stores
// no coordinates and ends with no download in progress. The next cycle tries the look-up again.
TEST(OpenMeteoCycle, AFailedLookUpIsSaidAndTriedAgainNextCycle) {
    Harness h(2026, 12, 12, 10, 30, 0);
    h.installation.FonteMeteo = "open-meteo";
    h.installation.save(h.folder);
    writeFile(h.folder / "nessuno.json", R"({"generationtime_ms":0.2})");
    h.processes->serve(kLuogo, h.folder / "nessuno.json", 1000);
    FrmTemp& frm = h.start();
    const int64_t t0 = h.loop.nowMs();
    h.loop.runUntil(t0 + 80000);
    EXPECT_TRUE(frm.TempAttuale.empty());
    EXPECT_EQ(h.caption("LabelMeteo", 2), "(non rilevabile)");
    EXPECT_NE(h.caption("LabelFonte")
                  .find("Ricerca della posizione di reggio di calabria su Open-Meteo non riuscita"),
              std::string::npos)
        << h.caption("LabelFonte");
    EXPECT_EQ(frm.DownInCorso, 0);
    EXPECT_TRUE(InstallationSettings::load(h.folder)->Latitudine.empty());
    ASSERT_EQ(downloads(h).size(), 1u);

    h.loop.runUntil(t0 + 10 * 60000 + 10000);
    const auto started = downloads(h);
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[1].args[0], kLuogo);
}

// The page source with every download failing. NonRilevabili[0] counts cycles in a row without a
// forecast. The third such cycle writes one log record and a warning caption, and later failures
// add no record. The first cycle that reads resets the count and logs the recovery with the number
// of failed cycles.
TEST(OpenMeteoCycle, ThreePageCyclesWithoutAForecastRaiseTheDriftAlarmOnceAndItsEndIsRecorded) {
    Harness h(2026, 12, 12, 10, 30, 0);
    h.installation.FonteMeteo = "pagine";
    FrmTemp& frm = h.start();  // nothing served: every page download fails
    const int64_t t0 = h.loop.nowMs();
    const std::filesystem::path log = h.folder / "errori.log";

    h.loop.runUntil(t0 + 10 * 60000 + 30000);  // cycles at 10:31 and 10:40
    EXPECT_EQ(frm.NonRilevabili[0], 2);
    // Either there is no log yet, or it holds no alarm line.
    EXPECT_FALSE(std::filesystem::exists(log) && readFile(log).find("non si legge") != std::string::npos);
    EXPECT_EQ(h.caption("LabelFonte"), "");

    h.loop.runUntil(t0 + 45 * 60000 + 30000);  // 11:15
    EXPECT_EQ(frm.NonRilevabili[0], 3);
    EXPECT_EQ(contaRecord(readFile(log),
                          "la fonte pagine meteo non si legge più: 3 cicli di fila senza previsione"),
              1u);
    EXPECT_EQ(h.caption("LabelFonte"),
              "Attenzione: la fonte pagine meteo non si legge più (3 cicli di fila senza previsione).");

    h.loop.runUntil(t0 + 70 * 60000 + 30000);  // 11:40: still nothing, no second record
    EXPECT_EQ(frm.NonRilevabili[0], 4);
    EXPECT_EQ(contaRecord(readFile(log), "non si legge più"), 1u);

    // From here on the pages are served, so the next cycle reads them.
    h.processes->serve(kMeteo, fixture("meteo_solare.txt"), 1000);
    h.processes->serve(kMare, fixture("mare_solare.txt"), 1000);
    h.loop.runUntil(t0 + 105 * 60000 + 30000);  // 12:15
    EXPECT_FALSE(frm.TempAttuale.empty());
    EXPECT_EQ(frm.NonRilevabili[0], 0);
    EXPECT_EQ(
        contaRecord(readFile(log), "la fonte pagine meteo si legge di nuovo dopo 4 cicli senza previsione"),
        1u);
    EXPECT_EQ(h.caption("LabelFonte"), "La fonte pagine meteo si legge di nuovo.");
    EXPECT_TRUE(h.unhandled.empty());
}

// The automatic source with coordinates already stored, so no look-up is needed. The first two
// failed page cycles use the pages alone, and the third falls back to Open-Meteo in the same
// cycle. Once a page reads again, the pages are used with no Open-Meteo download.
TEST(OpenMeteoCycle, AutomaticChoiceTurnsToOpenMeteoAfterTheThirdFailedPageCycleUntilAPageReads) {
    Harness h(2026, 12, 12, 10, 30, 0);
    h.installation.FonteMeteo = "automatica";
    h.installation.Latitudine = "38.1105";
    h.installation.Longitudine = "15.6613";
    serviOpenMeteo(h);
    FrmTemp& frm = h.start();
    frm.MinInviaTemp = 99;  // no bulletin in the way (the stand-in clips are no audio)
    const int64_t t0 = h.loop.nowMs();

    h.loop.runUntil(t0 + 10 * 60000 + 30000);  // 10:31 and 10:40: pages only, nothing found
    EXPECT_TRUE(frm.TempAttuale.empty());
    // The look-up, forecast and marine addresses all contain "open-meteo", so this shows none of
    // them has started yet.
    for (const auto& s : downloads(h))
        EXPECT_EQ(s.args[0].find("open-meteo"), std::string::npos) << s.args[0];

    h.loop.runUntil(t0 + 45 * 60000 + 60000);  // 11:15: pages, then Open-Meteo in the same cycle
    EXPECT_EQ(frm.TempAttuale, "12");
    EXPECT_EQ(h.caption("LabelPrincipale", 4), "Previsione per le ore 12");
    EXPECT_NE(h.caption("LabelFonte").find(openmeteo::kAttribuzione), std::string::npos);
    EXPECT_EQ(frm.DownInCorso, 0);
    auto started = downloads(h);
    ASSERT_GE(started.size(), 2u);
    // The forecast download is second from last.
    EXPECT_EQ(started[started.size() - 2].args[0], kPrevisione);

    // A page reads again: the pages are the source once more.
    h.processes->serve(kMeteo, fixture("meteo_solare.txt"), 1000);
    h.processes->serve(kMare, fixture("mare_solare.txt"), 1000);
    const size_t prima = downloads(h).size();
    h.loop.runUntil(t0 + 70 * 60000 + 60000);  // 11:40
    started = downloads(h);
    ASSERT_GE(started.size(), prima + 2);
    // The first downloads of the new cycle are the two pages, in order.
    EXPECT_EQ(started[prima].args[0], kMeteo);
    EXPECT_EQ(started[prima + 1].args[0], kMare);
    for (size_t i = prima; i < started.size(); ++i)  // icons and map follow, nothing of Open-Meteo
        EXPECT_EQ(started[i].args[0].find("open-meteo"), std::string::npos) << started[i].args[0];
    EXPECT_EQ(frm.NonRilevabili[0], 0);
    EXPECT_EQ(h.caption("LabelFonte"), "La fonte pagine meteo si legge di nuovo.");
    EXPECT_TRUE(h.unhandled.empty());
}
