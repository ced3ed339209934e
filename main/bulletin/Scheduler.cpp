// The minute scheduler: clock lines, node check, forecast cycles at minutes 15 and 40,
// and the bulletins every MinInviaTemp minutes or at minute 45.
#include "common/VoiceFiles.h"
#include "main/bulletin/VoiceNames.h"
#include "main/frame/FrmTemp.h"
#include "main/ground/ItalianDate.h"
#include "common/NumberText.h"
#include "platform/Error.h"

namespace ventoria {

namespace {
const char* const kConteggio = " min. al prossimo invio del messaggio vocale sul tuo Link";
}

void FrmTemp::passoOrario(const std::string& step, bool traced) {
    // PassoOrario names the step in progress; a failure in tickOrario writes it to the error log
    // as the place where it stopped.
    PassoOrario = step;
    if (traced) Trace(" - Sub TimerOrario_Timer - " + step);
}

int16_t FrmTemp::minutiMancanti() const {
    if (SoloAlle45 == 1) {
        // In the xx:45 mode: minutes to the next minute 45 (1 to 60).
        int mm = m_services.clock.now().minute;
        // mm = 44 gives 1, mm = 50 gives (−5 + 59) % 60 + 1 = 55, and mm = 45 gives 60, not 0.
        return int16_t((45 - mm + 59) % 60 + 1);
    }
    // In interval mode: MinInviaTemp 10 with MinTrasc 3 gives 7.
    return int16_t(MinInviaTemp - MinTrasc);
}

void FrmTemp::ScriviConteggio(const std::string& prefix) {
    m_form("LabelPrincipale", 1).setCaption(prefix + strNumber(int32_t(minutiMancanti())) + kConteggio);
    ScriviRigaModo();
}

void FrmTemp::ScriviRigaModo() {
    std::string line = SoloSenzaTraffico == 1 ? "(in assenza di traffico EchoLink)"
                                              : "(anche in presenza di traffico EchoLink)";
    if (AncheEchoLink == 1) line += "-(invialo anche verso EchoLink)";
    m_form("LabelPrincipale", 2).setCaption(line);
}

void FrmTemp::TimerOrario_Timer() {
    try {
        tickOrario();
    } catch (const Error& e) {
        // When isEchoLinkGone accepts the error, only this timer stops and the alarm is raised;
        // the program keeps running.
        if (isEchoLinkGone(e.number())) {
            timer("TimerOrario").setEnabled(false);
            // The transmitter is released where the session still answers.
            try {
                if (hasEchoL()) EchoL().setPTTControl(false);
            } catch (const Error&) {
            }
            m_form("ShapeTX").setVisible(false);
            AllarmeEchoLink();
            return;
        }
        timer("TimerLOC").setEnabled(false);
        // Each cleanup call has its own try, so one failing call does not skip the rest before the
        // log and Termina.
        try {
            EchoL().setPTTControl(false);
        } catch (const Error&) {
        }
        m_form("ShapeTX").setVisible(false);
        try {
            EchoL().setListenOnly(false);
        } catch (const Error&) {
        }
        m_form("LabelInfo", 4).setVisible(false);
        m_errorLog.append(e.number(), kEtichettaTimerOrario, PassoOrario);
        Termina("errore interno nel programmatore dei bollettini");
    }
}

void FrmTemp::tickOrario() {
    Form& f = m_form;
    passoOrario("definizione data e ora");
    LocalDateTime now = m_services.clock.now();
    f("LblDataOra", 0).setCaption(dataLungaMaiuscola(dataLunga(now)));
    NameUser = EchoL().localStation().stationName;
    f("LblInfoQRZ", 0).setCaption(NameUser);
    passoOrario("Passaggio alla Sub DimmiSOlare");
    DimmiSOlare();
    f("LblDataOra", 1).setCaption((OraSolare == 1 ? "Ora solare " : "Ora legale ") + oraTesto(now).substr(0, 5));
    // Reset every tick, before DimmiListen may raise it again; reversing the two calls would drop
    // a forced listen-only.
    ListenForzato = AncheEchoLink == 1 ? 0 : 1;
    passoOrario("Passaggio alla Sub DimmiListen");
    DimmiListen();

    const int mm = now.minute;
    // RinviatoAlle45 only matters in the xx:45 mode.
    if (SoloAlle45 == 0) RinviatoAlle45 = 0;
    if (Avviato == 1) {
        if (mm == 3 || mm == 8 || mm == 13 || mm == 18 || mm == 23) {
            passoOrario("Passaggio alla Sub ControllaQRZ minuti 03 08 13...");
            ControllaQRZ();
        } else if (mm == 29 || mm == 33 || mm == 38 || mm == 43 || mm == 48 || mm == 53) {
            passoOrario("Passaggio alla Sub ControllaQRZ minuti 29 33 38...");
            ControllaQRZ();
        }
    }

    // All three flags are read each tick, because each call is the left operand; any non-zero flag
    // means traffic.
    bool traffico = EchoL().trafficFlag1() != 0;
    traffico = (EchoL().trafficFlag2() != 0) || traffico;
    traffico = (EchoL().trafficFlag3() != 0) || traffico;

    // With no traffic the forecast loads and the tick ends without counting a minute. With
    // traffic, the first tick starts waiting and ends; later waiting ticks fall through to the
    // count.
    if ((mm == 15 || mm == 40) && Avviato == 1) {
        if (!traffico) {
            timer("TimerLibero").setEnabled(false);
            InAttesa = 0;  // a cycle that waited for traffic starts now: nothing waits any more
            passoOrario("Passaggio alla Sub CaricaDatiTemp - (minuti = 15 Or 40) And Avviato = 1");
            CaricaDatiTemp();
            return;
        }
        if (InAttesa == 0) {
            InAttesa = 1;
            timer("TimerLibero").setEnabled(true);
            m_services.timeline.record("forecast-cycle", {{"step", "waiting for traffic to end"}});
            return;
        }
    }

    passoOrario(
        "MinTrasc = MinTrasc + 1 - Conteggio e scrittura dei MinTrasc su LabelPrincipale(1).Caption: Mancano + "
        "Str(MinInviaTemp - MinTrasc) + min. al prossimo invio del messaggio vocale sul tuo Link");
    // Only ticks that reach here count, so the forecast-loading minutes are not counted.
    ++MinTrasc;
    ScriviConteggio("Come da impostazioni, mancano");

    passoOrario("zona -inviare msg vocali meteo-");
    // Due when the interval is used up in interval mode, or in the xx:45 mode at minute 45 or
    // after a put-off. Example: MinInviaTemp 10 is due when MinTrasc reaches 10.
    bool dovuto = (mm == 45 && SoloAlle45 == 1) || (SoloAlle45 == 0 && MinTrasc >= MinInviaTemp) ||
                  (SoloAlle45 == 1 && RinviatoAlle45 == 1);
    if (!dovuto) return;

    // Put off by one tick: MinTrasc goes from 10 back to 9, the next tick raises it to 10 again
    // and it is due, while RinviatoAlle45 keeps the xx:45 mode due at minute 46.
    if (mm == 15 || mm == 40 || DownInCorso == 1) {
        f("LabelPrincipale", 1).setCaption("Download in corso: i messaggi vocali meteo verranno inviati tra 1 min.");
        --MinTrasc;
        if (SoloAlle45 == 1) RinviatoAlle45 = 1;
        m_services.timeline.record("bulletin", {{"outcome", "put off"}});
        return;
    }
    RinviatoAlle45 = 0;

    passoOrario(
        " MinTrasc = 0 - Conteggio e scrittura dei MinTrasc su LabelPrincipale(1).Caption: Mancano + "
        "Str(MinInviaTemp - MinTrasc) + min. al prossimo invio del messaggio vocale sul tuo Link");
    // The counter restarts before the traffic and forecast tests, so a dropped bulletin still
    // waits a full interval.
    MinTrasc = 0;
    ScriviConteggio("Mancano");

    if (SoloSenzaTraffico == 1 && traffico) {
        m_services.timeline.record("bulletin", {{"outcome", "dropped for traffic"}});
        return;
    }
    if (TempAttuale.empty()) {
        f("LabelPrincipale", 1).setCaption("-");
        m_services.timeline.record("bulletin", {{"outcome", "no forecast"}});
        return;
    }
    InviaBollettino();
    // TimerLOC, stopped by InviaBollettino, is turned back on here even when the bulletin ended
    // early.
    riabilitaTimerLOC();
}

void FrmTemp::InviaBollettino() {
    Form& f = m_form;
    timer("TimerLOC").setEnabled(false);
    passoOrario(
        "TempAttuale <> niente - apertura del file vocale App.Path + \\temp\\T + TempAttuale + .WAV - Variabile "
        "TempAttuale=" +
        TempAttuale);
    const std::string relative = voce::temperatura(TempAttuale);
    FileVocale = (m_services.programFolder / relative).string();
    // The temperature clip is tested first, so a missing one ends the bulletin before listen-only
    // or PTT are touched.
    if (!voiceFilePresent(m_services.programFolder, relative)) {
        f("LabelPrincipale", 1).setCaption(
            "File vocale della temperatura non trovato: attendi il prossimo rilevamento");
        f("LabelPrincipale", 2).setCaption("-");
        m_services.timeline.record("bulletin", {{"outcome", "temperature clip missing"}, {"file", relative}});
        return;
    }
    passoOrario("zona StatoListen = EchoL.ListenOnly");
    // StatoListen says whether to turn listen-only off afterwards: with ListenForzato 0 it is
    // always 0; with ListenForzato 1 an already listen-only node keeps its state, while a node
    // forced into it here is released.
    StatoListen = EchoL().listenOnly();
    if (ListenForzato == 0) StatoListen = 0;
    passoOrario("zona StatoListen = EchoL.ListenOnly - passaggio alla gosub MettiInListen2");
    if (ListenForzato == 1) {
        if (EchoL().listenOnly() != 1) {
            EchoL().setListenOnly(true);
            f("LabelInfo", 4).setVisible(true);
        }
    }
    if (ListenForzato == 0) {
        passoOrario("Prima del PTT - comando EchoL.ListenOnly = False", false);
        EchoL().setListenOnly(false);
        f("LabelInfo", 4).setVisible(false);
    }
    passoOrario("inizio PTT - passaggio alla Sub RipFileVocale");
    m_services.timeline.record("bulletin", {{"outcome", "sending"}});
    const bool inviato = RipFileVocale();
    passoOrario("fine PTT - comando EchoL.PTTControl False");
    // Released even when RipFileVocale returned false and never keyed.
    EchoL().setPTTControl(false);
    f("ShapeTX").setVisible(false);
    if (StatoListen == 0) {
        passoOrario("Dopo il PTT - StatoListen = 0 - comando EchoL.ListenOnly = False");
        EchoL().setListenOnly(false);
        f("LabelInfo", 4).setVisible(false);
    }
    if (!inviato) return;  // the player told why on the message line
    f("LabelPrincipale", 1).setCaption("Ultimo invio del messaggio vocale sul tuo Link: ore " +
                                       oraTesto(m_services.clock.now()).substr(0, 5));
    ScriviRigaModo();
    m_services.timeline.record("bulletin", {{"outcome", "sent"}});
}

}  // namespace ventoria
