#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "common/Downloader.h"
#include "common/InstallationSettings.h"
#include "platform/EventLoop.h"
#include "platform/Form.h"
#include "updater/UpdaterServices.h"

namespace ventoria {

// The window of aggiorna_brezzolo. Ventoria starts the updater without arguments and ends;
// the window then downloads "Ventoria.dat" with its signature file, puts it in place of
// "Ventoria" when it is complete and signed, and starts "Ventoria" again, on two timers:
// TimerDown (2500 ms) walks the steps of the procedure, TimerRX (7000 ms) the download.
// A run takes 40 s (35 s when the downloader is missing); it ends the program by throwing
// ProgramEnd from a tick.
class FrmMain {
public:
    explicit FrmMain(UpdaterServices& services);
    ~FrmMain();
    FrmMain(const FrmMain&) = delete;
    FrmMain& operator=(const FrmMain&) = delete;

    Form& form() { return m_form; }
    const Form& form() const { return m_form; }
    // "TimerDown" or "TimerRX"; throws std::out_of_range for any other name.
    Timer& timer(const std::string& name);

    // The load: puts back an executable left aside by an interrupted run, centres and shows
    // the window, sets the first texts and the progress bar and enables TimerDown.
    void Form_Load();
    // One step of the procedure per tick (1, 5, 8, 11, 14), chosen by ContaDown. Error 5 skips
    // the failing statement; any other error ends the updater at once, silently and without
    // starting Ventoria.
    void TimerDown_Timer();
    // The window closed by the user halfway: stops the downloads, puts the old executable back
    // when it was moved aside (Ventoria.dat is left for the next run to delete) and ends the
    // updater (ProgramEnd) without starting Ventoria.
    void Form_Unload();
    // The download: starts it at the first tick, examines it at the third (14 s later).
    // Errors 53 and 62 stop TimerRX (nothing found); any other shows the internal-error box
    // titled "Attenzione!" and ends the updater when it is closed.
    void TimerRX_Timer();

    // The downloader of "Ventoria.dat" (its IdWget) and the one of its signature file.
    const DownloaderSupervisor& downloader() const { return m_downloader; }
    const DownloaderSupervisor& downloaderFirma() const { return m_downloaderFirma; }

    int16_t ContaDown = 0;
    int16_t ContaRX = 0;
    int16_t FileTrovato = 0;  // 1 when the download was complete, not empty and signed
    std::string IndirizzoBase;

    static constexpr const char* kCaption = "Ventoria  (aggiornamento)";
    static constexpr const char* kDownloader = "wget";
    // The progress bar goes from 0 to this; a run moves it at most 20 times.
    static constexpr int kMaxBarra = 30;

private:
    void buildControls();
    void passo1();
    void passo5();
    void passo8();
    void passo11();
    [[noreturn]] void passo14();
    // Runs one statement of a TimerDown step under its error rule.
    void istruzione(const char* what, const std::function<void()>& statement);
    // One more on the progress bar; Error(5) when that would pass its maximum.
    void avanzaBarra();
    void avviaDownload();
    void esaminaDownload();
    void erroreRX(int32_t code, const std::string& what);
    [[noreturn]] void termina(int exitCode, const std::string& why);
    void record(const std::string& step, const nlohmann::json& details = nlohmann::json::object());
    std::filesystem::path inCartella(const std::string& name) const;

    UpdaterServices& m_services;
    Form m_form;
    std::unique_ptr<Timer> m_timerDown;
    std::unique_ptr<Timer> m_timerRX;
    DownloaderSupervisor m_downloader;
    DownloaderSupervisor m_downloaderFirma;
    InstallationSettings m_installazione;
};

}  // namespace ventoria
