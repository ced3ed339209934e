// The update check of the update page: the update button, the two-tick check timer that fetches
// and compares the site's version file, the end of a check, and the hand-over to the updater.
#include <fstream>
#include <memory>
#include <optional>

#include "common/Files.h"
#include "platform/ProgramFile.h"
#include "common/Pacchetto.h"
#include "main/forecast/PageText.h"
#include "main/frame/FrmTemp.h"
#include "main/maps/ImageLoader.h"
#include "main/update/FrmDownl.h"
#include "main/update/VersionFile.h"
#include "platform/Error.h"

namespace ventoria {
namespace fs = std::filesystem;

namespace {

// The same name serves as the remote file in the site's files folder and as the local file in the
// program folder, because the download in TimerAggSoft_Timer gives no output name and the
// downloader keeps the remote one.
const char* const kFileVersione = "ventoria.ver";
const char* const kNessunaNuovaVersione = "Al momento non è disponibile una nuova versione di Ventoria";
const char* const kDueACapo = "\r\n\r\n";
const std::string kSenzaFinestre =
    "Ventoria funziona senza finestre: per aggiornarlo installare il pacchetto della nuova versione, "
    "oppure avviare l'aggiornamento dal programma con le finestre (Ventoria).";
// The version file holds one short line; only its beginning is read.
constexpr size_t kRigaMassima = 64 * 1024;

// The first line of the downloaded version file, as bytes. Error 53 when the file cannot be
// opened, 62 when there is nothing to read.
std::string leggiRigaVersione(const fs::path& file) {
    // A file shorter than kRigaMassima sets eof and fail but not bad, so only bad() counts as an
    // error (57, which TimerAggSoft_Timer does not treat as quiet), and gcount gives the bytes
    // read. Example: the 11 bytes "v1.1.2025\r\n" leave an 11-byte string whose first line is
    // "v1.1.2025".
    std::ifstream in(file, std::ios::binary);
    if (!in) throw Error(err::FileNotFound, "File not found: " + file.string());
    std::string inizio(kRigaMassima, '\0');
    in.read(inizio.data(), std::streamsize(inizio.size()));
    if (in.bad()) throw Error(err::DeviceIo, "Device I/O error: " + file.string());
    inizio.resize(size_t(in.gcount()));
    if (inizio.empty()) throw Error(err::InputPastEnd, "Input past end of file");
    return primaRigaVersione(inizio);
}

}  // namespace

// Hides the page's controls, deletes any earlier version file, stops the forecast timers and
// starts TimerAggSoft from count 0. Everything disabled here is given back by FineControlloAgg, or
// only in part by the error handler in TimerAggSoft_Timer.
void FrmTemp::ImageAggiorna_Click() {
    Form& f = m_form;
    m_services.timeline.record("update-check", {{"step", "start"}});
    for (int i = 0; i <= 4; ++i) f("ImagePulsante", i).setEnabled(false);
    f("ImagePrincipale").setEnabled(false);
    f("ImageAggiorna").setVisible(false);
    f("ShapeAggiornamenti", 2).setVisible(false);
    for (int i = 0; i <= 3; ++i) f("LabelInfo", i).setVisible(false);
    f("LabelPrincipale", 1).setVisible(false);
    f("LabelPrincipale", 2).setVisible(false);
    f("ShapeAggiornamenti", 1).setVisible(false);
    Control& animazione = f("ImageAggiornamenti", 1);
    // The animation is loaded only on the first click; later clicks find the picture already set.
    if (!animazione.picture()) {
        const fs::path gif = m_services.programFolder / FrmDownl::kAnimazione;
        try {
            animazione.setPicture(std::make_shared<RgbImage>(loadPicture(gif, kButtonFace)), gif.string());
        } catch (const Error&) {
            // Without the animation the frame alone shows that a check runs.
        }
    }
    animazione.setVisible(true);
    f("ShapeAggiornamenti", 0).setVisible(true);
    f("LabelAgg", 0).setCaption("");

    // Deleted first, so that a version file found at the second tick can only come from this
    // check's download.
    EliminaFile(m_services.programFolder / kFileVersione);

    timer("TimerOrario").setEnabled(false);
    timer("TimerLOC").setEnabled(false);
    timer("TimerAvvioSoft").setEnabled(false);

    // Reset so that the first tick of TimerAggSoft reaches case 1.
    ContaAgg = 0;
    timer("TimerAggSoft").setEnabled(true);
    f.setEnabled(false);
}

// Two ticks make a check: the first starts the download, and the second, one timer interval later,
// closes the downloader and judges whatever file it left. Any Error from either tick goes to the
// handler below.
void FrmTemp::TimerAggSoft_Timer() {
    Form& f = m_form;
    const fs::path fileVersione = m_services.programFolder / kFileVersione;
    try {
        ++ContaAgg;
        switch (ContaAgg) {
            case 1: {
                // No output option: the downloader saves the file under its remote name in the
                // program folder. Certificates stay checked (argomentiDownload).
                const std::string url = m_installation.IndirizzoSito + "/files/" + kFileVersione;
                m_services.timeline.record("update-check", {{"step", "download"}, {"url", url}});
                m_downloader.AvviaDownloader(m_services.programFolder / programFile("wget119"),
                                             argomentiDownload(url, ""));
                break;
            }
            case 2: {
                // Count and timer are stopped before the file is read, so no further tick runs
                // even when the reading below throws.
                ContaAgg = 0;
                timer("TimerAggSoft").setEnabled(false);
                m_downloader.ChiudiDownloader();
                f("LabelAgg", 0).setCaption("");
                // No file means no newer version; setting VersioneSito to VersioneSoftware keeps
                // FineControlloAgg from showing the update button.
                if (!fileIsPresent(fileVersione)) {
                    EliminaFile(fileVersione);
                    f("ShapeAggiornamenti", 1).setVisible(true);
                    f("LabelAgg", 0).setCaption(kNessunaNuovaVersione);
                    VersioneSito = VersioneSoftware;
                    m_services.timeline.record("update-check", {{"step", "no version file"}});
                    FineControlloAgg();
                    break;
                }
                f("ShapeAggiornamenti", 1).setVisible(false);
                // Throws 53 if the file has vanished since the test, 62 when it is empty, and 57
                // on a read failure.
                VersioneSito = leggiRigaVersione(fileVersione);
                // Example: own "v1.0.2024" and site "v1.1.2024" give the same year, equal major
                // characters and 0 < 1, so AggDisponibile is 1.
                AggDisponibile = versioneNuova(VersioneSoftware, VersioneSito) ? 1 : 0;
                m_services.timeline.record("update-check", {{"step", "compared"},
                                                            {"VersioneSito", pagetext::toUtf8(VersioneSito)},
                                                            {"AggDisponibile", AggDisponibile}});
                const std::optional<std::string> pacchetto = pacchettoInstallato(m_services.programFolder);
                // In this branch VersioneSito keeps the site's text, so FineControlloAgg shows the
                // update button again after the message.
                if (AggDisponibile == 1 && (pacchetto || m_services.senzaFinestre)) {
                    // A packaged installation is updated by a new package, never by the updater;
                    // a run without windows cannot show the updater's window.
                    m_services.timeline.record("update-check",
                                               {{"step", pacchetto ? "packaged" : "no windows"},
                                                {"package", pacchetto.value_or("")}});
                    MsgBox(MsgIcon::Information,
                           "Questa è la versione " + VersioneSoftware + " " + kDueACapo +
                               "Sul sito web di KARVEL_Soft è disponibile la versione " +
                               pagetext::toUtf8(VersioneSito) + " " + kDueACapo +
                               (pacchetto ? comeAggiornareIlPacchetto(*pacchetto) : kSenzaFinestre));
                    f("ShapeAggiornamenti", 1).setVisible(false);
                    FineControlloAgg();
                } else if (AggDisponibile == 1) {
                    const std::string domanda = "Questa è la versione " + VersioneSoftware + " " + kDueACapo +
                                                "Sul sito web di KARVEL_Soft è disponibile la versione " +
                                                pagetext::toUtf8(VersioneSito) + " " + kDueACapo +
                                                "Avviare la procedura automatica per l'aggiornamento ";
                    // On Yes, FineControlloAgg is not called: the window and the timers stay off
                    // for the updater.
                    if (MsgBox(MsgIcon::Question, domanda, MsgButtons::YesNo) == MsgAnswer::Yes) {
                        AvviaAggiornamento();
                    } else {
                        f("ShapeAggiornamenti", 1).setVisible(false);
                        FineControlloAgg();
                    }
                } else {
                    // Also reached when the site names an older or equal version; VersioneSito is
                    // then set back so the update button stays hidden.
                    f("ShapeAggiornamenti", 1).setVisible(true);
                    f("LabelAgg", 0)
                        .setCaption("Questa è la versione " + VersioneSoftware + kDueACapo +
                                    kNessunaNuovaVersione);
                    VersioneSito = VersioneSoftware;
                    FineControlloAgg();
                }
                break;
            }
            default:
                break;
        }
    } catch (const Error& e) {
        // The main window comes back first, whatever the error.
        f.setEnabled(true);
        timer("TimerOrario").setEnabled(true);
        f("ImageAggiornamenti", 1).setVisible(false);
        f("ShapeAggiornamenti", 0).setVisible(false);
        f("LabelPrincipale", 1).setVisible(true);
        f("LabelPrincipale", 2).setVisible(true);
        // ContaAgg is logged as it stood: 1 when starting the download failed, 0 when reading the
        // file failed, since case 2 resets it first.
        m_services.timeline.record("update-check",
                                   {{"step", "error"}, {"code", e.number()}, {"ContaAgg", ContaAgg}});
        if (e.number() == err::FileNotFound || e.number() == err::InputPastEnd) {
            // The check ends here without a message; the end of the next forecast cycle gives the
            // buttons and the link-status timer back.
            f("LabelPrincipale", 0).setCaption("");
            // Stopped here too, because an error at the first tick leaves the timer running.
            timer("TimerAggSoft").setEnabled(false);
            return;
        }
        // Any other number, such as 57 from leggiRigaVersione or whatever the downloader start
        // throws, shows its box and ends the program.
        m_services.boxes.show(boxTimerAggSoft(e.number()));
        Termina("errore interno nel controllo aggiornamenti");
    }
}

// Closes every check that ends without an error. It enables the window, the forecast, link and
// return timers and the page's buttons, and shows again the labels hidden at the click.
void FrmTemp::FineControlloAgg() {
    Form& f = m_form;
    f.setEnabled(true);
    timer("TimerOrario").setEnabled(true);
    riabilitaTimerLOC();
    timer("TimerTornaC").setEnabled(true);
    timer("TimerAvvioSoft").setEnabled(true);
    f("LabelPrincipale", 0).setCaption("");
    f("LabelPrincipale", 1).setVisible(true);
    f("LabelPrincipale", 2).setVisible(true);
    f("ImageAggiornamenti", 1).setVisible(false);
    f("ShapeAggiornamenti", 0).setVisible(false);
    for (int i = 0; i <= 4; ++i) f("ImagePulsante", i).setEnabled(true);
    f("ImagePrincipale").setEnabled(true);
    // Only after the answer No: the update can still be accepted later.
    if (VersioneSito != VersioneSoftware) {
        f("ImageAggiorna").setVisible(true);
        f("ShapeAggiornamenti", 2).setVisible(true);
    }
    m_services.timeline.record("update-check", {{"step", "end"}});
}

// Checks for a package and for a windowless run again by itself, so a call from any place refuses
// the hand-over for those installations. A refusal only logs and returns, leaving the window as
// the caller left it.
void FrmTemp::AvviaAggiornamento() {
    Form& f = m_form;
    if (const std::optional<std::string> pacchetto = pacchettoInstallato(m_services.programFolder)) {
        m_services.timeline.record("update-check", {{"step", "hand-over refused"}, {"package", *pacchetto}});
        return;
    }
    if (m_services.senzaFinestre) {
        m_services.timeline.record("update-check", {{"step", "hand-over refused"}, {"package", ""}});
        return;
    }
    m_services.timeline.record("update-check", {{"step", "hand-over"}});
    f.setEnabled(false);
    f.setVisible(false);
    for (int i = 0; i <= 4; ++i) f("ImagePulsante", i).setEnabled(true);
    f("ImagePrincipale").setEnabled(true);
    // Form_Load runs before the window is shown, and runModal keeps handling events until the
    // updater's window is no longer visible.
    FrmDownl& finestra = frmDownl();
    finestra.Form_Load();
    finestra.form().setVisible(true);
    // Returns when the window hides itself at its first tick; the second tick ends Ventoria.
    m_services.loop.runModal([&finestra] { return !finestra.form().visible(); });
}

}  // namespace ventoria
