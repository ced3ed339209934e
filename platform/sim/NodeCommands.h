#pragma once
#include <string>

#include "platform/sim/SimulatedNode.h"

namespace ventoria {

// Applies one line of the node's command language to the node:
//   rx|ptt|tx|carrier 1|0          events
//   connect CALL, disconnect CALL   stations connecting and leaving (events)
//   closing, terminate              EchoLink shuts down / is killed
//   traffic A B C                   the three traffic flags (each 1|0)
//   listen 1|0                      listen-only switched by the operator
//   fail CODE, recover              failure mode (decimal, 0x.. or &H.. hexadecimal)
//   failplay CODE                   the next played clip stops half-way and the node fails
//   failat N CODE                   the N-th play call from now fails at its start
//   failfile CODE NAME...           the next play call of that file (path ending) fails at its start
//   stationlist 1|0, callsign CALL, name TEXT..., dtmf N, fullduplex 1|0, running 1|0
// Blank lines and lines starting with '#' change nothing. Throws std::invalid_argument
// naming the problem for any other line.
void applyNodeCommand(SimulatedNode& node, const std::string& line);

}  // namespace ventoria
