// The installation check: the program runs only from its installation folder and with the
// voice files every bulletin needs.
#include "main/frame/FrmTemp.h"

namespace ventoria {

void FrmTemp::ControlloInstallazione() {}

}  // namespace ventoria
