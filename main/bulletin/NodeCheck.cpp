// The node configuration check: can this EchoLink set-up carry the bulletins?
#include "main/frame/FrmTemp.h"

namespace ventoria {

// Run at fixed minutes by tickOrario. The first check refuses dtmfMode 2 with full duplex off; the
// second needs a call sign ending in "-R" or "-L".
void FrmTemp::ControllaQRZ() {
    EchoLinkSession& echo = EchoL();
    int32_t dtmf = echo.dtmfMode();
    int16_t fullDuplex = echo.localStation().fullDuplex;
    if (dtmf == 2 && fullDuplex == 0) {
        MsgBox(MsgIcon::Exclamation,
               std::string("Per l'invio dei messaggi vocali da questo programma, ") + "\r" +
                   "sul tuo software EchoLink necessita attivare il DTMF come Internal " + "\r" +
                   "oppure attivare Open Full Duplex nel Setup Audio ");
        Termina("impostazioni audio di EchoLink non adatte");
    }
    std::string call = echo.localStation().callsign;
    // A call sign shorter than two characters is compared whole and so fails.
    std::string last = call.size() >= 2 ? call.substr(call.size() - 2) : call;
    if (last != "-R" && last != "-L") {
        timer("TimerLOC").setEnabled(false);
        MsgBox(MsgIcon::Exclamation,
               "Questo software è utilizzabile con l'accesso a EchoLink come Link Radio -L o -R ");
        m_form.setEnabled(false);
        Termina("il nodo non è un Link Radio -L o -R");
    }
}

}  // namespace ventoria
