/*
 * Turns the text of the node's state file into a NodeState and compares two states to produce the
 * session's events. parseNodeState reads "key value" lines, keeps only the first line of each key,
 * and filters station names down to call-sign characters. diffNodeStates compares fields one by
 * one and uses sendsToEchoLink to derive the TX event from three of them.
 */
#include "platform/svxlink/NodeState.h"

#include <set>
#include <sstream>

namespace ventoria {

namespace {

bool callsignCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' ||
           c == '*' || c == '.' || c == '_' || c == '-';
}

// Drops every other character, spaces included. For example, "IK0ABC-L\r" becomes "IK0ABC-L".
std::string callsign(const std::string& text) {
    std::string out;
    for (char c : text)
        if (callsignCharacter(c)) out += c;
    return out;
}

}  // namespace

std::optional<NodeState> parseNodeState(const std::string& text) {
    NodeState s;
    bool versioned = false;
    std::set<std::string> seen;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        size_t sp = line.find(' ');
        // A line without a space becomes a key with an empty value.
        std::string key = line.substr(0, sp);
        std::string value = sp == std::string::npos ? std::string() : line.substr(sp + 1);
        // Unknown keys are recorded too, so a second line of any key is skipped whatever it says.
        if (!seen.insert(key).second) continue;
        // Only the exact text "1" counts as true: "true", "01" and "1 " are all false.
        auto flag = [&] { return value == "1"; };
        // A number that stoi/stol/stoll cannot read rejects the whole state, not just that key.
        try {
            if (key == "versione") {
                s.version = std::stoi(value);
                versioned = true;
            } else if (key == "pid") {
                s.pid = std::stol(value);
            } else if (key == "tempo") {
                s.timeMs = std::stoll(value);
            } else if (key == "seq") {
                s.seq = std::stoll(value);
            } else if (key == "squelch") {
                s.squelch = flag();
            } else if (key == "trasmette") {
                s.transmitting = flag();
            } else if (key == "echolink") {
                s.echoLink = flag();
            } else if (key == "modulo") {
                s.moduleActive = flag();
            } else if (key == "listen_only") {
                s.listenOnly = flag();
            } else if (key == "parla") {
                s.talker = callsign(value);
            } else if (key == "stazioni") {
                std::istringstream calls(value);
                std::string call;
                // The list is split on whitespace. A name that filters down to nothing is dropped,
                // and the set removes repeated names.
                while (calls >> call)
                    if (std::string c = callsign(call); !c.empty()) s.stations.insert(c);
            }
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    // Only the presence of a version line is required; its value is not compared with
    // kVentoriaScriptVersion here.
    if (!versioned) return std::nullopt;
    return s;
}

bool sendsToEchoLink(const NodeState& s) {
    return s.squelch && !s.stations.empty() && !s.listenOnly;
}

void diffNodeStates(const NodeState& before, const NodeState& after, const NodeEventSink& sink) {
    for (const std::string& c : before.stations)
        if (!after.stations.count(c) && sink.disconnected) sink.disconnected(c);
    for (const std::string& c : after.stations)
        if (!before.stations.count(c) && sink.connected) sink.connected(c);
    if (before.squelch != after.squelch && sink.carrierDetect) sink.carrierDetect(after.squelch);
    // TX follows the derived value. With the squelch open, the last station leaving turns it from
    // true to false, so tx(false) fires.
    if (sendsToEchoLink(before) != sendsToEchoLink(after) && sink.tx) sink.tx(sendsToEchoLink(after));
    // RX reports only the change between nobody and somebody talking: a new talker replacing
    // another raises no event.
    if (before.talker.empty() != after.talker.empty() && sink.rx) sink.rx(!after.talker.empty());
    if (before.transmitting != after.transmitting && sink.ptt) sink.ptt(after.transmitting);
}

}  // namespace ventoria
