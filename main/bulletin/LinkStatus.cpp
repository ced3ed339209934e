// Link status: the built-in stations that force listen-only bulletins.
#include "common/TextDecoder.h"
#include "main/frame/FrmTemp.h"

namespace ventoria {

void FrmTemp::DimmiListen() {
    for (const char* storedCall : {stored::kStazioneInterna1, stored::kStazioneInterna2}) {
        if (EchoL().isConnectedTo(DimmiTesto(storedCall))) ListenForzato = 1;
    }
}

}  // namespace ventoria
