// The checks that come before the main window: the installation folder and files, and
// the splash that waits for EchoLink's station list. They join the start-up with the
// installation subsystem; until then the start-up goes straight on.
#include "main/frame/FrmTemp.h"

namespace ventoria {

void FrmTemp::ControlloInstallazione() {}
void FrmTemp::MostraAvvio() {}

}  // namespace ventoria
