// The Open-Meteo source in the forecast cycle: the choice of the source, the place look-up,
// the download of the two answers at the times of the two pages, their reading, and the
// drift alarm of both sources.
#include <algorithm>

#include "common/Files.h"
#include "platform/ProgramFile.h"
#include "main/forecast/OpenMeteoIndirizzi.h"
#include "main/forecast/OpenMeteoLettura.h"
#include "main/forecast/OraRoma.h"
#include "main/frame/FrmTemp.h"
#include "main/ground/ItalianDate.h"
#include "main/maps/PosizioniCartina.h"
#include "platform/Error.h"

namespace ventoria {

namespace fs = std::filesystem;

namespace {

// The routine label of the drift alarm's records in errori.log.
constexpr const char* kEtichettaFonte = " nella Sub ControlloFonte ";
// The number of consecutive cycles without a forecast after which a source counts as unreadable.
constexpr int16_t kCicliDeriva = 3;

const char* nomeFonte(FrmTemp::Fonte f) {
    return f == FrmTemp::Fonte::Pagine ? "pagine meteo" : "Open-Meteo";
}

}  // namespace

// Both the Pagine and Automatica settings start on the pages; only the OpenMeteo setting starts on
// Open-Meteo.
FrmTemp::Fonte FrmTemp::fonteIniziale() const {
    return m_installation.fonte() == InstallationSettings::Fonte::OpenMeteo ? Fonte::OpenMeteo
                                                                            : Fonte::Pagine;
}

void FrmTemp::scriviFonte(const std::string& testo) {
    m_form("LabelFonte").setCaption(testo);
}

void FrmTemp::avviaFonte(Fonte fonte) {
    FonteCiclo = fonte;
    // A place look-up comes first only for Open-Meteo without stored coordinates. TimerD_OpenMeteo
    // branches on RicercaLuogo.
    RicercaLuogo = fonte == Fonte::OpenMeteo && !m_installation.coordinate() ? 1 : 0;
    scriviRigaFonte();
}

// The Open-Meteo attribution and the drift note share one label, joined by " - " when both are
// present.
void FrmTemp::scriviRigaFonte() {
    std::string riga = FonteCiclo == Fonte::OpenMeteo ? openmeteo::kAttribuzione : "";
    if (!NotaFonte.empty()) riga += (riga.empty() ? "" : " - ") + NotaFonte;
    scriviFonte(riga);
}

// Keeps one miss counter per source, indexed by the source's enum value. A success after at least
// kCicliDeriva misses logs the recovery. The alarm is logged only by the miss that brings the
// counter to exactly kCicliDeriva, so later misses stay quiet. Returns true only when the
// automatic choice has just restarted the download cycle on Open-Meteo.
bool FrmTemp::esitoFonte(bool rilevato) {
    const size_t i = size_t(FonteCiclo);
    const std::string nome = nomeFonte(FonteCiclo);
    if (rilevato) {
        if (NonRilevabili[i] >= kCicliDeriva) {
            m_errorLog.append(0, kEtichettaFonte,
                              "la fonte " + nome + " si legge di nuovo dopo " +
                                  std::to_string(NonRilevabili[i]) + " cicli senza previsione");
            NotaFonte = "La fonte " + nome + " si legge di nuovo.";
            m_services.timeline.record("forecast-source", {{"fonte", nome}, {"step", "si legge di nuovo"}});
        }
        NonRilevabili[i] = 0;
    } else {
        // The counter stops at INT16_MAX instead of wrapping.
        if (NonRilevabili[i] < INT16_MAX) ++NonRilevabili[i];
        if (NonRilevabili[i] == kCicliDeriva) {
            m_errorLog.append(0, kEtichettaFonte,
                              "la fonte " + nome + " non si legge più: " + std::to_string(kCicliDeriva) +
                                  " cicli di fila senza previsione");
            NotaFonte = "Attenzione: la fonte " + nome + " non si legge più (" +
                        std::to_string(kCicliDeriva) + " cicli di fila senza previsione).";
            m_services.timeline.record("forecast-source", {{"fonte", nome}, {"step", "non si legge più"}});
        }
    }
    scriviRigaFonte();

    // Automatic choice: after the third page cycle in a row without a forecast, every page
    // cycle that finds none goes on with Open-Meteo, until a page reads again.
    if (rilevato || FonteCiclo != Fonte::Pagine ||
        m_installation.fonte() != InstallationSettings::Fonte::Automatica || NonRilevabili[0] < kCicliDeriva)
        return false;
    Form& f = m_form;
    avviaFonte(Fonte::OpenMeteo);
    f("ShapeErr").setVisible(false);
    f("ImageInfoErr").setVisible(false);
    f("ShapeImpostazioni", 1).setVisible(false);
    f("ImageImpostazioni", 1).setVisible(false);
    AspettoOccupato();
    DownInCorso = 1;
    // With DD at 0 and TimerD enabled, the next tick makes DD 1, the first Open-Meteo download.
    DD = 0;
    timer("TimerD").setEnabled(true);
    m_services.timeline.record("forecast-cycle", {{"step", "fonte automatica"}, {"fonte", "Open-Meteo"}});
    return true;
}

// Runs one tick of the Open-Meteo download sequence, with DD counting the ticks. A place look-up
// takes two ticks. Otherwise the forecast downloads at tick 1, the sea at tick 2, tick 3 does
// nothing, and tick 4 hands over to TimerElabora.
void FrmTemp::TimerD_OpenMeteo() {
    Form& f = m_form;
    const fs::path& cartella = m_services.programFolder;
    const fs::path wget = cartella / programFile("wget119");
    auto avvia = [&](const std::string& url, const char* file) {
        try {
            m_downloader.AvviaDownloader(wget, argomentiDownload(url, file));
        } catch (const Error& e) {
            f("ImageLogo").setVisible(false);
            f("ShapePrincipale", 1).setVisible(true);
            f("LabelPrincipale", 1).setVisible(true);
            f("LabelPrincipale", 2).setVisible(true);
            f("LabelPrincipale", 0)
                .setCaption("Ore " + oraTesto(m_services.clock.now()).substr(0, 5) +
                            " Si è verificato un errore imprevisto:\r\nerrore codice" +
                            formatErrorCode(e.number()) +
                            " su TimerD\r\nVentoria è in attesa del prossimo ciclo download pagina web");
            f("ShapeErr").setVisible(true);
            f("LabelPrincipale", 0).setVisible(true);
            f("ImageInfoErr").setVisible(true);
            m_services.timeline.record("forecast-cycle", {{"step", "TimerD error"}, {"code", e.number()}});
        }
    };
    // Ends the cycle with no forecast: the timer is stopped, DD reset, the not-detectable state
    // shown, the busy look cleared and one miss counted for the source.
    auto fineSenzaPrevisione = [&] {
        timer("TimerD").setEnabled(false);
        DD = 0;
        CittaOra();
        SegnalaNonRilevabile();
        AspettoLibero();
        DownInCorso = 0;
        esitoFonte(false);
    };

    ++DD;
    f("ImagePulsante", 3).setVisible(false);
    f("ShapePulsante", 3).setVisible(false);
    f("ImagePrincipale").setEnabled(false);
    f("ImagePulsante", 2).setVisible(false);
    // The update button's frame goes with it, as the map button's does: left alone it stayed on
    // the main window as an empty box for the rest of the run.
    f("ShapePulsante", 2).setVisible(false);

    if (RicercaLuogo == 1) {
        const fs::path luogo = cartella / openmeteo::kFileLuogo;
        // Tick 1 deletes any old answer before starting the look-up download, so tick 2 reads only
        // this cycle's answer.
        if (DD == 1) {
            AspettoOccupato();
            DescrFase = "Ricerca della posizione della città";
            EliminaFile(luogo);
            avvia(openmeteo::indirizzoLuogo(m_installation), openmeteo::kFileLuogo);
        } else if (DD == 2) {
            // The downloader is closed before its output file is read.
            m_downloader.ChiudiDownloader();
            const std::optional<std::string> risposta = openmeteo::leggiRisposta(luogo);
            EliminaFile(luogo);
            const auto posizione = risposta ? openmeteo::leggiLuogoRegione(*risposta) : std::nullopt;
            std::string citta = m_installation.NomeCitta;
            // A '+' in the stored town name becomes a blank for the note.
            std::replace(citta.begin(), citta.end(), '+', ' ');
            // An absent or unreadable answer gives no position and ends the cycle as a miss, with
            // RicercaLuogo left as it was.
            if (!posizione) {
                NotaFonte = "Ricerca della posizione di " + citta +
                            " su Open-Meteo non riuscita: nuovo tentativo al prossimo ciclo.";
                m_services.timeline.record("forecast-source", {{"step", "ricerca posizione non riuscita"}});
                fineSenzaPrevisione();
                return;
            }
            m_installation.Latitudine = openmeteo::testoCoordinata(posizione->latitudine);
            m_installation.Longitudine = openmeteo::testoCoordinata(posizione->longitudine);
            // The note is cleared before the saves, so a save failure's message below is what the
            // source line shows.
            NotaFonte.clear();
            // The answer's region serves the drawn map of a town without a line in the region
            // table: kept with the map's positions, never looked up again.
            RegioneCercata = 1;
            // The answer's region is stored only when no region name is known and the answer has
            // one. A failed write is only recorded on the timeline.
            if (NomeRegione.empty() && !posizione->regione.empty()) {
                PosizioniCartina pos = PosizioniCartina::leggi(cartella);
                pos.regioni[m_installation.NomeCitta] = posizione->regione;
                try {
                    pos.scrivi(cartella);
                } catch (const Error& e) {
                    m_services.timeline.record("forecast-source", {{"step", "regione non salvata"}, {"code", e.number()}});
                }
            }
            try {
                m_installation.save(cartella);
            } catch (const std::exception& e) {
                NotaFonte =
                    std::string("Posizione della città non salvata in installazione.ini: ") + e.what();
            }
            m_services.timeline.record("forecast-source", {{"step", "posizione trovata"},
                                                           {"Latitudine", m_installation.Latitudine},
                                                           {"Longitudine", m_installation.Longitudine}});
            // avviaFonte recomputes RicercaLuogo through m_installation.coordinate() and rewrites
            // the source line, including any save note.
            avviaFonte(Fonte::OpenMeteo);
            DD = 0;  // the forecast downloads follow from the next tick
        }
        return;
    }

    const auto posizione = m_installation.coordinate();
    // Without coordinates no forecast can be asked for, so the cycle ends as a miss.
    if (!posizione) {
        fineSenzaPrevisione();
        return;
    }
    // Addresses and paths are set on every tick, so LocalFilename1 and LocalFilename2 are in place
    // when TimerElabora_OpenMeteo reads them.
    URLdown1 = openmeteo::indirizzoPrevisione(m_installation, posizione->first, posizione->second);
    LocalFilename1 = cartella / openmeteo::kFilePrevisione;
    URLdown2 = openmeteo::indirizzoMare(m_installation, posizione->first, posizione->second);
    LocalFilename2 = cartella / openmeteo::kFileMare;
    if (DD == 1) {
        AspettoOccupato();
        DescrFase = "Download dati Open-Meteo per il file filemeteo.json";
        avviaRicercheCartina();
        avvia(URLdown1, openmeteo::kFilePrevisione);
    }
    if (DD == 2) {
        DescrFase = "Download dati Open-Meteo per il file filemare.json";
        avvia(URLdown2, openmeteo::kFileMare);
    }
    if (DD == 4) {
        DD = 0;
        timer("TimerD").setEnabled(false);
        m_downloader.ChiudiDownloader();
        // An empty forecast file sets PaginaVuota before TimerElabora takes over.
        PaginaVuota = fileLength(LocalFilename1) == 0 ? 1 : 0;
        timer("TimerElabora").setEnabled(true);
        m_services.timeline.record("forecast-cycle", {{"step", "downloaded"},
                                                      {"fonte", "Open-Meteo"},
                                                      {"forecastBytes", fileLength(LocalFilename1)},
                                                      {"seaBytes", fileLength(LocalFilename2)}});
    }
}

// Reads both answers and parses them into copies of the current record and display, then applies
// the copies whatever the outcome. On success it moves on to the picture stage; otherwise it shows
// the not-detectable state. Either way, the source's miss counter is updated.
void FrmTemp::TimerElabora_OpenMeteo() {
    timer("TimerElabora").setEnabled(false);
    DD = 0;
    const std::optional<std::string> previsione = openmeteo::leggiRisposta(LocalFilename1);
    const std::optional<std::string> mare = openmeteo::leggiRisposta(LocalFilename2);
    // Both files are deleted once read and before parsing, so a failed parse leaves neither
    // behind.
    EliminaFile(LocalFilename1);
    EliminaFile(LocalFilename2);

    ForecastRecord r = recordCorrente();
    ForecastDisplay d = displayCorrente();
    EsitoOpenMeteo esito;
    if (previsione) {
        // The sea answer is optional. The hour is taken from the current UTC time, passed in
        // seconds.
        esito = leggiOpenMeteo(*previsione, mare ? std::optional<std::string_view>(*mare) : std::nullopt,
                               istanteOraVentura(m_services.clock.utcMs() / 1000), DirezioneVento, r, d);
    } else {
        esito.motivo = "nessuna risposta";
    }
    applicaRecord(r);
    applicaDisplay(d);
    CittaOra();
    if (esito.stato == EsitoOpenMeteo::Stato::Ok) {
        DDD = 0;
        timer("TimerPic").setEnabled(true);
        m_services.timeline.record("forecast-cycle", {{"step", "parsed"},
                                                      {"fonte", "Open-Meteo"},
                                                      {"TempAttuale", TempAttuale},
                                                      {"CieloAttuale", CieloAttuale},
                                                      {"VentoAttuale", VentoAttuale},
                                                      {"MareAttuale", MareAttuale}});
        esitoFonte(true);
        return;
    }
    // The settings button is hidden before the not-detectable state is shown and the cycle is
    // marked as no longer downloading.
    m_form("ShapeImpostazioni", 1).setVisible(false);
    m_form("ImageImpostazioni", 1).setVisible(false);
    SegnalaNonRilevabile();
    DownInCorso = 0;
    m_services.timeline.record("forecast-cycle",
                               {{"step", "open-meteo non rilevabile"}, {"motivo", esito.motivo}});
    esitoFonte(false);
}

}  // namespace ventoria
