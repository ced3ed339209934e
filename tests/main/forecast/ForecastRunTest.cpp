/*
 * Runs the whole forecast cycle against files in a throwaway folder: splitting both pages into
 * lines, then reading them. It also drives the ForecastParser steps one at a time. The cases cover
 * an empty or missing page, a failing step with its own description, a single huge line and random
 * binary pages. Each checks the outcome, the record, the panel and which files are left.
 */
#include <random>

#include "main/forecast/ForecastParser.h"
#include "main/forecast/ForecastRun.h"
#include "main/forecast/PageText.h"
#include "platform/Error.h"
#include "tests/main/forecast/ForecastTestSupport.h"

namespace ventoria {
namespace {

using testing::ProgramFolderTest;
using Stato = EsitoElaborazione::Stato;

class ForecastRunTest : public ProgramFolderTest {
protected:
    // Runs elaboraPagine at minute 40 of the given hour with DirezioneVento 1, after DaRilevare.
    // The record, panel and step description stay in members for the checks.
    EsitoElaborazione run(int ora, int16_t OraSolare, bool PaginaVuota = false) {
        LocalDateTime adesso;
        adesso.year = 2024, adesso.month = 11, adesso.day = 5, adesso.hour = ora, adesso.minute = 40;
        DaRilevare(m_display, m_record);
        return elaboraPagine(m_dir, adesso, OraSolare, 1, PaginaVuota, m_record, m_display, m_DescrFase);
    }
    ForecastRecord m_record;
    ForecastDisplay m_display;
    std::string m_DescrFase;
};

// With PaginaVuota set the run reports NonRilevabile at once. The panel shows the not-detectable
// sky and still names the coming hour.
TEST_F(ForecastRunTest, AnEmptyForecastPageShowsTheNotDetectableStateAtOnce) {
    write("filemare.txt", fixture("mare_solare.txt"));
    EsitoElaborazione esito = run(10, 1, true);
    EXPECT_EQ(esito.stato, Stato::NonRilevabile);
    EXPECT_EQ(m_display.LabelMeteo[2], "(non rilevabile)");
    EXPECT_EQ(m_display.LabelPrincipale4, "Previsione per le ore 11");
    EXPECT_EQ(read("filemare.txt"), fixture("mare_solare.txt"));  // untouched
}

// Only the forecast page exists. The sky icon is read but no temperature, the warning flag is set,
// the forecast page stays and no infom.rig is written.
TEST_F(ForecastRunTest, AMissingSeaPageLeavesNoForecastAndKeepsTheForecastPage) {
    write("filemeteo.txt", fixture("meteo_solare.txt"));
    EsitoElaborazione esito = run(10, 1);
    EXPECT_EQ(esito.stato, Stato::NonRilevabile);
    EXPECT_EQ(m_record.TempAttuale, "");
    EXPECT_EQ(m_record.IconaCielo, "ico/4.png");
    EXPECT_EQ(m_display.LabelMeteo[4], "Visibilità non rilevabile");
    EXPECT_TRUE(m_display.avviso);
    EXPECT_TRUE(exists("filemeteo.txt"));
    EXPECT_FALSE(exists("infom.rig"));
    // The page was split before the reading stopped at the missing sea page.
    EXPECT_EQ(read("filemeteo.txt"), fixture("meteo_solare.txt"));
}

// The steps can be called directly. Each one sets DescrFase before doing its work, so a step that
// throws leaves its own description in place.
TEST_F(ForecastRunTest, TheStepsCanRunOneByOneWithTheirOwnErrors) {
    ForecastParser parser(m_dir, m_record, m_display, m_DescrFase);
    write("filemeteo.txt", fixture("meteo_trioraria.txt"));
    parser.separaPaginaMeteo();
    EXPECT_EQ(m_DescrFase,
              "DD=1 - Apertura file " + (m_dir / "filemeteo.txt").string() + " e separazione delle righe");
    // Splitting rewrites the page as its lines, each ended by CR LF.
    EXPECT_EQ(read("filemeteo.txt"),
              testing::joinLines(testing::pageLines(fixture("meteo_trioraria.txt")), "\r\n"));
    try {
        parser.separaPaginaMare();
        FAIL() << "the sea page is missing";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), err::FileNotFound);
        EXPECT_EQ(m_DescrFase,
                  "DD=2 - Apertura file " + (m_dir / "filemare.txt").string() + " e separazione delle righe");
    }
    write("filemare.txt", fixture("mare_legale.txt"));
    parser.separaPaginaMare();
    // Same hour and pages as the three-hourly case at 13 in the parser tests, so the temperature
    // is again "0". The wind sentence uses provenienza, and the description ends at the
    // sea-reading step.
    parser.leggiPrevisione(13, 0, 0);
    EXPECT_EQ(m_record.TempAttuale, "0");
    EXPECT_EQ(m_record.CieloAttuale, "Neve");
    EXPECT_EQ(m_record.VentoAttuale, "Moderato, velocità 18 Km/h, provenienza Ovest Sud Ovest ");
    EXPECT_EQ(m_record.MareAttuale, "Quasi calmo");
    EXPECT_EQ(m_DescrFase, "Lettura file " + (m_dir / "filemare.txt").string() + " e lettura mare");
}

