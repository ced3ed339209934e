#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

namespace ventoria {

// The version of svxlink/ventoria.tcl that this program reads.
inline constexpr int kVentoriaScriptVersion = 2;

// The node's state as Ventoria's event script writes it (one "key value" per line).
struct NodeState {
    int version = 0;
    long pid = 0;
    int64_t timeMs = 0;  // when the script wrote it (Unix milliseconds)
    int64_t seq = 0;
    bool squelch = false;            // the node's own receiver hears a carrier
    bool transmitting = false;       // the node's transmitter is keyed
    bool echoLink = false;           // the EchoLink module is loaded
    bool moduleActive = false;       // and active
    bool listenOnly = false;         // EchoLink listen-only
    std::string talker;              // the EchoLink station talking, empty when none
    std::set<std::string> stations;  // connected EchoLink stations
};

// Reads the script's text; nothing when it is not a state at all (no version line). A key that
// comes again does not change what its first line said, and only call-sign characters of the
// station names are kept: no text from the network can set another key.
std::optional<NodeState> parseNodeState(const std::string& text);

// What changed from one state to the next, as the session's events.
struct NodeEventSink {
    std::function<void(bool)> rx, ptt, tx, carrierDetect;
    std::function<void(const std::string&)> connected, disconnected;
};
// Calls the sink for every difference from before to after, in this order: Disconnected,
// Connected, CarrierDetect, TX, RX, PTT.
void diffNodeStates(const NodeState& before, const NodeState& after, const NodeEventSink& sink);
// EchoLink "TX": the local receiver's audio goes out to connected stations.
bool sendsToEchoLink(const NodeState& s);

}  // namespace ventoria
