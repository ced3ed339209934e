#pragma once
#include <filesystem>
#include <memory>
#include <string>

#include "main/node/NodeChoice.h"
#include "platform/Clock.h"
#include "platform/EchoLinkSession.h"
#include "platform/EventLoop.h"

namespace ventoria {

class SimulatedNode;
class NodeControlFile;

// What a program run says of the simulated node, from its command line.
struct NodoOpzioni {
    std::string setupFile;    // node set-up commands; empty: "nodo-simulato.txt" in the program folder
    std::string controlFile;  // commands while running; empty: none is read
    std::string recordings;   // folder for the on-air recordings and the transmission log; empty: none
};

// The node a program run (the desktop window or the headless service) drives, as the
// installation chooses it (scegliNodo). The simulated node starts as a working node, then takes
// the set-up file's commands, with its optional control file and on-air recordings. Throws
// std::invalid_argument with an Italian message when the installation names no known node.
class NodoInUso {
public:
    NodoInUso(EventLoop& loop, const Clock& clock, const InstallationSettings& installation,
              const std::filesystem::path& programFolder, const NodoOpzioni& opzioni);
    ~NodoInUso();
    EchoLinkConnector& connector();
    // The simulated node, when the installation chose it; otherwise nullptr.
    SimulatedNode* simulated() const { return m_choice.simulated; }

private:
    NodeChoice m_choice;
    std::unique_ptr<NodeControlFile> m_control;
};

}  // namespace ventoria
