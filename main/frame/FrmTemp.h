#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/Downloader.h"
#include "common/InstallationSettings.h"
#include "main/forecast/ForecastDisplay.h"
#include "main/forecast/ForecastRecord.h"
#include "main/ground/ErrorLog.h"
#include "main/ground/OptionsFile.h"
#include "main/ground/Services.h"
#include "main/maps/ConfiniRegioni.h"
#include "main/maps/DisegnoCartina.h"
#include "platform/EchoLinkSession.h"
#include "platform/EventLoop.h"
#include "platform/Form.h"

namespace ventoria {

class Start;
class FrmDownl;
struct StatoRefresh;

// The main window: owner of the program's state, its controls and its timers.
// The routines keep the program's names; each subsystem's routines live in the
// source file of that subsystem.
class FrmTemp : public EchoLinkEvents {
public:
    FrmTemp(Services& services, InstallationSettings installation);
    ~FrmTemp() override;

    Services& services() { return m_services; }
    const InstallationSettings& installation() const { return m_installation; }
    Form& form() { return m_form; }
    const Form& form() const { return m_form; }
    // The timer of that name; throws std::out_of_range for an unknown name.
    Timer& timer(const std::string& name);
    const std::map<std::string, std::unique_ptr<Timer>>& timers() const { return m_timers; }
    // Every window of the program (the main window first), and one by name (null if none).
    std::vector<Form*> forms();
    Form* findForm(const std::string& name);
    // The main state variables, for the simulation's final report and for tests.
    nlohmann::json stateJson() const;
    nlohmann::json timersJson() const;

    ErrorLog& errorLog() { return m_errorLog; }
    DownloaderSupervisor& downloader() { return m_downloader; }
    // The start-up splash, made with the window.
    Start& splash() { return *m_splash; }
    TraceConsole& trace() { return m_trace; }
    void Trace(const std::string& step) { m_trace.trace(step); }

    // Start-up: the load handler, once.
    void Form_Load();
    // Refuses to run outside the installation folder or without the voice files.
    void ControlloInstallazione();
    // The start-up splash, modal.
    void MostraAvvio();

    // The session with EchoLink. Throws Error(91) while there is none, as a call on an
    // object that was never created fails.
    EchoLinkSession& EchoL();
    bool hasEchoL() const { return m_echoL != nullptr; }

    // Node configuration check: returns when the node can carry bulletins, else ends the program.
    void ControllaQRZ();
    // Raises ListenForzato when a built-in station is connected.
    void DimmiListen();
    // One minute tick of the bulletin scheduler.
    void TimerOrario_Timer();
    // Standard-time flag and forecast panel texts.
    void DimmiSOlare();
    void CittaOra();
    void DaRilevare();
    // Region of the forecast city for the regional map.
    void CercaRegione();
    // Options file.
    void LeggiOpzioni();
    void ApplicaColorePannello();
    // The options and the controls that hold them, as the options file sees them.
    OptionsState statoOpzioni() const;
    void applicaStatoOpzioni(const OptionsState& state);

    // Forecast download cycle.
    void CaricaDatiTemp();
    void TimerAvvioSoft_Timer();
    void TimerAvvioTemp_Timer();
    void TimerD_Timer();
    void TimerLibero_Timer();
    void LblInfoQRZ_DblClick(int index);
    void TimerElabora_Timer();
    void SegnalaNonRilevabile();
    ForecastRecord recordCorrente() const;
    void applicaRecord(const ForecastRecord& r);
    ForecastDisplay displayCorrente() const;
    void applicaDisplay(const ForecastDisplay& d);
    // The forecast source of a cycle: the pages, or Open-Meteo (main/forecast/OpenMeteoCycle.cpp).
    enum class Fonte : int16_t { Pagine = 0, OpenMeteo = 1 };
    // The source a new cycle starts with.
    Fonte fonteIniziale() const;
    // Makes `fonte` the source of the running cycle and writes the source line.
    void avviaFonte(Fonte fonte);
    void TimerD_OpenMeteo();
    void TimerElabora_OpenMeteo();
    // The end of a parse, found or not: counts the cycles in a row without a forecast of the
    // cycle's source, records the drift alarm (three in a row) and its end, and in automatica
    // mode hands a page cycle that found nothing over to Open-Meteo after the third.
    // Returns true when an Open-Meteo download was started in place of the end of the cycle.
    bool esitoFonte(bool rilevato);
    // The source line of the console (LabelFonte).
    void scriviFonte(const std::string& testo);
    // The source line from the cycle's source and NotaFonte.
    void scriviRigaFonte();
    // Icons, wind name and regional map.
    void TimerPic_Timer();
    void passoPic(std::string& marker);
    void ImagePrincipale_Click();
    uint32_t coloreComposizione() const;
    void scaricaIcona(const std::string& riferimento, int16_t prossimo);
    void mostraIcona(const std::string& controllo, int index, std::string& icona);
    void mostraSegnaposto(int index, const char* nome);
    void mostraNomeVento();
    // The regional map Ventoria draws from Open-Meteo (main/maps/CartinaOpenMeteo.cpp).
    // The outline of the map's region: that of the region table's region, else that of the
    // region looked up for the town; null when there is none (or no region file).
    const RegioneConfini* regioneCartina();
    // First download tick of an Open-Meteo cycle: looks up, in parallel with the forecast, the
    // provincial capitals whose coordinates are not kept yet, and once per run the town's
    // region when neither the region table nor the kept positions give it.
    void avviaRicercheCartina();
    // Reads the answers of those look-ups into posizioni-cartina.txt, and stops any of them
    // still running (or ended with an error), as ChiudiDownloader stops the last download.
    void raccogliRicercheCartina();
    // Map step 7: starts the one forecast request for all the map's places; false when the
    // region has no outline.
    bool avviaCartina();
    // Map step 8: reads the answer, draws the map into MappaRegione and shows it.
    void mostraCartina();
    void AspettoOccupato();
    void AspettoLibero();
    // EchoLink alarm.
    void AllarmeEchoLink();
    void Timer5_Timer();
    // Navigation.
    void MostraPagina(int page);
    void ImagePulsante_Click(int index);
    void TimerTornaC_Timer();
    void TimerRidIcona_Timer();

