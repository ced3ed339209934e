// The EchoLink watchdog: when EchoLink closes or stops answering, freeze the display on
// the alarm, shut EchoLink down and end the program a few seconds later.
#include "common/Downloader.h"
#include "main/frame/FrmTemp.h"

namespace ventoria {

void FrmTemp::AllarmeEchoLink() {
    Form& f = m_form;
    m_services.timeline.record("echolink-alarm", {{"step", "alarm"}});
    MostraPagina(0);
    timer("TimerOrario").setEnabled(false);
    timer("TimerElabora").setEnabled(false);
    timer("TimerLOC").setEnabled(false);
    f("LabelPrincipale", 4).setCaption("");
    f("ShapePrincipale", 3).setVisible(false);
    f("ImagePrincipale").setVisible(false);
    f("ImageLogo").setVisible(false);
    for (int i = 0; i <= 4; ++i) f("ImagePulsante", i).setEnabled(false);
    f("ImagePrincipale").setEnabled(false);
    f("ShapeErr").setVisible(true);
    f("ImageInfoErr").setVisible(true);
    f("LabelPrincipale", 1).setVisible(false);
    f("LabelPrincipale", 2).setVisible(false);
    f("ShapePrincipale", 1).setVisible(false);
    Control& msg = f("LabelPrincipale", 0);
    std::string testo = std::string("ATTENZIONE") + "\r\n\r\n" +
                        "SOFTWARE ECHOLINK ATTIVO IN MEMORIA MA NON IN ESECUZIONE CORRETTA" + "\r\n\r\n" +
                        "VENTORIA VERRA' TERMINATO TRA QUALCHE SECONDO... ";
    // A node program that can tell what happened (SvxLink) has it said on the alarm and kept in
    // errori.log; the EchoLink program tells nothing, and the alarm stays as it is.
    const std::string motivo = m_services.echolink.closingReason();
    if (!motivo.empty()) {
        testo += "\r\n\r\n" + motivo;
        m_errorLog.append(err::EchoLinkNotWorking, kEtichettaAllarme, motivo);
    }
    msg.setCaption(testo);
    msg.setVisible(true);
    ContatoreAllarme = 0;
    timer("Timer5").setEnabled(true);
    f.setEnabled(false);
}

void FrmTemp::Timer5_Timer() {
    ++ContatoreAllarme;
    if (ContatoreAllarme == 1) {
        // A node program the connector knows by its own process is ended through it; the
        // EchoLink program by its image name.
        if (m_services.echolink.terminateProgram()) {
            m_services.timeline.record("echolink-alarm", {{"step", "terminate node program"}});
        } else {
            m_services.timeline.record("echolink-alarm", {{"step", "terminate EchoLink.exe"}});
            TerminaProcesso(m_services.processes, "EchoLink.exe");
        }
    } else if (ContatoreAllarme == 3) {
        timer("Timer5").setEnabled(false);
        Termina("allarme EchoLink: il programma termina");
    }
}

}  // namespace ventoria
