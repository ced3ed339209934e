// The minute scheduler. For now it refreshes the clock lines; the bulletins and the
// forecast cycles at minutes 15 and 40 join it with the bulletin subsystem.
#include "main/frame/FrmTemp.h"
#include "main/frame/ItalianDate.h"

namespace ventoria {

void FrmTemp::TimerOrario_Timer() {
    Form& f = m_form;
    LocalDateTime now = m_services.clock.now();
    f("LblDataOra", 0).setCaption(dataLungaMaiuscola(dataLunga(now)));
    NameUser = EchoL().localStation().stationName;
    f("LblInfoQRZ", 0).setCaption(NameUser);
    DimmiSOlare();
    f("LblDataOra", 1).setCaption((OraSolare == 1 ? "Ora solare " : "Ora legale ") + oraTesto(now).substr(0, 5));
}

}  // namespace ventoria
