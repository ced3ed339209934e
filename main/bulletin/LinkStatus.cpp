// Link status: the six indicators follow EchoLink's events and a 30-second poll; the
// built-in stations force listen-only bulletins.
#include "common/TextDecoder.h"
#include "main/frame/FrmTemp.h"

namespace ventoria {

namespace {
// Only -1 counts as on; 1 or any other value counts as off.
bool vero(int16_t v) { return v == -1; }
}  // namespace

// Hiding runs after showing, so an index in both lists ends hidden.
void FrmTemp::mostraIndicatori(std::initializer_list<int> show, std::initializer_list<int> hide) {
    for (int i : show) m_form("LabelInfo", i).setVisible(true);
    for (int i : hide) m_form("LabelInfo", i).setVisible(false);
}

void FrmTemp::onRX(int16_t on) {
    handleEvent("EchoL_RX", [&] {
        // While a forecast cycle waits for traffic to end, the indicators are left as they are.
        if (InAttesa == 1) return;
        if (vero(on))
            mostraIndicatori({0, 1}, {2, 3});
        else
            mostraIndicatori({}, {0, 1});
    });
}

void FrmTemp::onPTT(int16_t on) {
    handleEvent("EchoL_PTT", [&] {
        if (InAttesa == 1) return;
        if (vero(on))
            mostraIndicatori({1}, {0});
        else
            mostraIndicatori({}, {0, 1, 2, 3});
    });
}

void FrmTemp::onTX(int16_t on) {
    handleEvent("EchoL_TX", [&] {
        if (InAttesa == 1) return;
        if (vero(on))
            mostraIndicatori({2, 3}, {0, 1});
        else
            mostraIndicatori({}, {0, 1, 2, 3});
    });
}

void FrmTemp::onCarrierDetect(int16_t on) {
    handleEvent("EchoL_CarrierDetect", [&] {
        if (InAttesa == 1) return;
        if (vero(on))
            mostraIndicatori({2, 3}, {0, 1});
        else
            mostraIndicatori({}, {2, 3});
    });
}

void FrmTemp::onConnected(const std::string&, const std::string&, const std::string&) {
    // Indicator 5 is shown only while no station is connected; TimerLOC applies the same rule from
    // the station count.
    handleEvent("EchoL_Connected", [&] { mostraIndicatori({}, {5}); });
}

void FrmTemp::onDisconnected(const std::string&) {
    handleEvent("EchoL_Disconnected", [&] { mostraIndicatori({5}, {}); });
}

void FrmTemp::TimerLOC_Timer() {
    try {
        int16_t v = EchoL().listenOnly();
        m_form("LabelInfo", 4).setVisible(v == 1);
        int32_t connected = EchoL().connectedStations();
        m_form("LabelInfo", 5).setVisible(connected == 0);
    } catch (const Error&) {
        // After an error the poll stops until riabilitaTimerLOC or other code enables it again.
        timer("TimerLOC").setEnabled(false);
        AllarmeEchoLink();
    }
}

void FrmTemp::DimmiListen() {
    // This only raises ListenForzato; tickOrario resets it before calling.
    for (const char* storedCall : {stored::kStazioneInterna1, stored::kStazioneInterna2}) {
        if (EchoL().isConnectedTo(DimmiTesto(storedCall))) ListenForzato = 1;
    }
}

void FrmTemp::riabilitaTimerLOC() {
    // For the two node names listed, TimerLOC stays off after a bulletin.
    if (NomeLink != "QX1AAA-R" && NomeLink != "QX1AAA-L") timer("TimerLOC").setEnabled(true);
}

}  // namespace ventoria
