#include "main/node/NodeChoice.h"

#include <stdexcept>

#include "platform/sim/SimulatedNode.h"
#include "platform/svxlink/SvxLinkNode.h"

namespace ventoria {

NodeChoice scegliNodo(const InstallationSettings& installation, EventLoop& loop, const Clock& clock) {
    NodeChoice choice;
    if (installation.Nodo == "simulato" || installation.Nodo.empty()) {
        auto node = std::make_unique<SimulatedNode>(loop, clock, nullptr);
        choice.simulated = node.get();
        choice.connector = std::move(node);
    } else if (installation.Nodo == "svxlink") {
        SvxLinkNode::Settings s;
        s.configFile = installation.ConfigurazioneSvxLink;
        s.pidFile = installation.PidSvxLink;
        choice.connector = std::make_unique<SvxLinkNode>(loop, s);
    } else {
        throw std::invalid_argument("installazione.ini: Nodo=" + installation.Nodo +
                                    " non è ammesso: indicare Nodo=simulato oppure Nodo=svxlink.");
    }
    return choice;
}

}  // namespace ventoria
