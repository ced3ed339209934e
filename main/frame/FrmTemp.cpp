/*
 * Builds and runs the program's main window. The constructor sets up its members, lays out the
 * controls, loads their pictures, creates the named timers and ties each timer and control event
 * to its handler, then makes the splash and download windows. It also sends trace lines to the
 * hidden log box. Timers live in a map keyed by name, and every later lookup goes through timer().
 * EchoL and Termina report failure or the program's end by throwing. stateJson and timersJson give
 * snapshots of the state for reports and tests.
 */
#include "main/frame/FrmTemp.h"

#include "main/forecast/PageText.h"
#include "main/frame/Splash.h"
#include "main/update/FrmDownl.h"
#include "main/update/Refresh.h"
#include "platform/Error.h"

namespace ventoria {

// Members start in the order they are declared, which this list follows, so m_services is already
// set when the downloader, error log and trace console take its parts.
FrmTemp::FrmTemp(Services& services, InstallationSettings installation)
    : m_services(services),
      m_installation(std::move(installation)),
      m_form("FrmTemp", 12300, 9400),
      m_downloader(services.processes, services.programFolder),
      m_errorLog(services.programFolder, services.clock, &services.timeline),
      m_trace(services.clock) {
    buildFrmTempControls(m_form);
    caricaImmaginiFrmTemp(m_form, services.programFolder);
    // The timers must exist before connectHandlers runs, since timer() looks names up with at()
    // and throws std::out_of_range for a name not yet added.
    createTimers();
    connectHandlers();
    m_splash = std::make_unique<Start>(*this);
    m_frmDownl = std::make_unique<FrmDownl>(*this);
    // LabelAgg(2) is the line under the update page's heading, made by buildFrmTempControls above,
    // so this must come after the layout.
    m_form("LabelAgg", 2).setCaption(m_installation.IndirizzoSito);
    m_refresh = std::make_unique<StatoRefresh>(services.processes, services.programFolder);
    // Each trace line is appended to TextLog with a CR LF and also recorded in the timeline under
    // "trace". The lambda holds this, so it reaches the window's own form and services.
    m_trace.setSink([this](const std::string& line) {
        Control& log = m_form("TextLog");
        log.setText(log.text() + line + "\r\n");
        m_services.timeline.record("trace", {{"line", line}});
    });
}

FrmTemp::~FrmTemp() {
    // Clears the session's event receiver before the window's members go, so the session reports
    // nothing to a window being destroyed.
    if (m_echoL) m_echoL->setEvents(nullptr);
}

// The map owns the timer, and the returned reference stays valid while the entry lives. A second
// timer with the same name replaces and destroys the first.
Timer& FrmTemp::addTimer(const std::string& name, int intervalMs) {
    auto t = m_services.loop.createTimer(name, intervalMs);
    Timer& ref = *t;
    m_timers[name] = std::move(t);
    return ref;
}

void FrmTemp::createTimers() {
    // Every timer of the window is off when the window is created.
    static const std::pair<const char*, int> kTimers[] = {
        {"TimerOrario", 60000}, {"TimerAvvioSoft", 60000}, {"TimerAvvioTemp", 1000}, {"TimerD", 4000},
        {"TimerElabora", 500},  {"TimerPic", 1500},        {"TimerLibero", 5000},    {"TimerLOC", 30000},
        {"Timer5", 5000},       {"TimerLampDisk", 500},    {"TimerTornaC", 30000},   {"TimerRidIcona", 60000},
        {"TimerAggSoft", 3000}, {"TimerNewFile", 2500},    {"TimerVocVento", 2500},
    };
    // Fifteen timers, each named as in the table, with its interval in milliseconds.
    // connectHandlers binds a tick handler to every one of them.
    for (const auto& [name, interval] : kTimers) addTimer(name, interval);
}

// Handlers are bound by name, so a timer name missing from createTimers' table throws here, during
// construction.
void FrmTemp::connectHandlers() {
    timer("TimerOrario").onTick([this] { TimerOrario_Timer(); });
    timer("TimerAvvioSoft").onTick([this] { TimerAvvioSoft_Timer(); });
    timer("TimerAvvioTemp").onTick([this] { TimerAvvioTemp_Timer(); });
    timer("TimerD").onTick([this] { TimerD_Timer(); });
    timer("TimerElabora").onTick([this] { TimerElabora_Timer(); });
    timer("TimerPic").onTick([this] { TimerPic_Timer(); });
    m_form.on(FormEvent::Click, "ImagePrincipale", [this](int) { ImagePrincipale_Click(); });
    timer("TimerLibero").onTick([this] { TimerLibero_Timer(); });
    timer("Timer5").onTick([this] { Timer5_Timer(); });
    timer("TimerTornaC").onTick([this] { TimerTornaC_Timer(); });
    timer("TimerRidIcona").onTick([this] { TimerRidIcona_Timer(); });
    m_form.on(FormEvent::DblClick, "LblInfoQRZ", [this](int i) { LblInfoQRZ_DblClick(i); });
    m_form.on(FormEvent::Click, "ImagePulsante", [this](int i) { ImagePulsante_Click(i); });
    timer("TimerLOC").onTick([this] { TimerLOC_Timer(); });
    timer("TimerAggSoft").onTick([this] { TimerAggSoft_Timer(); });
    m_form.on(FormEvent::Click, "ImageAggiorna", [this](int) { ImageAggiorna_Click(); });
    timer("TimerNewFile").onTick([this] { TimerNewFile_Timer(); });
    timer("TimerVocVento").onTick([this] { TimerVocVento_Timer(); });
    timer("TimerLampDisk").onTick([this] { TimerLampDisk_Timer(); });
    m_form.on(FormEvent::Click, "ImageImpostazioni", [this](int i) { ImageImpostazioni_Click(i); });
    m_form.on(FormEvent::Click, "CheckImp", [this](int i) { CheckImp_Click(i); });
    m_form.on(FormEvent::Click, "OpzMin", [this](int i) { OpzMin_Click(i); });
    m_form.on(FormEvent::Click, "OpzDirez", [this](int i) { OpzDirez_Click(i); });
    m_form.on(FormEvent::Change, "TextMin", [this](int i) { TextMin_Change(i); });
}

Timer& FrmTemp::timer(const std::string& name) {
    return *m_timers.at(name);
}

// Splash and download windows are made in the constructor and dereferenced here without a check.
std::vector<Form*> FrmTemp::forms() {
    return {&m_form, &m_splash->form(), &m_frmDownl->form()};
}

// A linear search: the first window whose name matches wins, in the order forms() gives.
Form* FrmTemp::findForm(const std::string& name) {
    for (Form* f : forms())
        if (f->name() == name) return f;
    return nullptr;
}

EchoLinkSession& FrmTemp::EchoL() {
    // Callers that may run before a session exists should check hasEchoL() first.
    if (!m_echoL) throw Error(err::ObjectNotSet, "Object variable or With block variable not set");
    return *m_echoL;
}

// The exit status is the Uscita value cast to int: 0 for Normale, 1 for Guasto. That status
// travels with the reason in the ProgramEnd exception.
[[noreturn]] void FrmTemp::Termina(const std::string& why, Uscita uscita) {
    throw ProgramEnd{static_cast<int>(uscita), why};
}

MsgAnswer FrmTemp::MsgBox(MsgIcon icon, const std::string& text, MsgButtons buttons,
                          const std::string& title) {
    // The box's fields go to the platform as one request, and its answer is returned unchanged.
    return m_services.boxes.show({icon, buttons, title, text});
}

void FrmTemp::handleEvent(const char* name, const std::function<void()>& handler) {
    m_services.loop.dispatch(name, handler);
}

nlohmann::json FrmTemp::stateJson() const {
    // VersioneSito passes through pagetext::toUtf8. The option values are grouped under "opzioni".
    return {{"NomeLink", NomeLink},
            {"NameUser", NameUser},
            {"Avviato", Avviato},
            {"OraSolare", OraSolare},
            {"VersioneSoftware", VersioneSoftware},
            {"ListenForzato", ListenForzato},
            {"RiduciIcona", RiduciIcona},
            {"DownInCorso", DownInCorso},
            {"InAttesa", InAttesa},
            {"MinTrasc", MinTrasc},
            {"StatoListen", StatoListen},
            {"ContaRefresh", ContaRefresh},
            {"ContaAgg", ContaAgg},
            {"VersioneSito", pagetext::toUtf8(VersioneSito)},
            {"AggDisponibile", AggDisponibile},
            {"DD", DD},
            {"PaginaVuota", PaginaVuota},
            {"DescrFase", DescrFase},
            {"TempAttuale", TempAttuale},
            {"IdWget", m_downloader.IdWget},
            {"MappaRegione", MappaRegione},
            {"NomeRegione", NomeRegione},
            {"Traccia", m_trace.Traccia},
            {"opzioni",
             {{"MinInviaTemp", MinInviaTemp},
              {"SoloSenzaTraffico", SoloSenzaTraffico},
              {"PausaVoci", PausaVoci},
              {"VoceCielo", VoceCielo},
              {"VoceTemperatura", VoceTemperatura},
              {"VoceVento", VoceVento},
              {"VoceMare", VoceMare},
              {"AncheEchoLink", AncheEchoLink},
              {"VoceCitta", VoceCitta},
              {"ColorePannello", ColorePannello},
              {"VoceUmidita", VoceUmidita},
              {"VoceVelocita", VoceVelocita},
              {"SoloAlle45", SoloAlle45},
              {"DirezioneVento", DirezioneVento},
              {"RiduciIcona", RiduciIcona}}}};
}

nlohmann::json FrmTemp::timersJson() const {
    nlohmann::json j = nlohmann::json::object();
    // Gives each timer's enabled flag and interval under its name, and an empty object when there
    // are no timers.
    for (const auto& [name, t] : m_timers) j[name] = {{"enabled", t->enabled()}, {"interval", t->interval()}};
    return j;
}

void FrmTemp::onClosing() {
    // The closing event is not handled inline: AllarmeEchoLink runs through the loop's dispatch
    // under the name "EchoL_Closing".
    handleEvent("EchoL_Closing", [this] { AllarmeEchoLink(); });
}

}  // namespace ventoria
