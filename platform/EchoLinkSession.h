#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace ventoria {

// What a session reports through its events. Booleans arrive as 16-bit values:
// true is -1, anything else counts as false.
class EchoLinkEvents {
public:
    virtual ~EchoLinkEvents() = default;
    virtual void onRX(int16_t on) = 0;
    virtual void onPTT(int16_t on) = 0;
    virtual void onTX(int16_t on) = 0;
    virtual void onCarrierDetect(int16_t on) = 0;
    virtual void onConnected(const std::string& callsign, const std::string& name,
                             const std::string& info) = 0;
    virtual void onDisconnected(const std::string& callsign) = 0;
    virtual void onClosing() = 0;
};

struct LocalStationInfo {
    std::string callsign;     // the node's call sign, "-L" or "-R" on a link node
    std::string stationName;  // its description text
    int16_t fullDuplex = 0;   // 16-bit boolean
};

// The automation session of the EchoLink program. Every call may throw Error with
// EchoLink's codes: err::EchoLinkNotWorking, err::ServerGone, err::RpcUnavailable
// (EchoLink gone or not working), err::AudioFormat (PlayAudioFile refused the file),
// err::ObjectNotSet (StationList not loaded).
class EchoLinkSession {
public:
    virtual ~EchoLinkSession() = default;
    // Events go to this listener (or nowhere when null). Not owned.
    virtual void setEvents(EchoLinkEvents* listener) = 0;

    virtual void setPTTControl(bool on) = 0;
    virtual int16_t listenOnly() = 0;  // 1 while on, 0 while off
    virtual void setListenOnly(bool on) = 0;
    virtual int16_t trafficFlag1() = 0;
    virtual int16_t trafficFlag2() = 0;
    virtual int16_t trafficFlag3() = 0;
    virtual int32_t connectedStations() = 0;
    virtual bool isConnectedTo(const std::string& callsign) = 0;
    // Item n (1-based) of the station list; throws err::ObjectNotSet while no list is loaded.
    virtual std::string stationListItem(int n) = 0;
    // Plays an 8 kHz mono WAV (8- or 16-bit) on the keyed transmitter and returns when
    // playback has ended. Throws err::AudioFormat for any other file.
    virtual void playAudioFile(const std::string& path, bool wait) = 0;
    virtual LocalStationInfo localStation() = 0;
    virtual int32_t dtmfMode() = 0;  // AudioSettings.DtmfMode

    // Whether the player must check a bulletin before keying (every clip present and
    // readable, the whole within transmitterTimeoutMs()). The EchoLink program needs no
    // such check: it reports a bad clip when it plays it.
    virtual bool checksBeforeKeying() { return false; }
    // The longest time the node keeps its transmitter keyed; 0 when it has no limit.
    virtual int64_t transmitterTimeoutMs() { return 0; }
};

// Creates sessions. Throws Error when EchoLink's automation cannot be reached.
class EchoLinkConnector {
public:
    virtual ~EchoLinkConnector() = default;
    virtual std::unique_ptr<EchoLinkSession> createSession() = 0;
    // Ends the node program's own process when this connector knows it (true when it did
    // something); false leaves the caller to end the program by its image name.
    virtual bool terminateProgram() { return false; }
    // Why the node program stopped working, in Italian for the operator, when the connector
    // knows it; empty otherwise.
    virtual std::string closingReason() const { return {}; }
};

}  // namespace ventoria