    // Settings tab.
    void ImageImpostazioni_Click(int index);
    void TimerLampDisk_Timer();
    void CheckImp_Click(int index);
    void OpzMin_Click(int index);
    void OpzDirez_Click(int index);
    void TextMin_Change(int index);

    // Bulletins: link status, player, scheduler lines.
    void TimerLOC_Timer();
    // Plays the bulletin; false when the check before keying refused it (nothing was keyed).
    bool RipFileVocale();
    // The check before keying, on a node that asks for it (errori.log and message line when
    // it fails).
    bool ControllaBollettino();
    // The countdown line (LabelPrincipale(1)) after the given prefix, and the mode line.
    void ScriviConteggio(const std::string& prefix);
    void ScriviRigaModo();
    // Enables TimerLOC again, except on the nodes where it never runs.
    void riabilitaTimerLOC();

    // EchoLink events.
    void onRX(int16_t on) override;
    void onPTT(int16_t on) override;
    void onTX(int16_t on) override;
    void onCarrierDetect(int16_t on) override;
    void onConnected(const std::string& callsign, const std::string& name, const std::string& info) override;
    void onDisconnected(const std::string& callsign) override;
    void onClosing() override;

    // Resource refresh downloads of the start-up: the downloader and the wind clips.
    void avviaRefreshWget();
    void avviaRefreshVoci();
    void TimerNewFile_Timer();
    void TimerVocVento_Timer();
    const StatoRefresh& statoRefresh() const { return *m_refresh; }

    // Update check: the update button, the check timer (ContaAgg 1 fetches the site's version
    // file, 2 compares it), the end of a check, and the hand-over to the updater via FrmDownl.
    void ImageAggiorna_Click();
    void TimerAggSoft_Timer();
    void FineControlloAgg();
    void AvviaAggiornamento();
    FrmDownl& frmDownl() { return *m_frmDownl; }

    // How the program ends, as its exit status: the operator's own exit and the hand-over to
    // the updater end it normally; every other end is a fault, so that a service manager that
    // restarts a failed service (systemd's Restart=on-failure) starts it again.
    enum class Uscita { Normale = 0, Guasto = 1 };
    // Ends the program at once: nothing after the call runs.
    [[noreturn]] void Termina(const std::string& why, Uscita uscita = Uscita::Guasto);
    // Shows a message box through the platform.
    MsgAnswer MsgBox(MsgIcon icon, const std::string& text, MsgButtons buttons = MsgButtons::Ok,
                     const std::string& title = {});

