// The voice bulletin player: keys the transmitter and plays the items in order.
#include <cstdio>

#include "common/VoiceFiles.h"
#include "main/bulletin/BulletinCheck.h"
#include "main/bulletin/VoiceNames.h"
#include "main/frame/FrmTemp.h"

namespace ventoria {

void FrmTemp::guardiaListen() {
    // An already listen-only node is left alone; otherwise listen-only is forced when bulletins
    // are not also for EchoLink or a built-in station is connected.
    if (EchoL().listenOnly() == 1) return;
    if (AncheEchoLink == 0 || ListenForzato == 1) {
        EchoL().setListenOnly(true);
        m_form("LabelInfo", 4).setVisible(true);
    }
}

void FrmTemp::pausaVoci() {
    if (PausaVoci > 0) m_services.loop.wait(PausaVoci, false);
}

void FrmTemp::suona(const std::string& relative, bool checked) {
    // Set before the presence test, so FileVocale names the clip even when it is skipped.
    FileVocale = (m_services.programFolder / relative).string();
    // A checked clip that is missing is skipped; an unchecked one is played regardless.
    if (checked && !voiceFilePresent(m_services.programFolder, relative)) return;
    std::filesystem::path file = findNoCase(m_services.programFolder, relative);
    FileVocale = file.string();
    EchoL().playAudioFile(FileVocale, true);
}

// One walk of the bulletin order shared by the check and the player, so the check measures exactly
// what will play. pausa runs after every section, enabled or not: five times, or six with the city
// clip, so five pauses of 800 ms add 4000 ms.
void FrmTemp::percorriBollettino(const std::function<void()>& guardia,
                                 const std::function<void(const std::string&, bool)>& voce,
                                 const std::function<void()>& pausa) {
    Form& f = m_form;
    if (VoceCitta == 1) {
        voce("citta.wav", false);
        pausa();
    }
    guardia();
    voce(voce::oraPrevisione(m_services.clock.now().hour), true);
    pausa();
    if (VoceCielo == 1) {
        guardia();
        if (auto name = voce::cielo(f("LabelMeteo", 2).caption())) voce(*name, true);
    }
    pausa();
    if (VoceTemperatura == 1) {
        guardia();
        // The temperature clip is unchecked, so a missing one is still listed and makes the check
        // fail instead of being skipped.
        voce(voce::temperatura(TempAttuale), false);
    }
    pausa();
    if (VoceUmidita == 1) {
        guardia();
        if (auto name = voce::umidita(UmiditaAttuale)) voce(*name, true);
    }
    pausa();
    if (VoceVento == 1) {
        guardia();
        const std::string vento = f("LabelMeteo", 0).caption();
        if (auto name = voce::intensitaVento(vento)) voce(*name, true);
        if (VoceVelocita == 1) {
            // Speed and direction go together: a text that lacks either gives neither.
            auto speed = voce::velocitaVento(vento);
            auto direction = voce::direzioneVento(vento, DirezioneVento);
            if (speed && direction) {
                voce(*speed, true);
                voce(*direction, true);
            }
        }
    }
    pausa();
    if (VoceMare == 1) {
        guardia();
        if (auto name = voce::mare(f("LabelMeteo", 3).caption())) voce(*name, true);
    }
    guardia();
}

bool FrmTemp::ControllaBollettino() {
    // When the session does not check before keying, the bulletin plays unchecked.
    if (!EchoL().checksBeforeKeying()) return true;
    std::vector<VoceBollettino> voci;
    int pause = 0;
    percorriBollettino(
        [] {},
        [&](const std::string& relative, bool checked) {
            const bool presente = voiceFilePresent(m_services.programFolder, relative);
            if (checked && !presente) return;  // skipped when played, as always
            voci.push_back({findNoCase(m_services.programFolder, relative).string(), presente});
        },
        [&] { ++pause; });
    // Fails the bulletin when a clip is missing or unreadable, or clips plus pauses exceed the
    // transmitter timeout.
    const EsitoControllo esito = controllaBollettino(voci, pause, PausaVoci, EchoL().transmitterTimeoutMs());
    if (esito.ok) return true;
    // The failure is logged, shown and recorded, and false stops the bulletin before the
    // transmitter is keyed.
    m_errorLog.append(esito.codice, kEtichettaRipFileVocale, esito.messaggio);
    m_form("LabelPrincipale", 1).setCaption(esito.messaggio);
    m_services.timeline.record("bulletin", {{"outcome", "not started"}, {"why", esito.messaggio}});
    return false;
}

bool FrmTemp::RipFileVocale() {
    if (!ControllaBollettino()) return false;
    guardiaListen();
    // Keying happens only after the check passes; the caller releases PTT afterwards, whatever
    // this returns.
    EchoL().setPTTControl(true);
    m_form("ShapeTX").setVisible(true);
    percorriBollettino([this] { guardiaListen(); },
                       [this](const std::string& relative, bool checked) { suona(relative, checked); },
                       [this] { pausaVoci(); });
    return true;
}

}  // namespace ventoria
