// The forecast download cycle: what starts it, the download step machine, the deferred
// start while EchoLink carries traffic, and the manual reload.
#include "common/Files.h"
#include "platform/ProgramFile.h"
#include "main/forecast/OpenMeteoIndirizzi.h"
#include "main/frame/FrmTemp.h"
#include "main/ground/ItalianDate.h"
#include "platform/Error.h"

namespace ventoria {

namespace {
// The first five characters of the oraTesto text for the clock's current time, used in the
// captions as the download time.
std::string hhmm(const Clock& clock) { return oraTesto(clock.now()).substr(0, 5); }
}  // namespace

// The busy look leaves the buttons as they are: CaricaDatiTemp disables them before calling this,
// and AspettoLibero enables them again.
void FrmTemp::AspettoOccupato() {
    Form& f = m_form;
    f("LabelPrincipale", 0).setCaption("");
    f("ImageAggiorna").setVisible(false);
    f("ShapeAggiornamenti", 2).setVisible(false);
    f("ImageLogoKARVEL").setVisible(false);
    f("ShapeLogoKARVEL").setVisible(false);
    f("ImageAttesa", 0).setVisible(true);
    f("ShapePrincipale", 1).setVisible(false);
    f("LabelPrincipale", 1).setVisible(false);
    f("LabelPrincipale", 2).setVisible(false);
    f("ImageLogo").setVisible(true);
}

void FrmTemp::AspettoLibero() {
    Form& f = m_form;
    f("ImageAggiorna").setVisible(true);
    f("ShapeAggiornamenti", 2).setVisible(true);
    f("ImageAttesa", 0).setVisible(false);
    f("ImageLogoKARVEL").setVisible(true);
    f("ShapeLogoKARVEL").setVisible(true);
    f("ImageLogo").setVisible(false);
    f("ShapePrincipale", 1).setVisible(true);
    f("LabelPrincipale", 1).setVisible(true);
    f("LabelPrincipale", 2).setVisible(true);
    for (int i = 0; i <= 4; ++i) f("ImagePulsante", i).setEnabled(true);
    f("ImagePrincipale").setEnabled(true);
}

// One-shot: the timer switches itself off and starts the forecast timer only when no cycle has
// started yet (Avviato 0).
void FrmTemp::TimerAvvioSoft_Timer() {
    timer("TimerAvvioSoft").setEnabled(false);
    if (Avviato == 1) return;
    timer("TimerAvvioTemp").setEnabled(true);
    Avviato = 1;
}

// Also one-shot; Avviato is set here too, so a start by any route keeps TimerAvvioSoft from
// launching a second one.
void FrmTemp::TimerAvvioTemp_Timer() {
    timer("TimerAvvioTemp").setEnabled(false);
    CaricaDatiTemp();
    Avviato = 1;
}

void FrmTemp::LblInfoQRZ_DblClick(int index) {
    // Only label index 1 reacts, and only while no download is running (DownInCorso 0).
    if (index != 1 || DownInCorso != 0) return;
    // Enabling the timer and then calling its handler at once makes the handler disable it again,
    // so the reload runs now and no tick follows.
    timer("TimerAvvioTemp").setEnabled(true);
    TimerAvvioTemp_Timer();
    AspettoOccupato();
}

void FrmTemp::CaricaDatiTemp() {
    Form& f = m_form;
    m_services.timeline.record("forecast-cycle", {{"step", "CaricaDatiTemp"}});
    Trace(" - Sub CaricaDatiTemp - spegnimento pulsanti e shape");
    for (int i = 0; i <= 4; ++i) f("ImagePulsante", i).setEnabled(false);
    f("ShapePrincipale", 3).setVisible(true);
    f("ImagePrincipale").setVisible(true);
    f("ShapeErr").setVisible(false);
    f("ImageInfoErr").setVisible(false);
    f("ImagePrincipale").setEnabled(false);
    for (int i = 0; i <= 3; ++i) f("LabelInfo", i).setVisible(false);
    MostraPagina(0);
    Trace(" - Sub CaricaDatiTemp - TimerLOC.Enabled = False");
    timer("TimerLOC").setEnabled(false);
    Trace(" - Sub CaricaDatiTemp - passaggio a DaRilevare");
    // DaRilevare throws when a placeholder picture is missing; nothing below then runs: the old
    // files stay, no source starts and TimerD stays off.
    DaRilevare();
    f("LabelPrincipale", 4).setFontSize(9);
    f("LabelPrincipale", 4).setCaption("(download/elaborazione pagina web meteo: attendere prego...)");
    f("LblDataOra", 2).setCaption("L'ultima pagina web meteo é stata scaricata alle ore " + hhmm(m_services.clock));
    Trace(" - Sub CaricaDatiTemp - ritorno da DaRilevare - kill filemeteo.txt e filemare.tx");
    // The previous cycle's files are deleted before the new download, so the size test at step 4
    // sees only what this cycle fetched.
    EliminaFile(m_services.programFolder / "filemeteo.txt");
    EliminaFile(m_services.programFolder / "filemare.txt");
    EliminaFile(m_services.programFolder / openmeteo::kFilePrevisione);
    EliminaFile(m_services.programFolder / openmeteo::kFileMare);
    avviaFonte(fonteIniziale());
    Trace(" - Sub CaricaDatiTemp - spegnimento shape loghi - accensione ImageAttesa(0)");
    f("ShapeImpostazioni", 1).setVisible(false);
    f("ImageImpostazioni", 1).setVisible(false);
    AspettoOccupato();
    Trace(" - Sub CaricaDatiTemp - DownInCorso = 1: DD = 0: TimerD.Enabled = True");
    // DownInCorso 1 blocks the manual reload, and DD 0 makes TimerD's next tick step 1.
    DownInCorso = 1;
    DD = 0;
    timer("TimerD").setEnabled(true);
}

// Example: for url U, output "filemeteo.txt" and no CA file, the arguments are {U,
// "--output-document=filemeteo.txt"}; with an empty output only U remains, plus the CA option when
// a CA file is set.
std::vector<std::string> FrmTemp::argomentiDownload(const std::string& url, const std::string& output) const {
    // Certificates are always checked; a private server brings its own CA file. Without an
    // output name the downloader saves the file under its remote name.
    std::vector<std::string> args{url};
    if (!output.empty()) args.push_back("--output-document=" + output);
    if (!m_installation.FileCA.empty()) args.push_back("--ca-certificate=" + m_installation.FileCA);
    return args;
}

// One step per tick, counted in DD: tick 1 starts the forecast download, tick 2 the sea download,
// tick 3 does nothing and leaves them time, and tick 4 closes the downloader, checks the forecast
// file and hands over to TimerElabora.
void FrmTemp::TimerD_Timer() {
    Form& f = m_form;
    // The handler only shows the error on the main window and records it; it neither stops TimerD
    // nor resets DD, so the step machine carries on with the next tick.
    auto handler = [&](const Error& e) {
        Trace(" - Sub TimerD_Timer - errore su questa Sub");
        f("ImageLogo").setVisible(false);
        f("ShapePrincipale", 1).setVisible(true);
        f("LabelPrincipale", 1).setVisible(true);
        f("LabelPrincipale", 2).setVisible(true);
        std::string msg = "Ore " + hhmm(m_services.clock) + " Si è verificato un errore imprevisto:" + "\r\n" +
                          "errore codice" + formatErrorCode(e.number()) + " su TimerD" + "\r\n" +
                          "Ventoria è in attesa del prossimo ciclo download pagina web";
        f("LabelPrincipale", 0).setCaption(msg);
        f("ShapeErr").setVisible(true);
        f("LabelPrincipale", 0).setVisible(true);
        f("ImageInfoErr").setVisible(true);
        Trace(" - Sub TimerD_Timer - " + msg);
        Trace(" - Sub TimerD_Timer - Resume Next dopo l'errore interno");
        m_services.timeline.record("forecast-cycle", {{"step", "TimerD error"}, {"code", e.number()}});
    };
    // Each statement that can fail resumes with the next one, as the handler says.
    auto stmt = [&](const std::function<void()>& s) {
        try {
            s();
        } catch (const Error& e) {
            handler(e);
        }
    };

    // An OpenMeteo cycle never touches DD or the files named below; every tick goes to
    // TimerD_OpenMeteo instead.
    if (FonteCiclo == Fonte::OpenMeteo) {
        TimerD_OpenMeteo();
        return;
    }
    ++DD;
    std::string dd = std::to_string(DD);
    if (DD == 1) {
        Trace(" - Sub TimerD_Timer - DD=" + dd);
        Trace(" - Sub TimerD_Timer - definizione URLdown1, LocalFilename1,URLdown2 e LocalFilename2");
    }
    // These buttons are hidden on every tick, not only on the first.
    f("ImagePulsante", 3).setVisible(false);
    f("ShapePulsante", 3).setVisible(false);
    f("ImagePrincipale").setEnabled(false);
    f("ImagePulsante", 2).setVisible(false);
    // The update button's frame goes with it, as the map button's does: left alone it stayed on
    // the main window as an empty box for the rest of the run.
    f("ShapePulsante", 2).setVisible(false);
    // The URLs and file paths are rebuilt on every tick from the installation data.
    const std::string base = m_installation.IndirizzoMeteo + "/box/previsioni.php?citta=" + m_installation.CodiceCitta;
    URLdown1 = base + "&type=tri1";
    LocalFilename1 = m_services.programFolder / "filemeteo.txt";
    URLdown2 = base + "&type=sea1";
    LocalFilename2 = m_services.programFolder / "filemare.txt";
    // programFile is given the base name "wget119" and returns the downloader's file name.
    const std::filesystem::path wget = m_services.programFolder / programFile("wget119");

    if (DD == 1) {
        AspettoOccupato();
        DescrFase = "Download pagina web per il file filemeteo.txt";
        Trace(" - Sub TimerD_Timer - DD=" + dd + " - " + DescrFase);
        stmt([&] { m_downloader.AvviaDownloader(wget, argomentiDownload(URLdown1, "filemeteo.txt")); });
    }
    if (DD == 2) {
        DescrFase = "Download pagina web per il file filemare.txt";
        Trace(" - Sub TimerD_Timer - DD=" + dd + " - " + DescrFase);
        stmt([&] { m_downloader.AvviaDownloader(wget, argomentiDownload(URLdown2, "filemare.txt")); });
    }
    if (DD == 4) {
        Trace(" - Sub TimerD_Timer - DD=" + dd + " - azzeramento DD e TimerD.Enabled = False");
        DD = 0;
        // TimerD stops itself here; the next cycle starts it again from CaricaDatiTemp.
        timer("TimerD").setEnabled(false);
        Trace(" - Sub TimerD_Timer - termina WGET se è rimasto aperto");
        // The downloader is closed if it is still open, before the forecast file is measured.
        m_downloader.ChiudiDownloader();
        stmt([&] {
            // A zero-length forecast file is deleted and flagged with PaginaVuota 1; an Error in
            // this step goes to the handler, and TimerElabora still starts.
            if (fileLength(LocalFilename1) != 0) {
                PaginaVuota = 0;
            } else {
                EliminaFile(LocalFilename1);
                PaginaVuota = 1;
            }
        });
        Trace(" - Sub TimerD_Timer - DD = 0: TimerElabora.Enabled = True");
        DD = 0;
        // TimerElabora takes over the processing whatever PaginaVuota says.
        timer("TimerElabora").setEnabled(true);
        m_services.timeline.record("forecast-cycle",
                                   {{"step", "downloaded"}, {"PaginaVuota", PaginaVuota},
                                    {"forecastBytes", fileLength(LocalFilename1)},
                                    {"seaBytes", fileLength(LocalFilename2)}});
    }
}

void FrmTemp::TimerLibero_Timer() {
    try {
        EchoLinkSession& echo = EchoL();
        // Flags 2 and 3 come before "|| traffic", so all three flags are read on every tick, even
        // after one already shows traffic.
        bool traffic = echo.trafficFlag1() != 0;
        traffic = (echo.trafficFlag2() != 0) || traffic;
        traffic = (echo.trafficFlag3() != 0) || traffic;
        // Only a cycle deferred by InAttesa is started; with InAttesa 0 the timer keeps polling
        // and does nothing else.
        if (!traffic && InAttesa == 1) {
            timer("TimerLibero").setEnabled(false);
            InAttesa = 0;
            CaricaDatiTemp();
        }
    } catch (const Error& e) {
        // On any Error the wait is abandoned and the timer stopped, so the deferred cycle does not
        // start; only an error that isEchoLinkGone recognises raises the alarm.
        timer("TimerLibero").setEnabled(false);
        InAttesa = 0;
        m_errorLog.append(e.number(), kEtichettaTimerLibero, std::nullopt);
        Trace(" - Sub TimerLibero_Timer - ErrTimerLibero e Resume Next");
        if (isEchoLinkGone(e.number())) AllarmeEchoLink();
    }
}

}  // namespace ventoria
