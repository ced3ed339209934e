/*
 * Simulates the EchoLink node behind its sessions. Each Session reaches the node through a shared
 * Hub that the node clears in its destructor. Each session call except setEvents first checks that
 * the node exists, still runs, is of the session's generation and has no failure set. Driver
 * methods such as rx, connect, closing and terminate push events to session listeners through
 * deliver, which queues them on the loop while the thread is busy. Keying up opens an
 * OnAirRecorder and keying down closes it. Plays are checked against scripted faults and the file
 * format. Each node action goes to a bounded log, the timeline and transmission.log.
 */
#include "platform/sim/SimulatedNode.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <utility>

#include "platform/Error.h"
#include "platform/sim/JsonLinesTimeline.h"
#include "platform/sim/OnAirRecorder.h"

namespace ventoria {

namespace fs = std::filesystem;

namespace {

constexpr int32_t kCannotCreateObject = 429;
constexpr int32_t kSubscriptOutOfRange = 9;

std::string describe(int32_t code) {
    switch (code) {
        case err::EchoLinkNotWorking:
            return "Automation error: EchoLink is not working";
        case err::ServerGone:
            return "The remote server machine does not exist or is unavailable";
        case err::RpcUnavailable:
            return "Automation error: the RPC server is unavailable";
        default:
            return "Automation error";
    }
}

// True is -1 in the 16-bit booleans passed to events and traffic flags.
int16_t boolean16(bool on) {
    return on ? int16_t(-1) : int16_t(0);
}

std::string describeFormat(const SF_INFO& info) {
    SF_FORMAT_INFO major{};
    major.format = info.format & SF_FORMAT_TYPEMASK;
    // With a null handle, SFC_GET_FORMAT_INFO fills in the name for the given format code; a name
    // left null falls back to the "unknown" text.
    sf_command(nullptr, SFC_GET_FORMAT_INFO, &major, sizeof major);
    SF_FORMAT_INFO sub{};
    sub.format = info.format & SF_FORMAT_SUBMASK;
    sf_command(nullptr, SFC_GET_FORMAT_INFO, &sub, sizeof sub);
    return std::string(major.name ? major.name : "unknown format") + ", " +
           (sub.name ? sub.name : "unknown coding") + ", " + std::to_string(info.samplerate) + " Hz, " +
           std::to_string(info.channels) + " channel(s)";
}

}  // namespace

// Shared by the node and its sessions; node is cleared in the node's destructor, so a session that
// outlives the node throws ServerGone instead of reaching freed memory.
struct SimulatedNode::Hub {
    SimulatedNode* node = nullptr;
    std::vector<Session*> sessions;
};

class SimulatedNode::Session : public EchoLinkSession {
public:
    // Registering in the hub is what lets deliverNow find this session's listener; the destructor
    // takes it out again.
    Session(std::shared_ptr<Hub> hub, uint64_t generation) : m_hub(std::move(hub)), m_generation(generation) {
        m_hub->sessions.push_back(this);
    }
    ~Session() override {
        auto& v = m_hub->sessions;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
    void setEvents(EchoLinkEvents* listener) override { m_listener = listener; }
    EchoLinkEvents* listener() const { return m_listener; }
    uint64_t generation() const { return m_generation; }

    void setPTTControl(bool on) override { node().sessionSetPTT(on); }
    int16_t listenOnly() override { return node().m_listenOnly ? 1 : 0; }
    void setListenOnly(bool on) override { node().sessionSetListenOnly(on); }
    int16_t trafficFlag1() override { return node().trafficFlag(1); }
    int16_t trafficFlag2() override { return node().trafficFlag(2); }
    int16_t trafficFlag3() override { return node().trafficFlag(3); }
    int32_t connectedStations() override { return int32_t(node().m_connected.size()); }
    bool isConnectedTo(const std::string& callsign) override { return node().isConnected(callsign); }
    std::string stationListItem(int n) override { return node().stationListItem(n); }
    void playAudioFile(const std::string& path, bool wait) override { node().sessionPlay(path, wait); }
    LocalStationInfo localStation() override {
        SimulatedNode& n = node();
        return {n.m_callsign, n.m_stationName, n.m_fullDuplex};
    }
    int32_t dtmfMode() override { return node().m_dtmfMode; }
    // A nonzero transmitter timeout is what turns on the check before keying.
    bool checksBeforeKeying() override { return node().m_transmitterTimeoutMs > 0; }
    int64_t transmitterTimeoutMs() override { return node().m_transmitterTimeoutMs; }

private:
    // The node, once it has checked that this session may call it.
    SimulatedNode& node() const {
        // A destroyed node gives ServerGone before check runs; check then throws for a stopped or
        // restarted node, or for a set failure.
        if (!m_hub->node) throw Error(err::ServerGone, describe(err::ServerGone));
        m_hub->node->check(*this);
        return *m_hub->node;
    }

    std::shared_ptr<Hub> m_hub;
    uint64_t m_generation;
    EchoLinkEvents* m_listener = nullptr;
};

SimulatedNode::SimulatedNode(EventLoop& loop, const Clock& clock, Timeline* timeline)
    : m_loop(loop), m_clock(clock), m_timeline(timeline), m_hub(std::make_shared<Hub>()) {
    m_hub->node = this;
}

SimulatedNode::~SimulatedNode() {
    m_hub->node = nullptr;
    if (m_recorder) m_recorder->finish(m_loop.nowMs());
}

std::unique_ptr<EchoLinkSession> SimulatedNode::createSession() {
    if (!m_running)
        throw Error(kCannotCreateObject,
                    "The automation server cannot create object (EchoLink is not running)");
    // The session keeps the current generation, so after terminate bumps it, this session's calls
    // throw ServerGone even once the node runs again.
    return std::make_unique<Session>(m_hub, m_generation);
}

size_t SimulatedNode::sessionCount() const {
    return m_hub->sessions.size();
}

void SimulatedNode::check(const Session& s) const {
    // A stale or stopped session throws ServerGone ahead of any set failure.
    if (!m_running || s.generation() != m_generation) throw Error(err::ServerGone, describe(err::ServerGone));
    if (m_failure != 0) throw Error(m_failure, describe(m_failure));
}

void SimulatedNode::setRunning(bool on) {
    // Starting again clears the failure and pending play faults; stopping goes through
    // terminate(), which keys down and bumps the generation.
    if (on == m_running) return;
    if (!on) {
        terminate();
        return;
    }
    m_running = true;
    m_failure = 0;
    m_failNextPlay = 0;
    m_playFaults.clear();
}

void SimulatedNode::setTrafficFlags(bool f1, bool f2, bool f3) {
    m_traffic[0] = boolean16(f1);
    m_traffic[1] = boolean16(f2);
    m_traffic[2] = boolean16(f3);
}

void SimulatedNode::setListenOnly(bool on) {
    m_listenOnly = on;
    addEntry(on ? "listen-only-on" : "listen-only-off", "operator", 0, m_ptt);
}

void SimulatedNode::fail(int32_t code) {
    m_failure = code;
}

void SimulatedNode::recover() {
    m_failure = 0;
    m_failNextPlay = 0;
    m_playFaults.clear();
}

void SimulatedNode::failPlayCall(int n, int32_t code) {
    if (n < 1) throw std::invalid_argument("the call to fail is counted from 1");
    // The number counts from the plays made so far: with 4 plays done, n = 1 fails the 5th.
    m_playFaults.push_back({m_playCalls + uint64_t(n), {}, code});
}

void SimulatedNode::failPlayOfFile(const std::string& name, int32_t code) {
    // An empty relative path would give no components to compare, and an empty suffix matches
    // every play.
    if (fs::path(name).relative_path().empty()) throw std::invalid_argument("no file name to fail");
    m_playFaults.push_back({0, name, code});
}

int32_t SimulatedNode::takePlayFault(const std::string& path) {
    // Counted before matching, so each play, failing or not, advances the numbers failPlayCall
    // refers to.
    const uint64_t call = ++m_playCalls;
    auto lower = [](std::string t) {
        for (char& c : t) c = char(std::tolower(static_cast<unsigned char>(c)));
        return t;
    };
    auto endsWith = [&](const std::string& name) {
        // Whole components from the end: "cielo/c_Sereno.WAV" matches ".../cielo/c_sereno.wav".
        std::vector<std::string> want, have;
        for (const auto& c : fs::path(name).relative_path()) want.push_back(lower(c.string()));
        for (const auto& c : fs::path(path)) have.push_back(lower(c.string()));
        // E.g. want [cielo, c_sereno.wav] against have [/, s, cielo, c_sereno.wav]: the last two
        // components are equal, so it matches.
        return want.size() <= have.size() && std::equal(want.rbegin(), want.rend(), have.rbegin());
    };
    for (auto it = m_playFaults.begin(); it != m_playFaults.end(); ++it) {
        // Faults are tried in the order added, and only the first match is used and removed, so
        // two faults on one file fail two plays.
        if (it->call ? it->call == call : endsWith(it->file)) {
            const int32_t code = it->code;
            m_playFaults.erase(it);
            return code;
        }
    }
    return 0;
}

void SimulatedNode::deliver(const std::string& what, const std::function<void(EchoLinkEvents&)>& fn) {
    // With no busy test set, events go out at once.
    if (m_threadBusy && m_threadBusy()) {
        // Queued like a message to a busy window: delivered when the thread is free.
        if (!m_running) return;
        std::weak_ptr<Hub> weak = m_hub;
        // The hub is held weakly and node rechecked, so an event queued before the node was
        // destroyed is dropped.
        m_loop.post([weak, what, fn] {
            std::shared_ptr<Hub> hub = weak.lock();
            if (hub && hub->node) hub->node->deliverNow(what, fn);
        });
        return;
    }
    deliverNow(what, fn);
}

void SimulatedNode::deliverNow(const std::string& what, const std::function<void(EchoLinkEvents&)>& fn) {
    if (!m_running) return;
    std::shared_ptr<Hub> hub = m_hub;
    // A copy is iterated because listeners may add or remove sessions; each one is checked to be
    // still registered. Sessions from an older generation get nothing.
    const std::vector<Session*> snapshot = hub->sessions;
    const uint64_t generation = m_generation;
    for (Session* s : snapshot) {
        // A listener may destroy sessions, or the node itself.
        if (hub->node != this) return;
        if (std::find(hub->sessions.begin(), hub->sessions.end(), s) == hub->sessions.end()) continue;
        EchoLinkEvents* listener = s->listener();
        if (!listener || s->generation() != generation) continue;
        // Each listener is called through the loop's dispatch under a name such as "EchoL_RX".
        m_loop.dispatch("EchoL_" + what, [&] { fn(*listener); });
    }
}

void SimulatedNode::rx(bool on) {
    deliver("RX", [v = boolean16(on)](EchoLinkEvents& e) { e.onRX(v); });
}

void SimulatedNode::ptt(bool on) {
    deliver("PTT", [v = boolean16(on)](EchoLinkEvents& e) { e.onPTT(v); });
}

void SimulatedNode::tx(bool on) {
    deliver("TX", [v = boolean16(on)](EchoLinkEvents& e) { e.onTX(v); });
}

void SimulatedNode::carrierDetect(bool on) {
    deliver("CarrierDetect", [v = boolean16(on)](EchoLinkEvents& e) { e.onCarrierDetect(v); });
}

void SimulatedNode::connect(const std::string& callsign) {
    // A repeated connect, or a disconnect of a station not connected, delivers nothing.
    if (!m_running || !m_connected.insert(callsign).second) return;
    deliver("Connected", [callsign](EchoLinkEvents& e) { e.onConnected(callsign, "Simulated station", ""); });
}

void SimulatedNode::disconnect(const std::string& callsign) {
    if (!m_running || m_connected.erase(callsign) == 0) return;
    deliver("Disconnected", [callsign](EchoLinkEvents& e) { e.onDisconnected(callsign); });
}

void SimulatedNode::closing() {
    if (!m_running) return;
    // The local hub copy outlives a listener that destroys the node in onClosing; hub->node !=
    // this then stops any use of members.
    std::shared_ptr<Hub> hub = m_hub;
    deliver("Closing", [](EchoLinkEvents& e) { e.onClosing(); });
    if (hub->node != this) return;
    if (m_ptt) keyDown("closing");
    // The node keeps running, but every session call throws EchoLinkNotWorking until recover() or
    // a restart.
    fail(err::EchoLinkNotWorking);
}

void SimulatedNode::terminate() {
    if (!m_running) return;
    // Keying down comes before m_running is cleared, so the recording is finished and the log
    // entry carries "terminated". No event reaches the listeners.
    if (m_ptt) keyDown("terminated");
    m_running = false;
    ++m_generation;
    m_connected.clear();
    setTrafficFlags(false, false, false);
}

void SimulatedNode::setRecordingFolder(const fs::path& folder) {
    fs::create_directories(folder);
    m_folder = folder;
}

std::string SimulatedNode::stationListItem(int n) const {
    if (!m_stationListLoaded)
        throw Error(err::ObjectNotSet, "Object variable or With block variable not set");
    if (n < 1 || n > 10) throw Error(kSubscriptOutOfRange, "Subscript out of range");
    // E.g. n = 3 gives "QX3ST-L" and n = 4 gives "QX4ST-R".
    return "QX" + std::to_string(n) + "ST-" + (n % 2 ? "L" : "R");
}

void SimulatedNode::sessionSetPTT(bool on) {
    // Setting PTT to its current state only logs ptt-on or ptt-off, without keying or recording.
    if (on && !m_ptt)
        keyUp();
    else if (!on && m_ptt)
        keyDown("");
    else
        addEntry(on ? "ptt-on" : "ptt-off", "", 0, m_ptt);
}

void SimulatedNode::sessionSetListenOnly(bool on) {
    m_listenOnly = on;
    addEntry(on ? "listen-only-on" : "listen-only-off", "", 0, m_ptt);
}

void SimulatedNode::keyUp() {
    m_ptt = true;
    m_keyedAtMs = m_loop.nowMs();
    std::string detail;
    if (!m_folder.empty()) {
        fs::path file;
        // Picks the first onair-NNN.wav that is neither on disk nor used earlier in this run: with
        // onair-001.wav present, the next is onair-002.wav.
        for (int n = 1;; ++n) {
            char name[32];
            std::snprintf(name, sizeof name, "onair-%03d.wav", n);
            file = m_folder / name;
            std::error_code ec;
            if (!fs::exists(file, ec) &&
                std::find(m_recordings.begin(), m_recordings.end(), file) == m_recordings.end())
                break;
        }
        // If the recorder cannot be created, keying still goes ahead unrecorded, and the reason
        // goes into the log detail.
        try {
            m_recorder = std::make_unique<OnAirRecorder>(file, m_keyedAtMs);
            m_recordings.push_back(file);
            detail = file.string();
        } catch (const Error& e) {
            detail = std::string("no recording: ") + e.what();
        }
    }
    addEntry("ptt-on", detail, 0, true);
}

void SimulatedNode::keyDown(const std::string& detail) {
    const int64_t now = m_loop.nowMs();
    if (m_recorder) {
        m_recorder->finish(now);
        m_recorder.reset();
    }
    m_ptt = false;
    // The duration runs from key-up to key-down.
    addEntry("ptt-off", detail, now - m_keyedAtMs, false);
}

void SimulatedNode::sessionPlay(const std::string& path, bool wait) {
    // Scripted faults are checked before the file, so a fault on a missing file still throws the
    // scripted code.
    if (const int32_t code = takePlayFault(path)) {
        addEntry("play-failed", path, 0, m_ptt);
        // Codes for which isEchoLinkGone is true also set the node's failure, so later session
        // calls fail too.
        if (isEchoLinkGone(code)) fail(code);
        throw Error(code, describe(code));
    }
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) throw Error(err::FileNotFound, "File not found: " + path);
    SF_INFO info{};
    std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> file(sf_open(path.c_str(), SFM_READ, &info), sf_close);
    if (!file)
        throw Error(err::AudioFormat,
                    "EchoLink cannot play " + path + ": not a sound file (" + sf_strerror(nullptr) + ")");
    const int sub = info.format & SF_FORMAT_SUBMASK;
    // Accepts only WAV at 8000 Hz, one channel, unsigned 8-bit or 16-bit PCM; anything else throws
    // AudioFormat with the format described.
    if ((info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_WAV || info.samplerate != OnAirRecorder::kRate ||
        info.channels != 1 || (sub != SF_FORMAT_PCM_U8 && sub != SF_FORMAT_PCM_16))
        throw Error(err::AudioFormat, "EchoLink cannot play " + path + " (" + describeFormat(info) +
                                          "): it needs an 8000 Hz mono 8- or 16-bit PCM WAV");

    const int64_t frames = info.frames;
    // exchange reads and clears, so m_failNextPlay affects one play only.
    const int32_t failCode = std::exchange(m_failNextPlay, 0);
    // A failing play stops halfway: 8000 frames become 4000.
    const int64_t playedFrames = failCode ? frames / 2 : frames;
    // Rounds to the nearest millisecond: 4000 frames give 500 ms, and 4 frames give (4000 + 4000)
    // / 8000 = 1 ms.
    const int64_t playedMs = (playedFrames * 1000 + OnAirRecorder::kRate / 2) / OnAirRecorder::kRate;
    addEntry("play", path, playedMs, m_ptt);
    // The clip goes to the recording only while keyed with a recorder, at the current loop time
    // and before any wait.
    if (m_ptt && m_recorder) m_recorder->clip(m_loop.nowMs(), file.get(), playedFrames);
    file.reset();
    const uint64_t generation = m_generation;
    if (wait || failCode) m_loop.wait(int(playedMs), false);
    if (failCode) {
        fail(failCode);
        throw Error(failCode, describe(failCode));
    }
    // EchoLink may have been killed, closed or failed by its operator while the clip played.
    if (!m_running || m_generation != generation)
        throw Error(err::RpcUnavailable, describe(err::RpcUnavailable));
    if (m_failure != 0) throw Error(m_failure, describe(m_failure));
}

void SimulatedNode::addEntry(const std::string& kind, const std::string& detail, int64_t durationMs,
                             bool keyed) {
    TransmissionEntry e{m_loop.nowMs(), formatClock(m_clock.now()), kind, detail, durationMs, keyed};
    // At 2 * kTransmissionLogKept entries the oldest are cut to kTransmissionLogKept - 1, and the
    // push restores kTransmissionLogKept.
    if (m_log.size() >= 2 * kTransmissionLogKept)
        m_log.erase(m_log.begin(), m_log.end() - std::ptrdiff_t(kTransmissionLogKept) + 1);
    m_log.push_back(e);
    if (m_timeline)
        m_timeline->record(
            "node", {{"action", kind}, {"detail", detail}, {"durationMs", durationMs}, {"keyed", keyed}});
    if (!m_folder.empty()) {
        // The file is opened in append mode for each entry; a failure is reported on stderr and
        // does not throw.
        std::ofstream out(m_folder / "transmission.log", std::ios::app);
        out << e.wallClock << '\t' << e.timeMs << '\t' << kind << '\t' << detail << '\t' << durationMs
            << '\n';
        if (!out)
            std::cerr << "Ventoria: cannot append to " << (m_folder / "transmission.log").string() << '\n';
    }
}

}  // namespace ventoria
