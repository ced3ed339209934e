#pragma once
#include <memory>

#include "common/InstallationSettings.h"
#include "platform/Clock.h"
#include "platform/EchoLinkSession.h"
#include "platform/EventLoop.h"

namespace ventoria {

class SimulatedNode;

// The node software the program drives, as installazione.ini chooses it with Nodo=:
// "simulato" (the default) or "svxlink" (ConfigurazioneSvxLink=, PidSvxLink=).
struct NodeChoice {
    std::unique_ptr<EchoLinkConnector> connector;
    SimulatedNode* simulated = nullptr;  // the connector when it is the simulated node
};

// Throws std::invalid_argument with an Italian message for any other Nodo value.
NodeChoice scegliNodo(const InstallationSettings& installation, EventLoop& loop, const Clock& clock);

}  // namespace ventoria
