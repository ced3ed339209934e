// The start-up splash: waits for EchoLink's station list and fetches missing files.
#include "main/frame/FrmTemp.h"

namespace ventoria {

void FrmTemp::MostraAvvio() {}

}  // namespace ventoria
