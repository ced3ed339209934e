/*
 * Builds the node through scegliNodo and configures it only when it is the simulated node. The
 * order is: default commands, then the set-up file, then a recordings folder and an optional
 * control file. m_control is declared after m_choice, so it is destroyed before the node it was
 * built with.
 */
#include "main/node/NodoInUso.h"

#include <fstream>
#include <iostream>

#include "platform/sim/NodeCommands.h"
#include "platform/sim/NodeControlFile.h"
#include "platform/sim/SimulatedNode.h"

namespace ventoria {

namespace fs = std::filesystem;

NodoInUso::NodoInUso(EventLoop& loop, const Clock& clock, const InstallationSettings& installation,
                     const fs::path& folder, const NodoOpzioni& o)
    : m_choice(scegliNodo(installation, loop, clock)) {
    SimulatedNode* node = m_choice.simulated;
    // A non-simulated node gets no further set-up here.
    if (!node) return;
    // A node that works until told otherwise; a set-up file replaces these values.
    for (const char* c : {"callsign IQ0SIM-L", "name Nodo simulato Ventoria", "stationlist 1"})
        applyNodeCommand(*node, c);
    fs::path file = o.setupFile.empty() ? folder / "nodo-simulato.txt" : fs::path(o.setupFile);
    // A missing set-up file reads no lines, and the defaults stay.
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A failing line is reported on stderr and skipped, so the lines after it still apply.
        try {
            applyNodeCommand(*node, line);
        } catch (const std::exception& e) {
            std::cerr << "Ventoria: " << file.string() << ": " << e.what() << std::endl;
        }
    }
    if (!o.recordings.empty()) {
        // The folder is created before setRecordingFolder receives it.
        fs::create_directories(o.recordings);
        node->setRecordingFolder(o.recordings);
    }
    if (!o.controlFile.empty()) m_control = std::make_unique<NodeControlFile>(loop, *node, o.controlFile);
}

NodoInUso::~NodoInUso() = default;

EchoLinkConnector& NodoInUso::connector() {
    return *m_choice.connector;
}

}  // namespace ventoria
