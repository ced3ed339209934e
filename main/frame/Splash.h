#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "common/Downloader.h"
#include "platform/EchoLinkSession.h"
#include "platform/EventLoop.h"
#include "platform/Form.h"

namespace ventoria {

class FrmTemp;

// The start-up splash "Start", shown modal by the main window's start-up. It makes sure that
// EchoLink runs and has loaded its station list (or ends the program), fetches a missing
// updater and missing waiting animations, and unloads itself when done. Its downloads use the
// program folder's "wget" with a process id of their own; a downloaded updater is kept only
// when its signature file verifies with the installation's public key.
class Start {
public:
    explicit Start(FrmTemp& owner);
    ~Start();
    Start(const Start&) = delete;
    Start& operator=(const Start&) = delete;

    Form& form() { return m_form; }
    const Form& form() const { return m_form; }
    // "TimerStart" or "TimerControlla"; throws std::out_of_range for any other name.
    Timer& timer(const std::string& name);

    // The load: centres the window, sets its texts and panel colour, creates SessioneAvvio
    // and enables TimerStart. Every failure is ignored and the next step runs.
    void Form_Load();
    // The station-list check, once. Ends the program (ProgramEnd) on codes 91 and 0x80040F14.
    void TimerStart_Timer();
    // One file-check step per tick, chosen by PassoControllo. Reports nothing.
    void TimerControlla_Timer();
    // The exit button: unloads the splash and ends the program (ProgramEnd); no options saved.
    void ImagePulsante_Click();
    // Hides the window and stops its timers; the main window's start-up goes on.
    void Unload();

    // The session that only reads the station list; null when it could not be created.
    EchoLinkSession* SessioneAvvio() { return m_sessioneAvvio.get(); }
    // The splash's own downloader (IdWget), and the one of the updater's signature file.
    const DownloaderSupervisor& downloader() const { return m_downloader; }
    const DownloaderSupervisor& downloaderFirma() const { return m_downloaderFirma; }

    std::string TestoInfo;
    std::string IndirizzoBase;
    int16_t PassoControllo = 0;

    static constexpr const char* kAggiornatore = "aggiorna_brezzolo";
    static constexpr const char* kGifAttesa = "incorso.gif";
    static constexpr const char* kGifNatale = "incorsobn.gif";

private:
    void buildControls(const std::filesystem::path& programFolder);
    // Runs one statement of the load, ignoring its failure.
    void passo(const char* what, const std::function<void()>& statement);
    void controllaAggiornatore();
    void controllaGif(const char* name);
    // Starts "wget address" in the program folder; false when it could not start.
    bool avviaDownload(DownloaderSupervisor& d, const std::string& name);
    void fermaDownload();
    // After an updater download: keeps it only when its signature verifies.
    void verificaAggiornatore();
    void record(const std::string& step, const nlohmann::json& details = nlohmann::json::object());
    std::filesystem::path inCartella(const std::string& name) const;

    FrmTemp& m_owner;
    Form m_form;
    std::unique_ptr<Timer> m_timerStart;
    std::unique_ptr<Timer> m_timerControlla;
    std::unique_ptr<EchoLinkSession> m_sessioneAvvio;
    DownloaderSupervisor m_downloader;
    DownloaderSupervisor m_downloaderFirma;
    bool m_aggiornatoreInArrivo = false;  // an updater download not yet checked
    std::string m_fileInArrivo;           // the file of the download started last
};

}  // namespace ventoria