    // Main-window state.
    std::string NomeLink, NameUser;
    int16_t Avviato = 0;
    int16_t OraSolare = 0;
    std::string VersioneSoftware;
    std::string MappaRegione, NomeRegione;
    int16_t ContaRefresh = 0;
    // Update check.
    int16_t ContaAgg = 0, AggDisponibile = 0;
    std::string VersioneSito;
    // Forecast record and download cycle.
    std::string TempAttuale;
    int16_t DD = 0, PaginaVuota = 0;
    std::string URLdown1, URLdown2, DescrFase;
    std::filesystem::path LocalFilename1, LocalFilename2;
    int16_t ContatoreAllarme = 0;
    int16_t DDD = 0;
    int16_t ContaColore = 0;
    std::string FileVocale;
    std::string PassoOrario;     // the scheduler's step under way, for its log record
    int16_t RinviatoAlle45 = 0;  // a bulletin put off at minute 45 goes out at the next minute
    int16_t FaseLampeggio = 0;
    // Forecast record (the texts the displays show come from it).
    std::string CieloAttuale, VentoAttuale, MareAttuale, UmiditaAttuale, IconaCielo, IconaMare, IconaVento;
    int16_t DownInCorso = 0, InAttesa = 0, MinTrasc = 0, StatoListen = 0;
    // Forecast source: that of the running cycle, whether it looks the town up first, and the
    // cycles in a row without a forecast of each source (index: Fonte).
    Fonte FonteCiclo = Fonte::Pagine;
    int16_t RicercaLuogo = 0;
    int16_t NonRilevabili[2] = {0, 0};
    std::string NotaFonte;  // the last word on the sources (drift alarm, look-up), on the console
    // The drawn regional map: the region file (read once), the places of the cycle's request,
    // the capitals still without coordinates, the look-ups under way (name, and whether it is
    // the town's region), and whether the town's region was looked up in this run.
    std::vector<RegioneConfini> ConfiniCartina;
    int16_t ConfiniLetti = 0;
    std::vector<LuogoCartina> LuoghiCartina;
    std::vector<std::string> SenzaPosizione;
    struct RicercaCartina {
        std::string nome;
        bool citta = false;  // the town's region, not a capital
        int32_t pid = 0;     // its downloader; 0 when it could not start
    };
    std::vector<RicercaCartina> RicercheCartina;
    int16_t RegioneCercata = 0;
    // Options (the check-box options are taken from their boxes).
    int16_t MinInviaTemp = 0, PausaVoci = 0, SoloAlle45 = 0, DirezioneVento = 0;
    double ColorePannello = 0;
    // Program-wide flags.
    int16_t ListenForzato = 0;
    int16_t RiduciIcona = 0;
    int16_t SoloSenzaTraffico = 0, VoceCielo = 0, VoceTemperatura = 0, VoceVento = 0, VoceVelocita = 0,
            VoceMare = 0, AncheEchoLink = 0, VoceCitta = 0, VoceUmidita = 0;

private:
    Timer& addTimer(const std::string& name, int intervalMs);
    void createTimers();
    // Runs one statement of the start-up under its log-and-continue handler.
    void caricamento(const std::function<void()>& statement);
    void handleEvent(const char* name, const std::function<void()>& handler);
    void connectHandlers();
    void tickOrario();
    void InviaBollettino();
    void passoOrario(const std::string& step, bool traced = true);
    int16_t minutiMancanti() const;
    void guardiaListen();
    void pausaVoci();
    void suona(const std::string& relative, bool checked);
    // Walks the bulletin after the keying: listen-only guards, clips (path below the program
    // folder, whether it is checked) and pauses, in the player's order.
    void percorriBollettino(const std::function<void()>& guardia,
                            const std::function<void(const std::string&, bool)>& voce,
                            const std::function<void()>& pausa);
    void mostraIndicatori(std::initializer_list<int> show, std::initializer_list<int> hide);
    std::vector<std::string> argomentiDownload(const std::string& url, const std::string& output) const;
    void scriviRigheRefresh(const std::string& riga1, const std::string& riga2);
    // Starts one refresh download; false (recorded) when the downloader could not start.
    bool avviaDownloadRefresh(DownloaderSupervisor& d, const std::string& programma, const std::string& url,
                              const std::string& output);
    void copiaVoceVento(size_t i);

    Services& m_services;
    InstallationSettings m_installation;
    Form m_form;
    std::map<std::string, std::unique_ptr<Timer>> m_timers;
    std::unique_ptr<EchoLinkSession> m_echoL;
    DownloaderSupervisor m_downloader;
    ErrorLog m_errorLog;
    TraceConsole m_trace;
    std::unique_ptr<Start> m_splash;
    std::unique_ptr<FrmDownl> m_frmDownl;
    std::unique_ptr<StatoRefresh> m_refresh;
};

// Lays out the main window's controls.
void buildFrmTempControls(Form& form);
// Gives the image buttons, the logos and the warning sign their pictures from the program
// folder's img/ folder, and the waiting animation "incorso.gif" from the folder itself; a picture that cannot
// be loaded leaves its control blank. Never throws.
void caricaImmaginiFrmTemp(Form& form, const std::filesystem::path& programFolder);
// Types a window's title one character at a time, handling events meanwhile.
void TitleScroll(Form& form, EventLoop& loop);

}  // namespace ventoria
