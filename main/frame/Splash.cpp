/*
 * Runs the start-up splash: it waits until a session's station list answers, then steps through
 * file checks that may fetch the updater with its signature and the GIF animations. Form_Load
 * fills the window through passo and then enables TimerStart. TimerStart_Timer reads the list; on
 * success it hands over to TimerControlla, whose PassoControllo counter walks the steps. The two
 * downloaders, m_aggiornatoreInArrivo and m_fileInArrivo carry a download from the step that
 * starts it to the step that stops and checks it.
 */
#include "main/frame/Splash.h"
#include "platform/ProgramFile.h"

#include <cmath>
#include <exception>
#include <stdexcept>
#include <system_error>

#include "common/Files.h"
#include "common/Pacchetto.h"
#include "common/SignedDownload.h"
#include "common/TextDecoder.h"
#include "main/frame/FrmTemp.h"
#include "main/ground/OptionsFile.h"
#include "main/maps/ImageLoader.h"
#include "platform/Error.h"

namespace ventoria {
namespace fs = std::filesystem;

namespace {

const char* const kTestoLista =
    "E' in corso il controllo della lista nodi per verficare "
    "la corretta presenza in memoria del software principale EchoLink... ";
const char* const kTestoAttesa =
    "Se questa finestra dovesse rimanere attiva per più di un minuto, "
    "fare click sul pulsante Esci e controllare la corretta installazione "
    "e connessione alla rete Internet del software principale EchoLink di BOLTIS";
const char* const kTestoControlloFile = "Controllo eventuali nuovi file da scaricare o aggiornare...";
// Also shown when there is no session at all, since TimerStart_Timer raises ObjectNotSet in that
// case.
const char* const kMessaggioLista =
    "La lista generale dei nodi EchoLink non viene caricata nei tempi previsti:\r\r"
    "il software Echolink sembra non essere connesso via Internet al Server generale EchoLink. \r\r"
    "Questo programma verrà terminato. ";
const char* const kMessaggioChiuso =
    "Il software Echolink è stato chiuso in maniera errata oppure non è più presente in memoria. \r"
    "Questo programma verrà terminato. ";

// A GIF that is present and decodes; one that does not decode is deleted.
bool gifUtilizzabile(const fs::path& file) {
    if (!fileIsPresent(file)) return false;
    // A file whose decoding throws any std::exception is removed before false is returned; a
    // missing file is only reported.
    try {
        loadPicture(file, kButtonFace);
        return true;
    } catch (const std::exception&) {
        EliminaFile(file);
        return false;
    }
}

}  // namespace

Start::Start(FrmTemp& owner)
    : m_owner(owner),
      m_form("Start", 7800, 5100),
      m_downloader(owner.services().processes, owner.services().programFolder),
      m_downloaderFirma(owner.services().processes, owner.services().programFolder) {
    // The timers and the click handler are wired here; TimerStart is enabled by Form_Load.
    buildControls(owner.services().programFolder);
    EventLoop& loop = owner.services().loop;
    m_timerStart = loop.createTimer("TimerStart", 5000);
    m_timerControlla = loop.createTimer("TimerControlla", 5000);
    m_timerStart->onTick([this] { TimerStart_Timer(); });
    m_timerControlla->onTick([this] { TimerControlla_Timer(); });
    m_form.on(FormEvent::Click, "ImagePulsante", [this](int) { ImagePulsante_Click(); });
}

Start::~Start() = default;

Timer& Start::timer(const std::string& name) {
    if (name == "TimerStart") return *m_timerStart;
    if (name == "TimerControlla") return *m_timerControlla;
    // Only the two timers above can be named; any other name throws out_of_range.
    throw std::out_of_range("no timer " + name + " on Start");
}

fs::path Start::inCartella(const std::string& name) const {
    return m_owner.services().programFolder / name;
}

void Start::record(const std::string& step, const nlohmann::json& details) {
    // The details are copied so that the step can be added, and each entry goes to the timeline
    // under "splash".
    nlohmann::json j = details;
    j["step"] = step;
    m_owner.services().timeline.record("splash", j);
}

// Error and std::exception are logged with the statement's label and swallowed, so one failing
// step leaves the rest of Form_Load running; other exception types pass through.
void Start::passo(const char* what, const std::function<void()>& statement) {
    try {
        statement();
    } catch (const Error& e) {
        record("load-error", {{"statement", what}, {"code", e.number()}});
    } catch (const std::exception& e) {
        record("load-error", {{"statement", what}, {"what", e.what()}});
    }
}

void Start::Form_Load() {
    Services& s = m_owner.services();
    Form& f = m_form;
    record("load");
    passo("centre", [&] {
        // E.g. a screen 15360 twips wide and the 7800-twip form give x = 3780.
        f.moveTo((s.screenWidthTwips - f.width()) / 2, (s.screenHeightTwips - f.height()) / 2);
        f.setCaption("Avvio del software");
    });
    passo("TestoInfo", [&] { TestoInfo = DimmiTesto(stored::kTestoInfo); });
    passo("IndirizzoBase", [&] {
        // The installation may name its own download area; the built-in address is the default.
        std::string address = m_owner.installation().IndirizzoDownload;
        if (address.empty()) address = DimmiLettere2(stored::kIndirizzoBase);
        // IndirizzoBase always ends in '/', so IndirizzoBase + name in avviaDownload joins address
        // and file.
        if (!address.empty() && address.back() != '/') address += '/';
        IndirizzoBase = address;
    });
    passo("ShapeStart", [&] {
        double colour = readPanelColourOnly(s.programFolder / "Opzioni.ini");
        // A colour outside int32, or a NaN, throws Overflow; passo logs it and the shape keeps its
        // built colours.
        if (!(colour >= -2147483648.0 && colour <= 2147483647.0)) throw Error(err::Overflow, "Overflow");
        uint32_t ole = uint32_t(int32_t(std::lround(colour)));
        Control& shape = f("ShapeStart", 1);
        shape.setBackColor(ole);
        shape.setFillColor(ole);
        shape.setTransparent(false);
    });
    passo("LblInfo(0..1)", [&] {
        f("LblInfo", 0).setCaption("Ventoria");
        f("LblInfo", 1).setCaption(TestoInfo);
    });
    passo("LblInfo(2)", [&] { f("LblInfo", 2).setCaption(kTestoLista); });
    passo("LblInfo(3)", [&] { f("LblInfo", 3).setCaption(kTestoAttesa); });
    passo("SessioneAvvio", [&] {
        // The old session is released before the new one is created, so the two never coexist.
        m_sessioneAvvio.reset();
        m_sessioneAvvio = s.echolink.createSession();
    });
    // Enabled last and on its own step: even after a failed session TimerStart runs, finds no
    // session and reports ObjectNotSet.
    passo("TimerStart", [&] { m_timerStart->setEnabled(true); });
}

void Start::TimerStart_Timer() {
    Form& f = m_form;
    int32_t code = 0;
    bool letta = true;
    try {
        // Without a session the reads fail as a call on an object that was never created.
        if (!m_sessioneAvvio)
            throw Error(err::ObjectNotSet, "Object variable or With block variable not set");
        // Reading items 1 to 10 is the test that the list has loaded; the first throw ends it.
        for (int n = 1; n <= 10; ++n) (void)m_sessioneAvvio->stationListItem(n);
    } catch (const Error& e) {
        letta = false;
        code = e.number();
    } catch (const std::exception&) {
        letta = false;
        // -1 matches neither handled code, so such a failure only unloads the splash.
        code = -1;
    }
    record("TimerStart", {{"stationList", letta}, {"code", code}});

    if (letta) {
        m_timerStart->setEnabled(false);
        f("LblInfo", 2).setCaption(kTestoControlloFile);
        f("LblInfo", 3).setCaption("");
        PassoControllo = 0;
        m_timerControlla->setEnabled(true);
        // PassoControllo restarts at 0, and tickNow runs step 1 at once instead of after the first
        // 5000 ms.
        m_timerControlla->tickNow();
        return;
    }
    m_timerStart->setEnabled(false);
    // Both known codes call Termina; any other code goes on to Unload.
    if (code == err::ObjectNotSet) {
        m_owner.MsgBox(MsgIcon::Exclamation, kMessaggioLista);
        m_owner.Termina("lista nodi EchoLink non caricata");
    }
    if (code == err::EchoLinkNotWorking) {
        m_owner.MsgBox(MsgIcon::Exclamation, kMessaggioChiuso);
        try {
            // A failure to end the process is only logged; Termina follows either way.
            TerminaProcesso(m_owner.services().processes, "echolink.exe");
        } catch (const std::exception& e) {
            record("terminate-error", {{"what", e.what()}});
        }
        m_owner.Termina("EchoLink chiuso in maniera errata");
    }
    // Any other failure: the start-up goes on without the file checks.
    Unload();
}

void Start::TimerControlla_Timer() {
    ++PassoControllo;
    record("TimerControlla", {{"PassoControllo", PassoControllo}});
    // The tests do not exclude one another, so a step that moves PassoControllo forward runs the
    // later step in the same tick: with the updater present (1 to 3) and a usable waiting GIF (3
    // to 6), the checks end in one tick.
    if (PassoControllo == 1) controllaAggiornatore();
    if (PassoControllo == 2) {
        // Step 2 stops what step 1 started, so the signature check reads finished files.
        fermaDownload();
        verificaAggiornatore();
    }
    if (PassoControllo == 3) controllaGif(kGifAttesa);
    if (PassoControllo == 4) controllaGif(kGifNatale);
    // Step 5 stops the GIF downloads of steps 3 and 4; the next tick unloads.
    if (PassoControllo == 5) fermaDownload();
    if (PassoControllo > 5) {
        m_timerControlla->setEnabled(false);
        Unload();
    }
}

void Start::controllaAggiornatore() {
    Control& info = m_form("LblInfo", 3);
    info.setCaption("Controllo " + programFile(kAggiornatore));
    fs::path file = inCartella(programFile(kAggiornatore));
    // An updater already present goes straight to step 3, with no signature check.
    if (fileIsPresent(file)) {
        info.setCaption("");
        PassoControllo = 3;
        return;
    }
    if (const std::optional<std::string> pacchetto = pacchettoInstallato(m_owner.services().programFolder)) {
        // The package's updater is dpkg's (and refuses to run): nothing is fetched in its place.
        record("skipped", {{"file", kAggiornatore}, {"package", *pacchetto}});
        info.setCaption("");
        PassoControllo = 3;
        return;
    }
    EliminaFile(file);
    info.setCaption("Stò scaricando il nuovo file per il prossimo aggiornamento di Ventoria");
    // A signature left from an earlier attempt would make the downloader pick another name.
    EliminaFile(fileFirma(file));
    // The updater now needs a signature check at step 2, or deletion if the user exits first.
    m_aggiornatoreInArrivo = true;
    // The updater and its signature download side by side, each on its own supervisor.
    avviaDownload(m_downloader, programFile(kAggiornatore));
    avviaDownload(m_downloaderFirma, fileFirma(programFile(kAggiornatore)).string());
}

void Start::controllaGif(const char* name) {
    Control& info = m_form("LblInfo", 3);
    info.setCaption("Controllo nuovi file GIF");
    fs::path file = inCartella(name);
    // A packaged installation checks no GIF: 6 ends the checks.
    if (const std::optional<std::string> pacchetto = pacchettoInstallato(m_owner.services().programFolder)) {
        // The package's pictures are dpkg's: none is deleted or fetched in its place.
        if (!fileIsPresent(file)) record("skipped", {{"file", name}, {"package", *pacchetto}});
        info.setCaption("");
        PassoControllo = 6;
        return;
    }
    if (gifUtilizzabile(file)) {
        info.setCaption("");
        PassoControllo = 6;
        return;
    }
    // Reached when the file is missing; an undecodable one has already been deleted by
    // gifUtilizzabile.
    EliminaFile(file);
    info.setCaption("Stò scaricando i nuovi file GIF");
    avviaDownload(m_downloader, name);
}

bool Start::avviaDownload(DownloaderSupervisor& d, const std::string& name) {
    const InstallationSettings& inst = m_owner.installation();
    // Certificates are always checked; a private server brings its own CA file.
    std::vector<std::string> args{IndirizzoBase + name};
    if (!inst.FileCA.empty()) args.push_back("--ca-certificate=" + inst.FileCA);
    // Only the main downloader's file is remembered, for fermaDownload's check.
    if (&d == &m_downloader) m_fileInArrivo = name;
    // A start that fails leaves no id behind: only a downloader of this start is ever stopped.
    d.IdWget = 0;
    try {
        d.AvviaDownloader(inCartella(programFile("wget")), args);
        return true;
    } catch (const std::exception& e) {
        record("download-error", {{"file", name}, {"what", e.what()}});
        return false;
    }
}

void Start::fermaDownload() {
    // Both supervisors are stopped, whether or not they were started.
    m_downloader.ChiudiDownloader();
    m_downloaderFirma.ChiudiDownloader();
    // A waiting animation that arrived but does not decode is not kept.
    if (!m_fileInArrivo.empty() && m_fileInArrivo != programFile(kAggiornatore))
        gifUtilizzabile(inCartella(m_fileInArrivo));
}

void Start::verificaAggiornatore() {
    // The flag is cleared first, so the check runs once per download.
    if (!m_aggiornatoreInArrivo) return;
    m_aggiornatoreInArrivo = false;
    fs::path file = inCartella(programFile(kAggiornatore));
    // Only a file accepted with the installation's public key gets execute bits for owner, group
    // and others; a permissions error is ignored.
    bool accettato = accettaSeFirmato(file, m_owner.installation().ChiavePubblica);
    if (accettato) {
        std::error_code ec;
        fs::permissions(file, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                        fs::perm_options::add, ec);
    }
    record("signature", {{"file", kAggiornatore}, {"accepted", accettato}});
}

void Start::ImagePulsante_Click() {
    // Stopped first, so no list read runs while the exit goes on.
    m_timerStart->setEnabled(false);
    // A download not yet verified is stopped, and both the updater and its signature are deleted.
    if (m_aggiornatoreInArrivo) {
        // An updater that was never checked must not stay behind.
        m_aggiornatoreInArrivo = false;
        m_downloader.ChiudiDownloader();
        m_downloaderFirma.ChiudiDownloader();
        EliminaFile(inCartella(programFile(kAggiornatore)));
        EliminaFile(fileFirma(inCartella(programFile(kAggiornatore))));
    }
    Unload();
    m_owner.Termina("uscita dal pulsante Esci dell'avvio", FrmTemp::Uscita::Normale);
}

void Start::Unload() {
    // Both timers are stopped so that no tick runs after the form is hidden; the form is hidden,
    // not destroyed.
    m_timerStart->setEnabled(false);
    m_timerControlla->setEnabled(false);
    m_form.setVisible(false);
    record("unload", {{"PassoControllo", PassoControllo}});
}

}  // namespace ventoria
