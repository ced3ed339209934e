#pragma once
#include <filesystem>
#include <memory>
#include <string>

#include "platform/Clock.h"
#include "platform/EchoLinkSession.h"
#include "platform/EventLoop.h"

namespace ventoria {

class SimulatedNode;
class NodeControlFile;

// How a headless run reaches the node, chosen in this one place.
struct NodoOpzioni {
    std::string setupFile;    // node set-up commands; empty: "nodo-simulato.txt" in the program folder
    std::string controlFile;  // commands while running; empty: none is read
    std::string recordings;   // folder for the on-air recordings and the transmission log; empty: none
};

// The node a headless run drives: today the simulated node (a working node, then the set-up
// file's commands), with its optional control file and on-air recordings.
class NodoHeadless {
public:
    NodoHeadless(EventLoop& loop, const Clock& clock, const std::filesystem::path& programFolder,
                 const NodoOpzioni& opzioni);
    ~NodoHeadless();
    EchoLinkConnector& connector();

private:
    std::unique_ptr<SimulatedNode> m_node;
    std::unique_ptr<NodeControlFile> m_control;
};

}  // namespace ventoria
