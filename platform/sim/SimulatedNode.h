#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/EchoLinkSession.h"
#include "platform/EventLoop.h"
#include "platform/Timeline.h"

namespace ventoria {

class OnAirRecorder;

// One record of what the node did on the air.
struct TransmissionEntry {
    int64_t timeMs = 0;      // event loop time
    std::string wallClock;   // "dd/mm/yyyy hh:mm:ss"
    std::string kind;        // "ptt-on", "ptt-off", "listen-only-on", "listen-only-off", "play",
                             // "play-failed" (a fault at the start of the call; detail the file path)
    std::string detail;      // play: the file path; ptt-on: the on-air recording, if any;
                             // otherwise who caused it ("operator", "closing", "terminated") or empty
    int64_t durationMs = 0;  // play: the time played; ptt-off: how long the transmitter was keyed
    bool keyed = false;      // whether the transmitter is keyed after this entry
};

// A stand-in for the EchoLink program: sessions, node state, events, and a record of
// everything that goes on the air. Works on any EventLoop (virtual or real time); the
// only wait it makes is loop.wait(ms, false) for the length of a played clip.
//
// Sessions and the node may be destroyed in any order: a session whose node is gone
// throws err::ServerGone. Events are delivered synchronously to the listener of every
// live session, each inside loop.dispatch(), so a failing listener never escapes.
class SimulatedNode : public EchoLinkConnector {
public:
    SimulatedNode(EventLoop& loop, const Clock& clock, Timeline* timeline = nullptr);
    ~SimulatedNode() override;
    SimulatedNode(const SimulatedNode&) = delete;
    SimulatedNode& operator=(const SimulatedNode&) = delete;

    // Throws Error(429) while the EchoLink program is not running.
    std::unique_ptr<EchoLinkSession> createSession() override;

    // Configuration and state as the EchoLink program holds it.
    void setRunning(bool on);  // false ends a running program as terminate() does
    bool running() const { return m_running; }
    void setCallsign(const std::string& cs) { m_callsign = cs; }
    const std::string& callsign() const { return m_callsign; }
    void setStationName(const std::string& name) { m_stationName = name; }
    void setFullDuplex(int16_t v) { m_fullDuplex = v; }
    void setDtmfMode(int32_t v) { m_dtmfMode = v; }
    void setStationListLoaded(bool on) { m_stationListLoaded = on; }
    // A transmitter timeout as a real node has (0, the default: none, as on EchoLink). With one,
    // sessions ask the player to check a bulletin before keying.
    void setTransmitterTimeoutMs(int64_t ms) { m_transmitterTimeoutMs = ms; }
    // Traffic flags 1..3 as EchoLink reports them (true = -1).
    void setTrafficFlags(bool f1, bool f2, bool f3);
    // The operator switches listen-only in EchoLink (logged with detail "operator").
    void setListenOnly(bool on);
    bool listenOnly() const { return m_listenOnly; }
    bool pttOn() const { return m_ptt; }
    bool isConnected(const std::string& cs) const { return m_connected.count(cs) != 0; }
    size_t connectedCount() const { return m_connected.size(); }
    size_t sessionCount() const;

    // Failure modes. fail(): from now on every session call throws Error(code); recover()
    // clears it. failDuringNextPlay(): the next playAudioFile plays half of its clip, then
    // the node fails with code and the call throws it.
    void fail(int32_t code);
    void recover();
    int32_t failureCode() const { return m_failure; }
    void failDuringNextPlay(int32_t code) { m_failNextPlay = code; }
    int32_t nextPlayFailure() const { return m_failNextPlay; }
    // Faults at an exact point: the n-th playAudioFile call from now on (n >= 1), or the next
    // call for a file whose path ends with the given name (whole path components, letter case
    // ignored), fails at its start with code: nothing plays and no time passes. A code that
    // means EchoLink is gone or not working (isEchoLinkGone) also leaves the node failed, as
    // fail(code); any other code fails that one call. Each fault fires once; recover() and a
    // new start of EchoLink clear them.
    void failPlayCall(int n, int32_t code);
    void failPlayOfFile(const std::string& name, int32_t code);
    size_t pendingPlayFaults() const { return m_playFaults.size(); }

