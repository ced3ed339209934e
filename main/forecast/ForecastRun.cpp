/*
 * Runs the page parser's three steps in a row and turns their outcome into an EsitoElaborazione.
 * Whenever no forecast results, it shows the not-detectable state through CittaOra and
 * SegnalaNonRilevabile. A missing page only skips its own step. Any other ventoria::Error stops
 * the run and puts the error line on the main label.
 */
#include "main/forecast/ForecastRun.h"

#include "main/forecast/ForecastParser.h"
#include "platform/Error.h"

namespace ventoria {

namespace {

std::string numeroErrore(int32_t codice) {
    // A blank goes before codes of 0 and above. A negative code's minus sign follows "codice"
    // directly, as in "codice-1".
    return (codice < 0 ? "" : " ") + std::to_string(codice);
}

}  // namespace

std::string messaggioErroreElaborazione(const LocalDateTime& adesso, int32_t codice,
                                        const std::string& fase) {
    return "Ore " + oraMinuti(adesso) + " Si è verificato un errore imprevisto:\r\nerrore codice" +
           numeroErrore(codice) + " su TimerElabora ( " + fase +
           " )\r\nVentoria è in attesa del prossimo ciclo download pagina web";
}

EsitoElaborazione elaboraPagine(const std::filesystem::path& cartella, const LocalDateTime& adesso,
                                int16_t OraSolare, int16_t DirezioneVento, bool PaginaVuota,
                                ForecastRecord& record, ForecastDisplay& display, std::string& DescrFase) {
    EsitoElaborazione esito;
    auto nonRilevabile = [&] {
        CittaOra(display, adesso.hour);
        SegnalaNonRilevabile(display, record, adesso, OraSolare);
    };
    if (PaginaVuota) {
        nonRilevabile();
        return esito;
    }
    ForecastParser parser(cartella, record, display, DescrFase);
    for (int DD = 1; DD <= 3; ++DD) {
        try {
            if (DD == 1) parser.separaPaginaMeteo();
            if (DD == 2) parser.separaPaginaMare();
            if (DD == 3) parser.leggiPrevisione(adesso.hour, OraSolare, DirezioneVento);
        } catch (const Error& e) {
            // For a missing page, continue goes on with the next step instead of ending the run.
            if (e.number() == err::FileNotFound || e.number() == err::BadFileName) {
                nonRilevabile();
                continue;
            }
            nonRilevabile();
            esito.stato = EsitoElaborazione::Stato::Errore;
            esito.codice = e.number();
            // DescrFase still names the step that failed, since each step sets it before working.
            esito.fase = DescrFase;
            display.LabelPrincipale0 = messaggioErroreElaborazione(adesso, e.number(), DescrFase);
            return esito;
        }
    }
    CittaOra(display, adesso.hour);
    // An empty TempAttuale after all steps means no row was accepted, so the default stato
    // NonRilevabile stays.
    if (record.TempAttuale.empty()) {
        nonRilevabile();
    } else {
        esito.stato = EsitoElaborazione::Stato::Ok;
    }
    return esito;
}

}  // namespace ventoria
