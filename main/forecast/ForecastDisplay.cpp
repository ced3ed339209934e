/*
 * Fills the forecast panel's texts in a ForecastDisplay and clears the temperature in a
 * ForecastRecord, without touching any control; the main window then applies the results. It also
 * builds the time texts: the forecast-hour line, hh:mm, the clock line, the standard-time flag and
 * the not-detectable message. That message uses the clock-change test to choose its closing
 * sentence.
 */
#include "main/forecast/ForecastDisplay.h"

#include <chrono>
#include <cstdio>

namespace ventoria {

void DaRilevare(ForecastDisplay& d, ForecastRecord& record) {
    d.LabelMeteo[0] = "(da rilevare)";
    d.LabelMeteo[6] = "";
    d.LabelMeteo[1] = "--";
    // An empty TempAttuale is what invioDiProva tests to refuse a test send.
    record.TempAttuale.clear();
    d.LabelMeteo[2] = "(da rilevare)";
    d.LabelMeteo[3] = "(da rilevare)";
    d.LabelMeteo[4] = "Visibilità: (da rilevare)";
    d.LabelMeteo[5] = "Umidità relativa: (da rilevare)";
    d.LabelPrincipale0.clear();
}

std::string testoCittaOra(int ora) {
    // ora 23 gives "Previsione per le ore 24".
    return "Previsione per le ore " + std::to_string(ora + 1);
}

void CittaOra(ForecastDisplay& d, int ora) {
    d.LabelPrincipale4FontSize = 12;
    d.LabelPrincipale4 = testoCittaOra(ora);
}

bool giornoCambioOra(int year, int month, int day) {
    using namespace std::chrono;
    // Only March and October are tested; year_month_weekday_last gives the last Sunday of that
    // month, and only that day number matches.
    if (month != 3 && month != 10) return false;
    const year_month_day ultimaDomenica{year_month_weekday_last{
        std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)}, weekday_last{Sunday}}};
    return ultimaDomenica.day() == std::chrono::day{static_cast<unsigned>(day)};
}

std::string oraMinuti(const LocalDateTime& t) {
    char buf[16];
    // The %100 keeps each field within two digits, so the text fits the buffer.
    std::snprintf(buf, sizeof buf, "%02d:%02d", t.hour % 100, t.minute % 100);
    return buf;
}

std::string messaggioNonRilevabile(const LocalDateTime& adesso, int16_t OraSolare) {
    std::string m =
        "Questo software non riesce ad estarre i dati condimeteo dall'ultima pagina web scaricata, "
        "in riferimento all'orario di questo Computer (ore " +
        oraMinuti(adesso) + ").\r\n";
    m += "Verifica che l'orario di questo Computer corrisponda all'orario attuale "
         "oppure attendi il prossimo ciclo per il download della nuova pagina web meteo.\r\n\r\n";
    // On other days the message points to a new version; on a changeover day it first says which
    // time probably came into force, with OraSolare 1 giving "ora legale" and 0 giving "ora
    // solare".
    if (!giornoCambioOra(adesso.year, adesso.month, adesso.day)) {
        m += "Eventualmente, controlla se è disponibile una nuova versione di Ventoria ";
    } else {
        m += OraSolare == 1 ? "Probabilmente é entrata in vigore l'ora legale: "
                            : "Probabilmente é entrata in vigore l'ora solare: ";
        m += "controlla se è disponibile una nuova versione di Ventoria ";
    }
    m += "facendo click sul pulsante [Aggiornamento software].";
    return m;
}

void SegnalaNonRilevabile(ForecastDisplay& d, ForecastRecord& record, const LocalDateTime& adesso,
                          int16_t OraSolare) {
    d.avviso = true;
    d.LabelMeteo[0] = kNonRilevabile;
    d.LabelMeteo[6] = "";
    d.LabelMeteo[1] = "--";
    record.TempAttuale.clear();
    d.LabelMeteo[2] = kNonRilevabile;
    d.LabelMeteo[3] = kNonRilevabile;
    d.LabelMeteo[4] = "Visibilità non rilevabile";
    d.LabelMeteo[5] = "Umidità relativa non rilevabile";
    d.LabelPrincipale0 = messaggioNonRilevabile(adesso, OraSolare);
}

int16_t DimmiSOlare(const LocalDateTime& adesso) {
    return adesso.daylightSaving ? 0 : 1;
}

std::string testoOrologio(const LocalDateTime& adesso, int16_t OraSolare) {
    return (OraSolare == 1 ? "Ora solare " : "Ora legale ") + oraMinuti(adesso);
}

}  // namespace ventoria
