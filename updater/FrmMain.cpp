/*
 * Drives the updater's window with two timers. Form_Load shows the window and enables TimerDown,
 * whose ticks count ContaDown and run steps 1, 5, 8, 11 and 14. Step 1 deletes any leftover
 * download and starts TimerRX at once; TimerRX's first tick starts two downloader processes, one
 * for the file and one for its signature, and its third tick examines them, sets FileTrovato and
 * stops TimerRX. Step 5 waits by rewinding ContaDown while TimerRX still runs, then moves the old
 * executable aside when a signed file arrived; step 8 renames the download into place, step 11
 * starts Ventoria and step 14 ends. Every ending, errors included, goes through termina, which
 * stops both timers and throws ProgramEnd.
 */
#include "updater/FrmMain.h"
#include "platform/ProgramFile.h"

#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "common/Files.h"
#include "common/InternalErrorBox.h"
#include "common/Pacchetto.h"
#include "common/SignedDownload.h"
#include "common/TextDecoder.h"
#include "platform/Error.h"
#include "updater/Sostituzione.h"

namespace ventoria {
namespace fs = std::filesystem;

namespace {

// The CR LF line break used inside the multi-line label texts below.
const char* const kAcapo = "\r\n";

const std::string kTestoAvvio =
    std::string("Procedura avviata:") + kAcapo + kAcapo +
    "attendere il download del file, l'aggiornamento e il riavvio del software...";
const std::string kTestoDueMinuti = "Mancano due minuti al termine della procedura, attendere...";
const std::string kTestoProvo = std::string("Procedura avviata:") + kAcapo + kAcapo +
                                "provo a scaricare il file eseguibile aggiornato...";
const std::string kTestoUnMinuto = "Manca un minuto al termine della procedura, attendere...";
const std::string kTestoSuccesso = std::string("Procedura eseguita con successo:") + kAcapo + kAcapo +
                                   "Il file aggiornato é stato trovato e scaricato." + kAcapo +
                                   "Il software Ventoria verrà riavviato con la nuova versione...";
const std::string kTestoNonTrovato = std::string("Procedura eseguita (file non trovato):") + kAcapo + kAcapo +
                                     "il file aggiornato non é stato trovato sul Server remoto." + kAcapo +
                                     "Il software Ventoria verrà riavviato con l'attuale versione...";
const std::string kTestoRiavvio = "Riavvio del software Ventoria...";
const std::string kTestoComunicazione =
    std::string("Comunicazione via Internet:") + kAcapo + kAcapo + "download di Ventoria aggiornato...";
const std::string kTestoScaricato = std::string("Procedura eseguita con successo:") + kAcapo + kAcapo +
                                    "il nuovo file é stato trovato e scaricato dal Server remoto." + kAcapo +
                                    "La vecchia versione verrà cancellata e aggiornata con quella nuova ...";
const std::string kTestoAttenzione =
    std::string("Attenzione: il file aggiornato non é stato trovato sul Server remoto.") + kAcapo + kAcapo +
    "Il software Ventoria verrà riavviato con l'attuale versione ...";

// The error number of a failure that is not one of the program's own errors.
int32_t codiceDi(const std::exception& e) {
    // A filesystem_error, such as one thrown by an std::filesystem call made without an
    // error_code, counts as a path/file access error and so ends the run like an Error of that
    // number; every other exception becomes InternalError.
    if (dynamic_cast<const fs::filesystem_error*>(&e)) return err::PathFileAccess;
    return err::InternalError;
}

}  // namespace

FrmMain::FrmMain(UpdaterServices& services)
    : m_services(services),
      m_form("FrmMain", 6900, 3780),
      m_downloader(services.processes, services.programFolder),
      m_downloaderFirma(services.processes, services.programFolder) {
    buildControls();
    m_timerDown = services.loop.createTimer("TimerDown", 2500);
    m_timerRX = services.loop.createTimer("TimerRX", 7000);
    m_timerDown->onTick([this] { TimerDown_Timer(); });
    m_timerRX->onTick([this] { TimerRX_Timer(); });
}

FrmMain::~FrmMain() = default;

void FrmMain::buildControls() {
    Form& f = m_form;
    f.setCaption(kCaption);
    // Decoration: a frame around the texts and a line between them.
    Control& cornice = f.add(ControlKind::Shape, "Frame1", -1, 180, 180, 6540, 3420);
    cornice.setShapeStyle(ShapeStyle::RoundedRectangle);
    cornice.setBorderColor(0x808080);
    Control& linea = f.add(ControlKind::Shape, "Line1", -1, 420, 2100, 6060, 15);
    linea.setBorderColor(0x808080);

    Control& label1 = f.add(ControlKind::Label, "Label1", -1, 420, 420, 6060, 1560);
    label1.setFontSize(10);
    label1.setBold(true);
    label1.setForeColor(0x800000);
    label1.setTransparent(true);
    Control& label2 = f.add(ControlKind::Label, "Label2", -1, 420, 2280, 6060, 420);
    label2.setFontSize(9);
    label2.setAlignment(2);
    label2.setTransparent(true);
    Control& barra = f.add(ControlKind::ProgressBar, "ProgBarXP1", -1, 420, 2880, 6060, 360);
    barra.setMaxValue(kMaxBarra);
}

Timer& FrmMain::timer(const std::string& name) {
    if (name == "TimerDown") return *m_timerDown;
    if (name == "TimerRX") return *m_timerRX;
    throw std::out_of_range("no timer " + name + " on FrmMain");
}

fs::path FrmMain::inCartella(const std::string& name) const {
    return m_services.programFolder / name;
}

// Every timeline entry of the window goes under the source "updater". The step name is written
// last, so a "step" key in details is overwritten.
void FrmMain::record(const std::string& step, const nlohmann::json& details) {
    nlohmann::json j = details;
    j["step"] = step;
    m_services.timeline.record("updater", j);
}

// Both timers are stopped before the throw, so no later tick runs a step. Because the exception
// leaves the calling tick or handler, no statement after a call to termina ever runs.
void FrmMain::termina(int exitCode, const std::string& why) {
    // Nothing of the updater holds a file open: closing all files has nothing to do.
    m_timerDown->setEnabled(false);
    m_timerRX->setEnabled(false);
    record("end", {{"exitCode", exitCode}, {"why", why}});
    throw ProgramEnd{exitCode, why};
}

void FrmMain::Form_Load() {
    // When the folder belongs to an installed package, this yields the package's name. termina
    // then throws, so neither the restore nor the window setup below runs.
    if (const std::optional<std::string> pacchetto = pacchettoInstallato(m_services.programFolder)) {
        // The files of a packaged installation are dpkg's: this updater replaces nothing there.
        record("refused", {{"package", *pacchetto}});
        m_services.boxes.show({MsgIcon::Exclamation, MsgButtons::Ok, "Attenzione!",
                               "L'aggiornamento automatico non è disponibile.\r\n\r\n" +
                                   comeAggiornareIlPacchetto(*pacchetto)});
        termina(1, "installazione da pacchetto");
    }
    // A run cut off between moving the old executable aside and renaming the new one.
    if (ripristinaEseguibile(m_services.programFolder)) record("restored", {{"file", kEseguibile}});
    Form& f = m_form;
    // The window is centred in twips: on the default 1024×768 screen (15360×11520 twips), the
    // 6900×3780 form goes to (4230, 3870).
    f.moveTo((m_services.screenWidthTwips - f.width()) / 2, (m_services.screenHeightTwips - f.height()) / 2);
    f.setVisible(true);
    f("Label1").setCaption(kTestoAvvio);
    f("Label2").setCaption(kTestoDueMinuti);
    // The bar starts at 1, and each tick of either timer adds 1 through avanzaBarra.
    f("ProgBarXP1").setValue(1);
    // With ContaDown at 0, the first tick, 2500 ms later, makes it 1 and runs step 1.
    ContaDown = 0;
    m_timerDown->setEnabled(true);
    record("load");
}

void FrmMain::Form_Unload() {
    // Both downloads are stopped before the restore. The restore acts only when Ventoria is
    // missing and Ventoria.old is a file, which is the state between steps 5 and 8.
    m_downloader.ChiudiDownloader();
    m_downloaderFirma.ChiudiDownloader();
    if (ripristinaEseguibile(m_services.programFolder)) record("restored", {{"file", kEseguibile}});
    m_form.setVisible(false);
    termina(0, "finestra chiusa");
}

void FrmMain::avanzaBarra() {
    // The bar does not clamp at its maximum. At 30, Error InvalidArgument is raised instead.
    // TimerDown's istruzione skips that error, but in TimerRX it reaches erroreRX and ends the run
    // with the error box.
    Control& barra = m_form("ProgBarXP1");
    if (barra.value() + 1 > barra.maxValue())
        throw Error(err::InvalidArgument,
                    "Invalid procedure call or argument: progress value past its maximum");
    barra.setValue(barra.value() + 1);
}

// Each statement of a step gets its own try, so a skipped error lets the following statements of
// that step still run. The error is mapped to a number, either the Error's own or one from
// codiceDi, and recorded before the decision.
void FrmMain::istruzione(const char* what, const std::function<void()>& statement) {
    int32_t code = 0;
    std::string description;
    try {
        statement();
        return;
    } catch (const Error& e) {
        code = e.number();
        description = e.description();
    } catch (const std::exception& e) {
        code = codiceDi(e);
        description = e.what();
    }
    record("TimerDown-error",
           {{"ContaDown", ContaDown}, {"statement", what}, {"code", code}, {"what", description}});
    if (code == err::InvalidArgument) return;  // skipped; the step goes on
    // Any other code ends the run with status 1 and no box, so Ventoria is not restarted.
    termina(1, "errore " + std::to_string(code) + " in TimerDown: " + description);
}

void FrmMain::TimerDown_Timer() {
    // The counter and the bar move before the switch, so step N runs on the tick that makes
    // ContaDown N. A step that sets ContaDown back to 4 makes the next tick run step 5 again.
    istruzione("ContaDown", [&] { ContaDown = int16_t(ContaDown + 1); });
    istruzione("ProgBarXP1", [&] { avanzaBarra(); });
    record("TimerDown", {{"ContaDown", ContaDown}});
    // The ticks between steps only count. From load, step 1 runs at 2.5 s and step 5 at 12.5 s.
    // Steps 8, 11 and 14 then follow 7.5 s apart once step 5 stops repeating: for example at 25,
    // 32.5 and 40 s when step 5 last runs at 17.5 s.
    switch (ContaDown) {
        case 1:
            passo1();
            break;
        case 5:
            passo5();
            break;
        case 8:
            passo8();
            break;
        case 11:
            passo11();
            break;
        case 14:
            passo14();
            break;
        default:
            break;
    }
}

void FrmMain::passo1() {
    // Deleting first means the examination sees only what this run's downloaders write, never a
    // file left by an earlier run.
    istruzione("Kill Ventoria.dat", [&] {
        EliminaFile(inCartella(kScaricato));
        // A signature left beside it would make the downloader store the new one under another name.
        EliminaFile(fileFirma(inCartella(kScaricato)));
    });
    istruzione("Label1", [&] { m_form("Label1").setCaption(kTestoProvo); });
    istruzione("ContaRX", [&] { ContaRX = 0; });
    // ContaRX is zeroed first, so the immediate tickNow counts 1 and starts the download at step 1
    // rather than 7 s later.
    istruzione("TimerRX", [&] {
        m_timerRX->setEnabled(true);
        m_timerRX->tickNow();
    });
}

// Worked case: TimerRX examines the download 14 s after step 1, at 16.5 s. Step 5 finds it still
// enabled at 12.5 s and again at 15 s, rewinding ContaDown each time, and decides at 17.5 s. When
// TimerRX was stopped without a find, only the not-found text is shown, and step 11 still restarts
// the current version.
void FrmMain::passo5() {
    istruzione("Label2", [&] { m_form("Label2").setCaption(kTestoUnMinuto); });
    if (FileTrovato == 1) {
        istruzione("Label1", [&] { m_form("Label1").setCaption(kTestoSuccesso); });
        // The old executable is only moved aside: it comes back if the new one cannot take its name.
        istruzione("Ventoria.old", [&] {
            mettiDaParteEseguibile(m_services.programFolder);
            record("moved-aside", {{"from", kEseguibile}, {"to", kMessoDaParte}});
        });
    } else if (m_timerRX->enabled()) {
        // Not known yet: step 5 runs again at the next tick.
        ContaDown = 4;
    } else {
        istruzione("Label1", [&] { m_form("Label1").setCaption(kTestoNonTrovato); });
    }
}

void FrmMain::passo8() {
    // Without a signed download there is nothing to rename, and Ventoria stays as it is.
    if (FileTrovato != 1) return;
    istruzione("Name Ventoria.dat", [&] {
        // On failure, installaScaricato puts Ventoria.old back before throwing. Its error is not
        // InvalidArgument, so istruzione ends the run with status 1 before step 11 can start
        // anything.
        installaScaricato(m_services.programFolder);
        record("renamed", {{"from", kScaricato}, {"to", kEseguibile}});
    });
}

void FrmMain::passo11() {
    // This step runs whether or not an update was installed, so Ventoria restarts in either
    // version. A failed start ends the run at once through istruzione.
    istruzione("Label1", [&] { m_form("Label1").setCaption(kTestoRiavvio); });
    istruzione("Shell Ventoria", [&] {
        ProcessLaunch launch;
        launch.program = inCartella(programFile(kEseguibile));
        launch.workingDir = m_services.programFolder;
        launch.hidden = false;  // a normal, activated window
        int32_t pid = m_services.processes.start(launch);
        record("restart", {{"pid", pid}});
    });
}

// The exit status is 0 even when no file was found.
void FrmMain::passo14() {
    termina(0, "aggiornamento terminato");
}

// Unlike TimerDown, one try covers the whole tick. An error in avanzaBarra therefore skips that
// tick's download step and goes to erroreRX. Tick 2 only counts and moves the bar.
void FrmMain::TimerRX_Timer() {
    try {
        ContaRX = int16_t(ContaRX + 1);
        avanzaBarra();
        record("TimerRX", {{"ContaRX", ContaRX}});
        if (ContaRX == 1) avviaDownload();
        if (ContaRX == 3) esaminaDownload();
    } catch (const Error& e) {
        erroreRX(e.number(), e.description());
    } catch (const std::exception& e) {
        erroreRX(codiceDi(e), e.what());
    }
}

void FrmMain::avviaDownload() {
    // Defaults come first: when load returns nothing or throws invalid_argument, the run goes on
    // with default settings.
    m_installazione = InstallationSettings{};
    try {
        if (auto letta = InstallationSettings::load(m_services.programFolder)) m_installazione = *letta;
    } catch (const std::invalid_argument& e) {
        // Without readable settings there is no public key: nothing downloaded can be accepted.
        record("installation-error", {{"what", e.what()}});
    }
    // The installation may name its own download area; the built-in address is the default.
    std::string indirizzo = m_installazione.IndirizzoDownload;
    // The built-in address is used only when the installation names none. A missing trailing '/'
    // is added, so a base ending in "dl" becomes "dl/" and joins the file name as
    // "dl/Ventoria.dat".
    if (indirizzo.empty()) indirizzo = DimmiLettere(stored::kIndirizzoBase);
    if (!indirizzo.empty() && indirizzo.back() != '/') indirizzo += '/';
    IndirizzoBase = indirizzo;
    m_form("Label1").setCaption(kTestoComunicazione);

    // Certificates are always checked; a private server brings its own CA file.
    auto argomenti = [&](const std::string& nome) {
        std::vector<std::string> args{IndirizzoBase + nome};
        if (!m_installazione.FileCA.empty()) args.push_back("--ca-certificate=" + m_installazione.FileCA);
        return args;
    };
    const fs::path wget = inCartella(programFile(kDownloader));
    // A start that fails leaves no id behind: only a downloader of this run is ever stopped.
    m_downloader.IdWget = 0;
    m_downloaderFirma.IdWget = 0;
    // The signature is fetched by its own process from the same base, running alongside the
    // download of the file.
    m_downloader.AvviaDownloader(wget, argomenti(kScaricato));
    m_downloaderFirma.AvviaDownloader(wget, argomenti(fileFirma(kScaricato).string()));
    record("download", {{"IdWget", m_downloader.IdWget}, {"IdWgetFirma", m_downloaderFirma.IdWget}});
}

void FrmMain::esaminaDownload() {
    // Only a downloader that ended by itself with status 0 within the 14 s left a whole file.
    const int32_t id = m_downloader.IdWget;
    // exitStatus is asked only for a real id. An IdWget of 0, left by a failed start, makes
    // completo false without a call.
    const bool completo = id > 0 && m_services.processes.exitStatus(id) == 0;
    // Both downloaders are closed whether they have finished or not. A slow one is cut off here,
    // and the file it left is judged below.
    m_downloader.ChiudiDownloader();
    m_downloaderFirma.ChiudiDownloader();

    const fs::path file = inCartella(kScaricato);
    const bool pieno = fileLength(file) > 0;
    // The checks short-circuit: the signature is checked only for a complete, non-empty file,
    // against the public key of the settings read when the download started.
    const bool firmato = completo && pieno && accettaSeFirmato(file, m_installazione.ChiavePubblica);
    record("examined", {{"complete", completo}, {"notEmpty", pieno}, {"accepted", firmato}});
    if (firmato) {
        std::error_code ec;
        // The execute bits are added with an error_code, so a failure here does not stop the
        // install. Step 8's rename keeps the same file, with these permissions.
        fs::permissions(file, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                        fs::perm_options::add, ec);
        EliminaFile(fileFirma(file));
        FileTrovato = 1;
        ContaRX = 0;
        // Stopping TimerRX is what lets step 5 stop repeating and act on FileTrovato 1.
        m_timerRX->setEnabled(false);
        m_form("Label1").setCaption(kTestoScaricato);
    } else {
        // Anything rejected is deleted with its signature, so no partial or unsigned file is left
        // behind for step 8 or a later run.
        EliminaFile(file);
        EliminaFile(fileFirma(file));
        m_form("Label1").setCaption(kTestoAttenzione);
        FileTrovato = 0;
        ContaDown = 4;  // step 5 runs at the next tick of TimerDown
        ContaRX = 0;
        m_timerRX->setEnabled(false);
    }
}

void FrmMain::erroreRX(int32_t code, const std::string& what) {
    record("TimerRX-error", {{"ContaRX", ContaRX}, {"code", code}, {"what", what}});
    // Here FileTrovato stays 0. With TimerRX stopped, the next step 5 shows the not-found text,
    // and the run still restarts the current version.
    if (code == err::FileNotFound || code == err::InputPastEnd) {
        // Nothing was downloaded: the outcome is "not found".
        m_downloader.ChiudiDownloader();
        m_downloaderFirma.ChiudiDownloader();
        m_timerRX->setEnabled(false);
        return;
    }
    // Any other error shows the box first; termina runs only after show returns.
    m_services.boxes.show(warningInternalErrorBox(code, "TimerRX", std::nullopt, "Attenzione!"));
    termina(1, "errore " + std::to_string(code) + " in TimerRX");
}

}  // namespace ventoria
