/*
 * Tests the forecast panel's text functions directly, without the harness. DaRilevare and
 * SegnalaNonRilevabile fill the seven LabelMeteo lines of a ForecastDisplay and clear the record's
 * temperature. messaggioNonRilevabile chooses its closing hint from the date and the OraSolare
 * flag. CittaOra, DimmiSOlare and testoOrologio format the forecast hour and the clock line.
 */
#include <gtest/gtest.h>

#include "main/forecast/ForecastDisplay.h"

namespace ventoria {
namespace {

// Only the date, hour, minute and daylight-saving flag are set, and every other field keeps its
// default.
LocalDateTime at(int year, int month, int day, int hour, int minute, bool dst = false) {
    LocalDateTime t;
    t.year = year, t.month = month, t.day = day, t.hour = hour, t.minute = minute, t.daylightSaving = dst;
    return t;
}

const std::string kFine = "facendo click sul pulsante [Aggiornamento software].";

TEST(ForecastDisplayTest, DaRilevareAndSegnalaNonRilevabileSetThePanel) {
    ForecastDisplay d;
    ForecastRecord r;
    r.TempAttuale = "13";
    d.LabelPrincipale0 = "vecchio messaggio";
    DaRilevare(d, r);
    EXPECT_EQ(d.LabelMeteo, (std::array<std::string, 7>{"(da rilevare)", "--", "(da rilevare)",
                                                        "(da rilevare)", "Visibilità: (da rilevare)",
                                                        "Umidità relativa: (da rilevare)", ""}));
    EXPECT_EQ(r.TempAttuale, "");
    EXPECT_EQ(d.LabelPrincipale0, "");

    r.TempAttuale = "13";
    // The seventh line is set first to show that SegnalaNonRilevabile blanks it too.
    d.LabelMeteo[6] = "Maestrale";
    SegnalaNonRilevabile(d, r, at(2024, 5, 14, 9, 7), 0);
    EXPECT_EQ(d.LabelMeteo, (std::array<std::string, 7>{"(non rilevabile)", "--", "(non rilevabile)",
                                                        "(non rilevabile)", "Visibilità non rilevabile",
                                                        "Umidità relativa non rilevabile", ""}));
    EXPECT_EQ(r.TempAttuale, "");
    EXPECT_TRUE(d.avviso);
    // The minute 7 appears as "09:07", so hours and minutes are zero-padded.
    EXPECT_EQ(d.LabelPrincipale0,
              "Questo software non riesce ad estarre i dati condimeteo dall'ultima pagina web scaricata, "
              "in riferimento all'orario di questo Computer (ore 09:07).\r\n"
              "Verifica che l'orario di questo Computer corrisponda all'orario attuale oppure attendi il "
              "prossimo ciclo per il download della nuova pagina web meteo.\r\n\r\n"
              "Eventualmente, controlla se è disponibile una nuova versione di Ventoria " +
                  kFine);
}

TEST(ForecastDisplayTest, TheChangeoverHintIsGivenOnTheLastSundaysOfMarchAndOctober) {
    struct Case {
        int year, month, day;
        int16_t OraSolare;
        std::string coda;
    };
    const std::string nuova = "controlla se è disponibile una nuova versione di Ventoria ";
    // The hint appears on the last Sundays of March and October and not on neighbouring days.
    // Which change it names follows OraSolare alone, whatever the month: 0 gives "ora solare" and
    // 1 gives "ora legale".
    const Case cases[] = {
        {2024, 3, 31, 0, "Probabilmente é entrata in vigore l'ora solare: " + nuova + kFine},
        {2024, 3, 31, 1, "Probabilmente é entrata in vigore l'ora legale: " + nuova + kFine},
        {2024, 4, 1, 0, "Eventualmente, " + nuova + kFine},
        {2024, 3, 24, 1, "Eventualmente, " + nuova + kFine},
        {2023, 10, 29, 1, "Probabilmente é entrata in vigore l'ora legale: " + nuova + kFine},
        {2025, 3, 30, 1, "Probabilmente é entrata in vigore l'ora legale: " + nuova + kFine},
        {2025, 10, 26, 0, "Probabilmente é entrata in vigore l'ora solare: " + nuova + kFine},
        {2025, 10, 27, 0, "Eventualmente, " + nuova + kFine},
        {2026, 3, 29, 1, "Probabilmente é entrata in vigore l'ora legale: " + nuova + kFine},
    };
    for (const Case& c : cases) {
        // The hour is fixed at 03:00 and only the message's tail is compared.
        std::string m = messaggioNonRilevabile(at(c.year, c.month, c.day, 3, 0), c.OraSolare);
        ASSERT_GE(m.size(), c.coda.size());
        EXPECT_EQ(m.substr(m.size() - c.coda.size()), c.coda) << c.year << "-" << c.month << "-" << c.day;
    }
    EXPECT_FALSE(giornoCambioOra(2024, 6, 30));
}

TEST(ForecastDisplayTest, ForecastHourAndClockLines) {
    ForecastDisplay d;
    // The hour shown is the argument plus one, so 0 gives "ore 1" and 23 gives "ore 24".
    CittaOra(d, 0);
    EXPECT_EQ(d.LabelPrincipale4, "Previsione per le ore 1");
    EXPECT_EQ(d.LabelPrincipale4FontSize, 12);
    EXPECT_EQ(testoCittaOra(9), "Previsione per le ore 10");
    EXPECT_EQ(testoCittaOra(23), "Previsione per le ore 24");

    // DimmiSOlare returns 1 without daylight saving and 0 with it, the same flag that
    // testoOrologio turns into "Ora solare" or "Ora legale".
    EXPECT_EQ(DimmiSOlare(at(2024, 1, 15, 8, 0, false)), 1);
    EXPECT_EQ(DimmiSOlare(at(2024, 7, 15, 8, 0, true)), 0);
    EXPECT_EQ(testoOrologio(at(2024, 1, 15, 8, 5), 1), "Ora solare 08:05");
    EXPECT_EQ(testoOrologio(at(2024, 7, 15, 23, 59), 0), "Ora legale 23:59");
}

}  // namespace
}  // namespace ventoria
