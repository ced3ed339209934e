// The installation check: the program runs only from its installation folder and with the
// voice files every bulletin needs.
#include "main/frame/InstallCheck.h"

#include <string>

#include "common/VoiceFiles.h"
#include "main/frame/FrmTemp.h"
#include "main/frame/NomeCitta.h"
#include "platform/Error.h"

namespace ventoria {

namespace fs = std::filesystem;

namespace {

const char* const kMsgCartella =
    "Attenzione: questo software deve essere eseguito nella cartella d'installazione ";
const char* const kMsgNonEseguibile = "Questo software non può essere eseguito. ";

// The folder as the system names it, without a closing separator.
std::string senzaSeparatoreFinale(std::string folder) {
#ifdef _WIN32
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
#else
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
#endif
    return folder;
}

}  // namespace

void FrmTemp::ControlloInstallazione() {
    const fs::path& cartella = m_services.programFolder;

    // The folder: equal to one of the accepted ones, letter case included.
    bool accettata = false;
    for (const fs::path& ammessa : m_services.installationFolders)
        if (senzaSeparatoreFinale(ammessa.string()) == senzaSeparatoreFinale(cartella.string()))
            accettata = true;
    if (!accettata) {
        MsgBox(MsgIcon::Error, std::string(kMsgCartella) + "\r" + kCartellaInstallazione);
        m_services.timeline.record("exit", {{"by", "ControlloInstallazione"}, {"folder", cartella.string()}});
        m_form.setVisible(false);
        Termina("cartella d'installazione errata: " + cartella.string());
    }

    // The temperature clips from -20 to 50 degrees, then the city's name: the first missing
    // one ends the program. An empty file counts as missing and is deleted.
    auto controllaFile = [&](const std::string& relativo) {
        if (voiceFilePresent(cartella, relativo)) return;
        const std::string percorso = (cartella / relativo).string();
        MsgBox(MsgIcon::Error, "Attenzione: file " + percorso + " non trovato. \r" + kMsgNonEseguibile);
        m_services.timeline.record("exit", {{"by", "ControlloInstallazione"}, {"missing", percorso}});
        Termina("file mancante: " + percorso);
    };
    for (int n = -20; n <= 50; ++n) controllaFile("temp/T" + std::to_string(n) + ".WAV");
    // The city's clip follows the installation's city: recorded when it is not there (a
    // packaged installation learns its city at the first start).
    if (!voiceFilePresent(cartella, kFileCitta) && !m_installation.NomeCitta.empty()) {
        const std::string esito = registraNomeCitta(
            m_services.processes, [this](int ms) { m_services.loop.wait(ms, true); }, cartella,
            m_installation.NomeCitta);
        m_services.timeline.record("city-clip", {{"NomeCitta", m_installation.NomeCitta},
                                                 {"result", esito.empty() ? "recorded" : esito}});
        if (!esito.empty())
            m_errorLog.append(err::FileNotFound, kEtichettaFormLoad, "citta.wav non registrato: " + esito);
    }
    controllaFile(kFileCitta);
}

}  // namespace ventoria
