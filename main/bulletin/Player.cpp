// The voice bulletin player: keys the transmitter and plays the items in order.
#include "common/VoiceFiles.h"
#include "main/bulletin/VoiceNames.h"
#include "main/frame/FrmTemp.h"

namespace ventoria {

void FrmTemp::guardiaListen() {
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
    FileVocale = (m_services.programFolder / relative).string();
    if (checked && !voiceFilePresent(m_services.programFolder, relative)) return;
    std::filesystem::path file = findNoCase(m_services.programFolder, relative);
    FileVocale = file.string();
    EchoL().playAudioFile(FileVocale, true);
}

void FrmTemp::RipFileVocale() {
    Form& f = m_form;
    guardiaListen();
    EchoL().setPTTControl(true);
    f("ShapeTX").setVisible(true);
    if (VoceCitta == 1) {
        suona("citta.wav", false);
        pausaVoci();
    }
    guardiaListen();
    suona(voce::oraPrevisione(m_services.clock.now().hour), true);
    pausaVoci();
    if (VoceCielo == 1) {
        guardiaListen();
        if (auto name = voce::cielo(f("LabelMeteo", 2).caption())) suona(*name, true);
    }
    pausaVoci();
    if (VoceTemperatura == 1) {
        guardiaListen();
        suona(voce::temperatura(TempAttuale), false);
    }
    pausaVoci();
    if (VoceUmidita == 1) {
        guardiaListen();
        if (auto name = voce::umidita(UmiditaAttuale)) suona(*name, true);
    }
    pausaVoci();
    if (VoceVento == 1) {
        guardiaListen();
        const std::string vento = f("LabelMeteo", 0).caption();
        if (auto name = voce::intensitaVento(vento)) suona(*name, true);
        if (VoceVelocita == 1) {
            // Speed and direction go together: a text that lacks either gives neither.
            auto speed = voce::velocitaVento(vento);
            auto direction = voce::direzioneVento(vento, DirezioneVento);
            if (speed && direction) {
                suona(*speed, true);
                suona(*direction, true);
            }
        }
    }
    pausaVoci();
    if (VoceMare == 1) {
        guardiaListen();
        if (auto name = voce::mare(f("LabelMeteo", 3).caption())) suona(*name, true);
    }
    guardiaListen();
}

}  // namespace ventoria
