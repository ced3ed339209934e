#include <system_error>

#include "common/Files.h"
#include "platform/ProgramFile.h"
#include "common/Pacchetto.h"
#include "common/SignedDownload.h"
#include "common/VoiceFiles.h"
#include "common/WavCheck.h"
#include "main/frame/FrmTemp.h"
#include "main/update/Refresh.h"
#include "platform/Error.h"

// The two refresh downloads of the start-up: the downloader "wget119" and the wind provenance
// clips, fetched from the maker's site when they are missing. A download is put in place only
// when it ended cleanly (exit status 0) and, for the downloader, when its signature verifies;
// a clip only when it is an 8 kHz mono WAV file. Whatever fails leaves the working file alone.

namespace fs = std::filesystem;

namespace ventoria {
namespace {

constexpr const char* kAttendere = "Attendere prego:";
constexpr const char* kWget119 = "wget119";

void aggiungiEsecuzione(const fs::path& file) {
    std::error_code ec;
    fs::permissions(file, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add, ec);
}

}  // namespace

void FrmTemp::scriviRigheRefresh(const std::string& riga1, const std::string& riga2) {
    m_form("LabelPrincipale", 1).setCaption(riga1);
    m_form("LabelPrincipale", 2).setCaption(riga2);
}

bool FrmTemp::avviaDownloadRefresh(DownloaderSupervisor& d, const std::string& programma, const std::string& url,
                                   const std::string& output) {
    // A start that fails leaves no id behind: no earlier download is taken for this one.
    d.IdWget = 0;
    try {
        d.AvviaDownloader(m_services.programFolder / programma, argomentiDownload(url, output));
        return true;
    } catch (const Error& e) {
        m_services.timeline.record("refresh-download", {{"file", output}, {"error", e.number()}, {"what", e.description()}});
        Trace(" - refresh: download di " + output + " non avviato (errore " + std::to_string(e.number()) + ")");
        return false;
    }
}

void FrmTemp::avviaRefreshWget() {
    if (const std::optional<std::string> pacchetto = pacchettoInstallato(m_services.programFolder)) {
        // The downloader of a packaged installation is the package's link to the system's
        // GNU Wget: nothing is fetched in its place. Without it the program cannot work.
        m_services.timeline.record("refresh", {{"file", kWget119}, {"skipped", "packaged"}});
        timer("TimerOrario").setEnabled(false);
        timer("TimerAvvioSoft").setEnabled(false);
        timer("TimerLOC").setEnabled(false);
        MsgBox(MsgIcon::Error, "Attenzione: il file WGET119 non é stato trovato nella cartella " +
                                   m_services.programFolder.string() + " \r\r" +
                                   comeReinstallareIlPacchetto(*pacchetto));
        Termina("il file wget119 manca in un'installazione da pacchetto");
    }
    // The voice refresh downloads with "wget119": when both are missing it waits for this one.
    if (timer("TimerVocVento").enabled()) {
        timer("TimerVocVento").setEnabled(false);
        m_refresh->vociDopoWget = 1;
    }
    scriviRigheRefresh(kAttendere, "stò scaricando il nuovo file WGET...");
    timer("TimerOrario").setEnabled(false);
    ContaRefresh = -1;
    timer("TimerNewFile").setEnabled(true);
    timer("TimerNewFile").tickNow();
}

void FrmTemp::avviaRefreshVoci() {
    scriviRigheRefresh(kAttendere, "stò scaricando dei nuovi file vocali meteo...");
    timer("TimerOrario").setEnabled(false);
    ContaRefresh = -1;
    timer("TimerVocVento").setEnabled(true);
}

void FrmTemp::TimerNewFile_Timer() {
    const fs::path& folder = m_services.programFolder;
    const std::string fileWget119 = programFile(kWget119);
    const fs::path wget119 = folder / fileWget119;
    ++ContaRefresh;
    switch (ContaRefresh) {
    case 0:
        InAttesa = 1;
        m_form.setEnabled(false);
        break;
    case 1: {
        const std::string url = m_installation.IndirizzoSito + "/files/" + fileWget119;
        EliminaFile(fileFirma(wget119));
        m_refresh->esitoWget.reset();
        avviaDownloadRefresh(m_downloader, programFile("wget"), url, fileWget119);
        avviaDownloadRefresh(m_refresh->firmaWget, programFile("wget"), url + kEstensioneFirma,
                             fileWget119 + kEstensioneFirma);
        scriviRigheRefresh(kAttendere, "stò scaricando il nuovo file WGET...");
        break;
    }
    case 3:
        scriviRigheRefresh(kAttendere, "Chiudo WGET...");
        // Only a download that has ended with status 0 is complete.
        if (m_downloader.IdWget != 0) m_refresh->esitoWget = m_services.processes.exitStatus(m_downloader.IdWget);
        m_downloader.ChiudiDownloader();
        m_refresh->firmaWget.ChiudiDownloader();
        break;
    case 4: {
        timer("TimerNewFile").setEnabled(false);
        scriviRigheRefresh("", "");
        const bool completo = m_refresh->esitoWget == 0 && fileIsPresent(wget119);
        const bool accettato = completo && accettaSeFirmato(wget119, m_installation.ChiavePubblica);
        m_services.timeline.record("refresh-file",
                                   {{"file", kWget119}, {"complete", completo}, {"accepted", accettato}});
        if (!accettato) {
            timer("TimerOrario").setEnabled(false);
            timer("TimerAvvioSoft").setEnabled(false);
            timer("TimerLOC").setEnabled(false);
            EliminaFile(wget119);
            EliminaFile(fileFirma(wget119));
            MsgBox(MsgIcon::Error, "Attenzione: il file WGET119.EXE non é stato trovato nella cartella " +
                                       folder.string() + " " + "\r\r" + "Questo programmino non può essere eseguito. ");
            Termina("il file wget119 non è stato scaricato");
        }
        aggiungiEsecuzione(wget119);
        if (m_refresh->vociDopoWget == 1) {
            // The main window stays disabled: the voice refresh follows with its own count.
            m_refresh->vociDopoWget = 0;
            avviaRefreshVoci();
            break;
        }
        m_form.setEnabled(true);
        InAttesa = 0;
        timer("TimerOrario").setEnabled(true);
        timer("TimerAvvioSoft").setEnabled(true);
        riabilitaTimerLOC();
        timer("TimerOrario").tickNow();
        break;
    }
    default:
        break;
    }
}

void FrmTemp::TimerVocVento_Timer() {
    const fs::path& folder = m_services.programFolder;
    constexpr int16_t kVoci = int16_t(kFileVociVento.size());
    ++ContaRefresh;
    if (ContaRefresh == 0) {
        InAttesa = 1;
        m_form.setEnabled(false);
    } else if (ContaRefresh >= 1 && ContaRefresh <= kVoci) {
        const int i = ContaRefresh - 1;
        const std::string nome = kFileVociVento[size_t(i)];
        // The previous download is not waited for; each keeps its own process id.
        EliminaFile(folder / nome);
        avviaDownloadRefresh(m_downloader, programFile(kWget119), m_installation.IndirizzoSito + "/aggvocali/" + nome, nome);
        m_refresh->pidVoci[size_t(i)] = m_downloader.IdWget;
        scriviRigheRefresh(kAttendere, "stò scaricando dei nuovi file vocali meteo (scaricati " +
                                           std::to_string(ContaRefresh) + " su 16)...");
    } else if (ContaRefresh == kVoci + 1) {
        scriviRigheRefresh(kAttendere, "Chiudo WGET...");
        m_downloader.ChiudiDownloader();
        timer("TimerVocVento").setInterval(250);
    } else if (ContaRefresh >= kVoci + 2 && ContaRefresh <= 2 * kVoci + 1) {
        const int n = ContaRefresh - (kVoci + 1);
        copiaVoceVento(size_t(n - 1));
        scriviRigheRefresh(kAttendere, "stò copiando i nuovi file vocali nell'apposita cartella (copiati " +
                                           std::to_string(n) + " su 16)...");
        timer("TimerVocVento").setInterval(1000);
    } else if (ContaRefresh == 2 * kVoci + 3) {
        timer("TimerVocVento").setEnabled(false);
        scriviRigheRefresh("", "");
        m_form.setEnabled(true);
        InAttesa = 0;
        timer("TimerOrario").setEnabled(true);
        timer("TimerAvvioSoft").setEnabled(true);
        riabilitaTimerLOC();
        timer("TimerAvvioSoft").tickNow();
    }
}

void FrmTemp::copiaVoceVento(size_t i) {
    const fs::path& folder = m_services.programFolder;
    const std::string nome = kFileVociVento[i];
    const fs::path scaricato = folder / nome;
    std::string esito = "copied";
    const int32_t pid = m_refresh->pidVoci[i];
    std::optional<int32_t> stato = pid != 0 ? m_services.processes.exitStatus(pid) : std::nullopt;
    if (stato == kStillActive) {
        // Still downloading after its window: cut off, so not complete.
        m_services.processes.terminate(pid, 1);
        esito = "not complete";
    } else if (stato != 0) {
        esito = "not complete";
    } else if (fileLength(scaricato) == 0) {
        esito = "missing";
    } else if (!wavVocaleValido(scaricato)) {
        esito = "not an 8 kHz mono WAV file";
    }
    if (esito == "copied") {
        std::error_code ec;
        const fs::path cartella = folder / "vento";
        fs::create_directories(cartella, ec);
        // The clip in use may carry its name in another letter case: it goes once the new one
        // is in place, so that the case-blind lookup finds only the new clip.
        const fs::path inUso = findNoCase(folder, "vento/" + nome);
        fs::rename(scaricato, cartella / nome, ec);
        if (ec)
            esito = "not moved: " + ec.message();
        else if (inUso.filename() != nome)
            EliminaFile(inUso);
    }
    if (esito != "copied") EliminaFile(scaricato);
    m_services.timeline.record("refresh-file", {{"file", "vento/" + nome}, {"result", esito}});
}

}  // namespace ventoria
