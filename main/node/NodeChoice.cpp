/*
 * Builds the connector for the node the installation names. An empty or "simulato" Nodo gives a
 * SimulatedNode, which is also exposed through the raw simulated pointer. "svxlink" gives a
 * SvxLinkNode on non-Windows builds. Any other value throws before a connector is made.
 */
#include "main/node/NodeChoice.h"

#include <stdexcept>

#include "platform/sim/SimulatedNode.h"
#ifndef _WIN32
#include "platform/svxlink/SvxLinkNode.h"
#endif

namespace ventoria {

NodeChoice scegliNodo(const InstallationSettings& installation, EventLoop& loop, const Clock& clock) {
    NodeChoice choice;
    if (installation.Nodo == "simulato" || installation.Nodo.empty()) {
        auto node = std::make_unique<SimulatedNode>(loop, clock, nullptr);
        // The raw pointer is taken before the move; it still points at the object that
        // choice.connector now owns.
        choice.simulated = node.get();
        choice.connector = std::move(node);
    } else if (installation.Nodo == "svxlink") {
#ifdef _WIN32
        throw std::invalid_argument("installazione.ini: Nodo=svxlink: SvxLink è un nodo Linux, "
                                    "su Windows indicare Nodo=simulato.");
#else
        // The SvxLink node gets only its configuration and PID file paths from the installation,
        // and simulated stays null.
        SvxLinkNode::Settings s;
        s.configFile = installation.ConfigurazioneSvxLink;
        s.pidFile = installation.PidSvxLink;
        choice.connector = std::make_unique<SvxLinkNode>(loop, s);
#endif
    } else {
        throw std::invalid_argument("installazione.ini: Nodo=" + installation.Nodo +
                                    " non è ammesso: indicare Nodo=simulato oppure Nodo=svxlink.");
    }
    return choice;
}

}  // namespace ventoria
