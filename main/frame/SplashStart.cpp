// The start-up splash, shown modal by the main window's start-up.
#include "main/frame/FrmTemp.h"
#include "main/frame/Splash.h"

namespace ventoria {

void FrmTemp::MostraAvvio() {
    Start& start = splash();
    start.Form_Load();
    start.form().setModal(true);
    start.form().setVisible(true);
    // The start-up goes on when the splash unloads; ProgramEnd when it ended the program.
    m_services.loop.runModal([&start] { return !start.form().visible(); });
}

}  // namespace ventoria