// A single line of more than a megabyte ahead of the page content, ended by LF on one page and by
// a lone CR on the other. At hour 12 the temperature is 13, as in the row table.
TEST_F(ForecastRunTest, AHugeSingleLineIsReadWithoutTrouble) {
    std::string huge(1536 * 1024, 'x');
    // Before the rows: found all the same.
    write("filemeteo.txt", huge + "\n" + fixture("meteo_solare.txt"));
    write("filemare.txt", huge + "\r" + fixture("mare_solare.txt"));
    EXPECT_EQ(run(12, 1).stato, Stato::Ok);
    EXPECT_EQ(m_record.TempAttuale, "13");

    // A marker inside a page with no line end: the page ends inside the row.
    write("filemeteo.txt", huge + "<!-- hour:begin -->" + huge);
    write("filemare.txt", fixture("mare_solare.txt"));
    EsitoElaborazione esito = run(12, 1);
    EXPECT_EQ(esito.stato, Stato::Errore);
    EXPECT_EQ(esito.codice, err::InputPastEnd);
}

// Four rounds of random bytes from a fixed seed, so every run sees the same pages. An error must
// carry one of three known codes and a step, a run that is not Ok leaves the temperature empty,
// and infom.rig never appears.
TEST_F(ForecastRunTest, RandomBinaryPagesEndInOneOfTheKnownWays) {
    std::mt19937 rng(1502);
    for (int round = 0; round < 4; ++round) {
        std::string meteo(512 * 1024, '\0'), mare(64 * 1024, '\0');
        for (char& c : meteo) c = static_cast<char>(rng() & 0xFF);
        for (char& c : mare) c = static_cast<char>(rng() & 0xFF);
        // Markers and hour cells among the noise, so that rows are started.
        meteo.insert(1000, "\r\n<!-- hour:begin -->\r\nx\r\n<td>15</td>\r\n");
        mare.insert(1000, "\r\n<!-- hour:begin -->\r\nx\r\n<td>13</td>\r\n");
        write("filemeteo.txt", meteo);
        write("filemare.txt", mare);
        EsitoElaborazione esito = run(12, 1);
        SCOPED_TRACE(round);
        if (esito.stato == Stato::Errore) {
            EXPECT_TRUE(esito.codice == kInvalidProcedureCall || esito.codice == err::InputPastEnd ||
                        esito.codice == err::Overflow)
                << esito.codice;
            EXPECT_FALSE(esito.fase.empty());
        }
        if (esito.stato != Stato::Ok) {
            EXPECT_EQ(m_record.TempAttuale, "");
        }
        EXPECT_FALSE(exists("infom.rig"));
        // Cleared each round, since a failing run may leave either page.
        std::filesystem::remove(m_dir / "filemeteo.txt");
        std::filesystem::remove(m_dir / "filemare.txt");
    }
}

}  // namespace
}  // namespace ventoria