    // While threadBusy() holds (the program's thread is inside a wait that processes no
    // events, and the node acts on its own meanwhile), events are queued on the loop and
    // reach the listeners once the thread is free, in order. Without it they are delivered
    // at once.
    void setThreadBusy(std::function<bool()> threadBusy) { m_threadBusy = std::move(threadBusy); }

    // Events to every session's listener (booleans as -1 / 0).
    void rx(bool on);
    void ptt(bool on);
    void tx(bool on);
    void carrierDetect(bool on);
    // Connects a station (Connected event) unless it is connected already.
    void connect(const std::string& callsign);
    // Disconnects a station (Disconnected event) if it is connected.
    void disconnect(const std::string& callsign);
    // EchoLink shuts down: Closing event, the transmitter drops, then calls fail with
    // err::EchoLinkNotWorking.
    void closing();
    // EchoLink is killed: no events, running() is false and every existing session throws
    // err::ServerGone for good, even after setRunning(true) starts a new instance.
    void terminate();

    // From now on the transmission log is appended to <folder>/transmission.log and each keyed
    // period is recorded to <folder>/onair-NNN.wav (8 kHz mono 16-bit). Creates the folder.
    void setRecordingFolder(const std::filesystem::path& folder);
    // The entries logged in memory: the latest ones, at least kTransmissionLogKept of them, so
    // that a node left running for months keeps its memory flat (the file has them all).
    static constexpr size_t kTransmissionLogKept = 1024;
    const std::vector<TransmissionEntry>& transmissionLog() const { return m_log; }
    // Forgets the entries logged so far (a long run reads the log piece by piece).
    void clearTransmissionLog() { m_log.clear(); }
    // Paths of the on-air recordings made so far, including one still being written.
    const std::vector<std::filesystem::path>& recordings() const { return m_recordings; }

private:
    class Session;
    struct Hub;
    friend class Session;

    // Session operations: s is the calling session (generation check).
    void check(const Session& s) const;
    void sessionSetPTT(bool on);
    void sessionSetListenOnly(bool on);
    void sessionPlay(const std::string& path, bool wait);
    std::string stationListItem(int n) const;
    int16_t trafficFlag(int n) const { return m_traffic[n - 1]; }

    void keyUp();
    void keyDown(const std::string& detail);
    void addEntry(const std::string& kind, const std::string& detail, int64_t durationMs, bool keyed);
    void deliver(const std::string& what, const std::function<void(EchoLinkEvents&)>& fn);
    void deliverNow(const std::string& what, const std::function<void(EchoLinkEvents&)>& fn);
    // The code of the armed fault this call meets, or 0.
    int32_t takePlayFault(const std::string& path);

    EventLoop& m_loop;
    const Clock& m_clock;
    Timeline* m_timeline;
    std::shared_ptr<Hub> m_hub;
    uint64_t m_generation = 1;

    bool m_running = true;
    std::string m_callsign = "QX1SIM-L";
    std::string m_stationName = "Ventoria simulated link";
    int16_t m_fullDuplex = 0;
    int32_t m_dtmfMode = 0;
    bool m_stationListLoaded = true;
    int64_t m_transmitterTimeoutMs = 0;
    std::set<std::string> m_connected;
    int16_t m_traffic[3] = {0, 0, 0};
    bool m_listenOnly = false;
    bool m_ptt = false;
    int64_t m_keyedAtMs = 0;
    int32_t m_failure = 0;
    int32_t m_failNextPlay = 0;
    struct PlayFault {
        uint64_t call = 0;  // the call number it fails, or 0 for a named file
        std::string file;
        int32_t code = 0;
    };
    std::vector<PlayFault> m_playFaults;
    uint64_t m_playCalls = 0;
    std::function<bool()> m_threadBusy;

    std::vector<TransmissionEntry> m_log;
    std::filesystem::path m_folder;
    std::vector<std::filesystem::path> m_recordings;
    std::unique_ptr<OnAirRecorder> m_recorder;
};

}  // namespace ventoria
