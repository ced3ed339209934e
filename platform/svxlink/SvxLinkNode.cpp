/*
 * Runs a live SvxLink node as an EchoLink session. createSession checks that SvxLink runs, that
 * the matching ventoria.tcl version writes a fresh state file, and that voice and squelch can be
 * reached. It then starts one monitor thread, which checks the process every 100 ms and reads the
 * state file about every 10 ms. The monitor turns state changes into queued events, and marks the
 * node closed or stale. pumpEvents, driven by a 50 ms loop timer and by the waits in the sessions,
 * hands those events to the sessions' listeners. Core is shared by the node and its sessions. Its
 * fields under mutex are shared with the monitor; the others belong to the loop thread. Each
 * session call checks the node first and throws EchoLinkNotWorking when it fails. A generation
 * number leaves the sessions of an earlier SvxLink process dead.
 */
#include "platform/svxlink/SvxLinkNode.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Error.h"
#include "platform/svxlink/AudioStreamer.h"
#include "platform/svxlink/ClipAudio.h"
#include "platform/svxlink/CrashGuard.h"
#include "platform/svxlink/NodeState.h"
#include "platform/svxlink/SvxLinkConfig.h"
#include "platform/svxlink/SvxLinkProcess.h"

namespace ventoria {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr int32_t kCannotCreateObject = 429;
constexpr int32_t kSubscriptOutOfRange = 9;
constexpr int kSquelchTailMs = 100;      // silence sent after the last clip before the squelch closes
constexpr int kForeignTxAfterMs = 3000;  // the node's own hang time after Ventoria released it

// "<state file>.listen": what Ventoria wants of EchoLink's listen-only, with its pid, for the
// event script, which keeps it while that process lives and announces nothing it asked for.
void writeWantedListenOnly(const fs::path& stateFile, bool on) {
    // The file is written as .tmp and renamed, so the script never reads a half-written line such
    // as "listen 1 pid 1234".
    const fs::path file = fs::path(stateFile.string() + ".listen");
    const fs::path tmp = fs::path(file.string() + ".tmp");
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << "listen " << (on ? 1 : 0) << " pid " << ::getpid() << "\n";
        // A temp file that could not be opened also fails here, since the stream is already in a
        // failed state.
        if (!out.flush())
            throw Error(err::EchoLinkNotWorking,
                        "Impossibile scrivere " + file.string() +
                            ": controllare la cartella del file di stato di SvxLink");
    }
    std::error_code ec;
    fs::rename(tmp, file, ec);
    if (ec)
        throw Error(err::EchoLinkNotWorking, "Impossibile scrivere " + file.string() + ": " + ec.message());
}

// Wall-clock milliseconds, the same clock as the timeMs compared against the state file below.
int64_t unixMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Returns an empty string when the file cannot be opened; parseNodeState then gets an empty text.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return {};
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// true is -1 and false is 0, the form passed to the events and returned by the traffic flags.
int16_t boolean16(bool on) {
    return on ? int16_t(-1) : int16_t(0);
}

// std::endl flushes, so each message reaches the log at once.
void tellSysop(const std::string& text) {
    std::cerr << "Ventoria: " << text << std::endl;
}

}  // namespace

struct SvxLinkNode::Core {
    Core(EventLoop& l, Settings s) : loop(l), settings(std::move(s)), process(settings.pidFile) {}

    EventLoop& loop;
    Settings settings;
    SvxLinkProcess process;
    std::optional<SvxLinkSetup> setup;
    std::unique_ptr<AudioStreamer> streamer;
    std::unique_ptr<CrashGuard> guard;
    std::thread monitor;

    mutable std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    NodeState state;
    int pid = 0;
    uint64_t pidStart = 0;  // its start time: a reused pid is another process
    // Why the node closed, returned by closingReason while closed is set.
    std::string closedWhy;
    bool closed = false;
    bool stale = false;
    std::string staleWhy;
    // Advanced when createSession sees a new SvxLink process. Each session keeps the value it was
    // created with, so check and pumpEvents ignore older sessions.
    uint64_t generation = 1;
    // Queued by the monitor under mutex and drained by pumpEvents. The string names the event for
    // the dispatch.
    std::vector<std::pair<std::string, std::function<void(EchoLinkEvents&)>>> events;

    // Loop thread only.
    std::vector<Session*> sessions;
    bool keyed = false;
    // When Ventoria last released the transmitter; trafficFlag3 uses it to ignore the node's own
    // hang time.
    SteadyClock::time_point releasedAt{};
    // Used in place of EchoLink's listen-only when the setup has no EchoLink module; it is kept
    // only in memory.
    bool localListenOnly = false;
    bool wantedListenOnly = false;  // what Ventoria last set, kept while the module is not active

    void push(const std::string& what, std::function<void(EchoLinkEvents&)> fn) {
        events.emplace_back(what, std::move(fn));
    }
    void runMonitor();
    // Throws the failure that the node's condition means; nothing when it works.
    void check(uint64_t sessionGeneration);
    NodeState snapshot() const {
        std::lock_guard<std::mutex> lock(mutex);
        return state;
    }
};

void SvxLinkNode::Core::runMonitor() {
    auto nextProcessCheck = SteadyClock::now();
    // Each round copies pid and closed under the lock, then drops the lock for the process check
    // and the file read, so sessions are never blocked by I/O.
    std::unique_lock<std::mutex> lock(mutex);
    while (!stop) {
        const int watchedPid = pid;
        const bool wasClosed = closed;
        lock.unlock();
        std::optional<int> running;
        bool processChecked = false;
        // The process is not checked while closed. The monitor then only waits, until stop is set
        // or createSession reopens the node.
        if (!wasClosed && SteadyClock::now() >= nextProcessCheck) {
            running = process.running();
            processChecked = true;
            nextProcessCheck = SteadyClock::now() + std::chrono::milliseconds(100);
        }
        // setup is always set before createSession starts this thread.
        std::optional<NodeState> read = parseNodeState(readFile(setup->stateFile));
        lock.lock();
        if (wasClosed) {
            wake.wait_for(lock, std::chrono::milliseconds(50), [&] { return stop; });
            continue;
        }
        // The watched process is gone: either no process remains, or the pid file names another
        // process. closed is set, so Closing is pushed only once.
        if (processChecked && (!running || *running != watchedPid)) {
            closed = true;
            closedWhy =
                running
                    ? "SvxLink è stato riavviato (il processo " + std::to_string(watchedPid) +
                          " è terminato, ora è in esecuzione il processo " + std::to_string(*running) + ")"
                    : "SvxLink (processo " + std::to_string(watchedPid) + ") si è chiuso o è stato terminato";
            push("Closing", [](EchoLinkEvents& e) { e.onClosing(); });
            continue;
        }
        // Only a state from the matching script version, from the watched process and with a new
        // seq is compared. diffNodeStates calls the sink for each change, and each call queues an
        // event.
        if (read && read->version == kVentoriaScriptVersion && read->pid == watchedPid &&
            read->seq != state.seq) {
            NodeEventSink sink;
            sink.rx = [&](bool on) { push("RX", [v = boolean16(on)](EchoLinkEvents& e) { e.onRX(v); }); };
            sink.ptt = [&](bool on) { push("PTT", [v = boolean16(on)](EchoLinkEvents& e) { e.onPTT(v); }); };
            sink.tx = [&](bool on) { push("TX", [v = boolean16(on)](EchoLinkEvents& e) { e.onTX(v); }); };
            sink.carrierDetect = [&](bool on) {
                push("CarrierDetect", [v = boolean16(on)](EchoLinkEvents& e) { e.onCarrierDetect(v); });
            };
            sink.connected = [&](const std::string& c) {
                push("Connected", [c](EchoLinkEvents& e) { e.onConnected(c, "", ""); });
            };
            sink.disconnected = [&](const std::string& c) {
                push("Disconnected", [c](EchoLinkEvents& e) { e.onDisconnected(c); });
            };
            diffNodeStates(state, *read, sink);
            state = *read;
        }
        // Age is measured from the last accepted state, so a script that stops writing makes the
        // node stale. An age of 7900 ms prints as 7 s, because the division truncates.
        const int64_t age = unixMs() - state.timeMs;
        stale = age > settings.staleMs;
        if (stale)
            staleWhy = "lo script ventoria.tcl di SvxLink non aggiorna " + setup->stateFile.string() +
                       " da " + std::to_string(age / 1000) + " s: controllare il registro di SvxLink";
        // wait_for returns early when stop is set, so shutdown does not wait out the 10 ms.
        wake.wait_for(lock, std::chrono::milliseconds(10), [&] { return stop; });
    }
}

void SvxLinkNode::Core::check(uint64_t sessionGeneration) {
    std::string problem;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Checked in order: a session of an older generation, or a closed node, reads as SvxLink
        // gone; then staleness; then a fault of the streamer.
        if (sessionGeneration != generation || closed)
            problem = "SvxLink si è chiuso o è stato terminato: riavviarlo e poi riavviare Ventoria";
        else if (stale)
            problem = staleWhy;
        else if (std::string f = streamer->fault(); !f.empty())
            problem = f;
    }
    if (problem.empty()) return;
    // Queued audio is dropped before throwing, so a failed node is sent nothing more.
    streamer->dropAudio();
    throw Error(err::EchoLinkNotWorking, problem);
}

class SvxLinkNode::Session : public EchoLinkSession {
public:
    Session(SvxLinkNode& node, std::shared_ptr<Core> core)
        : m_node(node), m_core(std::move(core)), m_generation(m_core->generation) {
        // The sessions list is used from the loop thread only, and each session removes itself on
        // destruction.
        m_core->sessions.push_back(this);
    }
    ~Session() override {
        auto& v = m_core->sessions;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
    void setEvents(EchoLinkEvents* listener) override { m_listener = listener; }
    EchoLinkEvents* listener() const { return m_listener; }
    uint64_t generation() const { return m_generation; }

    void setPTTControl(bool on) override {
        Core& c = *m_core;
        // The release runs before check, so the transmitter is released even when check is about
        // to throw.
        if (!on) {
            // Released first, whatever the node's condition: the transmitter is never left keyed.
            if (c.keyed) {
                c.streamer->closeSquelch(kSquelchTailMs);
                c.keyed = false;
                c.releasedAt = SteadyClock::now();
            }
            c.check(m_generation);
            return;
        }
        // check runs before keying, so a failed node is never keyed. openSquelch is called only
        // when the state changes from unkeyed.
        c.check(m_generation);
        if (!c.keyed) {
            // Never on the air without the guard that releases the transmitter if Ventoria dies.
            if (!c.guard->ensure())
                throw Error(err::EchoLinkNotWorking,
                            "Impossibile avviare il processo che rilascia il trasmettitore se Ventoria "
                            "si interrompe: Ventoria non va in onda senza");
            c.streamer->openSquelch();
            c.keyed = true;
        }
    }

    // EchoLink's listen-only while the module is active; while it is not, no station can be
    // connected and what Ventoria last set stands (the event script applies it to the module
    // the moment a station activates it).
    int16_t listenOnly() override {
        Core& c = *m_core;
        c.check(m_generation);
        // Without an EchoLink module the setting is a local flag only.
        if (!c.setup->echoLink) return c.localListenOnly ? 1 : 0;
        const NodeState s = c.snapshot();
        if (!s.moduleActive) return c.wantedListenOnly ? 1 : 0;
        return s.listenOnly ? 1 : 0;
    }

    // Never activates the EchoLink module (that is announced on the air and deactivates by
    // timeout later): with the module not active nothing reaches EchoLink stations, and the
    // wish is left to the event script. With the module active, EchoLink's own command 51# or
    // 50#, whose announcement the script leaves out.
    void setListenOnly(bool on) override {
        Core& c = *m_core;
        c.check(m_generation);
        if (!c.setup->echoLink) {
            c.localListenOnly = on;
            return;
        }
        // The wish is written to the file first, so the event script can apply it when the module
        // is next activated.
        writeWantedListenOnly(c.setup->stateFile, on);
        c.wantedListenOnly = on;
        const NodeState s = c.snapshot();
        if (!s.moduleActive || s.listenOnly == on) return;
        // "51#" for on and "50#" for off.
        const std::string command = std::string(on ? "51" : "50") + "#";
        writeDtmf(command);
        // The wait ends when the state shows the requested value, or when the module stops being
        // active.
        waitFor([&](const NodeState& now) { return now.listenOnly == on || !now.moduleActive; }, command);
    }

    int16_t trafficFlag1() override {
        m_core->check(m_generation);
        return boolean16(m_core->snapshot().squelch);
    }
    int16_t trafficFlag2() override {
        m_core->check(m_generation);
        return boolean16(!m_core->snapshot().talker.empty());
    }
    int16_t trafficFlag3() override {
        Core& c = *m_core;
        c.check(m_generation);
        // The node's transmitter counts as foreign only while Ventoria is unkeyed and at least
        // 3000 ms have passed since its release. A release 1 s ago is taken as the node's own hang
        // time.
        const bool ours =
            c.keyed || SteadyClock::now() - c.releasedAt < std::chrono::milliseconds(kForeignTxAfterMs);
        return boolean16(c.snapshot().transmitting && !ours);
    }
    int32_t connectedStations() override {
        m_core->check(m_generation);
        return int32_t(m_core->snapshot().stations.size());
    }
    bool isConnectedTo(const std::string& callsign) override {
        m_core->check(m_generation);
        // Callsigns are compared case-insensitively through upper.
        for (const std::string& s : m_core->snapshot().stations)
            if (upper(s) == upper(callsign)) return true;
        return false;
    }
    std::string stationListItem(int n) override {
        m_core->check(m_generation);
        // Only indexes 1 to 10 are accepted; other values throw the out-of-range error.
        if (n < 1 || n > 10) throw Error(kSubscriptOutOfRange, "Subscript out of range");
        // SvxLink keeps no station list Ventoria can read: every item is the node itself.
        return m_core->setup->callsign;
    }

    void playAudioFile(const std::string& path, bool wait) override {
        Core& c = *m_core;
        c.check(m_generation);
        // The clip is resampled to the node's rate before queueing. The ticket that queue returns
        // is what waitSent waits on.
        std::vector<int16_t> samples = resampleClip(readClip(path), c.setup->sampleRate);
        const uint64_t ticket = c.streamer->queue(std::move(samples));
        if (!wait) return;
        // When wait is set, the loop polls in 10 ms steps, pumping events and checking the node
        // each time, so a failing node ends the wait with a throw.
        while (!c.streamer->waitSent(ticket, 10)) {
            m_node.pumpEvents();
            c.check(m_generation);
            c.loop.stillAlive();
        }
        m_node.pumpEvents();
        c.check(m_generation);
    }

    LocalStationInfo localStation() override {
        m_core->check(m_generation);
        const SvxLinkSetup& s = *m_core->setup;
        return {s.callsign, s.description, boolean16(s.fullDuplex)};
    }
    // SvxLink decodes DTMF itself; Ventoria needs nothing of it.
    int32_t dtmfMode() override {
        m_core->check(m_generation);
        return 0;
    }
    bool checksBeforeKeying() override { return true; }
    // The setup gives seconds; this returns milliseconds.
    int64_t transmitterTimeoutMs() override { return int64_t(m_core->setup->transmitterTimeoutS) * 1000; }

private:
    // Waits until the node's state shows what a DTMF command asked, pumping events meanwhile.
    // SvxLink holds DTMF commands while the node's own squelch is open, so a carrier extends the
    // wait, but never beyond listenOnlyMaxWaitMs in all.
    void waitFor(const std::function<bool(const NodeState&)>& done, const std::string& command) {
        // The wait starts at listenOnlyWaitMs. Each round with the squelch open moves the deadline
        // to at least 1 s past now, never beyond listenOnlyMaxWaitMs. With 2000 and 10000, a
        // carrier seen at 1500 ms moves the deadline to 2500 ms.
        Core& c = *m_core;
        const auto start = SteadyClock::now();
        const auto latest = start + std::chrono::milliseconds(c.settings.listenOnlyMaxWaitMs);
        auto until = start + std::chrono::milliseconds(c.settings.listenOnlyWaitMs);
        bool carrier = false;
        for (;;) {
            m_node.pumpEvents();
            c.check(m_generation);
            const NodeState s = c.snapshot();
            if (done(s)) return;
            const auto now = SteadyClock::now();
            if (s.squelch) {
                carrier = true;
                until = std::min(latest, std::max(until, now + std::chrono::milliseconds(1000)));
            }
            if (now > until) break;
            c.loop.stillAlive();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        throw Error(
            err::EchoLinkNotWorking,
            "SvxLink non ha eseguito il comando DTMF " + command +
                " del listen-only di EchoLink (scritto su " + c.setup->dtmfPty.string() + ")" +
                (carrier
                     ? " entro " + std::to_string(c.settings.listenOnlyMaxWaitMs / 1000) +
                           " s: il ricevitore del nodo resta occupato"
                     : ": controllare DTMF_CTRL_PTY e il modulo EchoLink (ID=" + c.setup->echoLinkId + ")"));
    }

    void writeDtmf(const std::string& digits) {
        const fs::path& pty = m_core->setup->dtmfPty;
        // O_NONBLOCK keeps a PTY that cannot take the digits from blocking. A short write counts
        // as a failure, like an open that fails.
        int fd = ::open(pty.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        const bool ok = fd >= 0 && ::write(fd, digits.data(), digits.size()) == ssize_t(digits.size());
        if (fd >= 0) ::close(fd);
        if (!ok)
            throw Error(err::EchoLinkNotWorking,
                        "Impossibile scrivere su DTMF_CTRL_PTY di SvxLink (" + pty.string() + ")");
    }

    SvxLinkNode& m_node;
    std::shared_ptr<Core> m_core;
    uint64_t m_generation;
    EchoLinkEvents* m_listener = nullptr;
};

SvxLinkNode::SvxLinkNode(EventLoop& loop, Settings settings)
    : m_loop(loop), m_core(std::make_shared<Core>(loop, std::move(settings))) {
    // Every 50 ms the timer delivers the monitor's queued events on the loop thread.
    m_timer = loop.createTimer("SvxLinkEventi", 50);
    m_timer->onTick([this] { pumpEvents(); });
    m_timer->setEnabled(true);
}

SvxLinkNode::~SvxLinkNode() {
    {
        std::lock_guard<std::mutex> lock(m_core->mutex);
        // stop is set under the lock and then notified, so the monitor leaves its wait at once.
        m_core->stop = true;
    }
    m_core->wake.notify_all();
    // The monitor holds a raw pointer to Core, so it is joined before the node can let go of Core.
    if (m_core->monitor.joinable()) m_core->monitor.join();
    m_core->streamer.reset();  // closes the squelch when it is open
    m_core->sessions.clear();
}

std::unique_ptr<EchoLinkSession> SvxLinkNode::createSession() {
    Core& c = *m_core;
    // A refusal is both logged to stderr for the sysop and returned as the error to throw.
    auto refuse = [](const std::string& why) -> Error {
        tellSysop(why);
        return Error(kCannotCreateObject, why);
    };
    if (!svxLinkInstalled(c.settings.program))
        throw refuse("SvxLink non è installato (programma " + c.settings.program +
                     " non trovato): installare il pacchetto svxlink-server.");
    // The setup is read once, at the first successful creation, and kept afterwards.
    if (!c.setup) {
        try {
            c.setup = readSvxLinkSetup(c.settings.configFile);
        } catch (const std::exception& e) {
            throw refuse(e.what());
        }
    }
    std::optional<int> pid = c.process.running();
    if (!pid)
        throw refuse("SvxLink non è in esecuzione (nessun processo svxlink dal file " +
                     c.settings.pidFile.string() + "): avviare SvxLink e poi Ventoria.");
    const std::string text = readFile(c.setup->stateFile);
    std::optional<NodeState> state = parseNodeState(text);
    if (!state)
        throw refuse("SvxLink non scrive il file di stato " + c.setup->stateFile.string() +
                     ": installare lo script ventoria.tcl nella cartella events.d/local di SvxLink "
                     "(docs/svxlink.md).");
    if (state->version != kVentoriaScriptVersion)
        throw refuse("Lo script ventoria.tcl installato in SvxLink è della versione " +
                     std::to_string(state->version) + ", questa Ventoria richiede la versione " +
                     std::to_string(kVentoriaScriptVersion) + ": installare lo script fornito con Ventoria.");
    const int64_t age = unixMs() - state->timeMs;
    // The state must have been written by the running process and be younger than staleMs.
    if (state->pid != *pid || age > c.settings.staleMs)
        throw refuse("Il file di stato " + c.setup->stateFile.string() + " non è aggiornato (scritto " +
                     std::to_string(age / 1000) + " s fa dal processo " + std::to_string(state->pid) +
                     ", SvxLink è il processo " + std::to_string(*pid) +
                     "): controllare il registro di SvxLink.");

    // The streamer and the guard are made once and shared by all later sessions.
    if (!c.streamer) {
        try {
            c.streamer = std::make_unique<AudioStreamer>(
                AudioStreamer::Target{c.setup->voiceHost, c.setup->voicePort, c.setup->sampleRate,
                                      c.setup->channels, c.setup->voiceChannel, c.setup->squelchPty});
        } catch (const Error& e) {
            throw refuse(e.what());
        }
        // The streamer's first act closed the squelch: a PTY this process may not open (a service
        // that does not run as SvxLink's user) is told now, not at the first bulletin.
        if (std::string fault = c.streamer->fault(); !fault.empty()) {
            c.streamer.reset();
            throw refuse(fault +
                         ": Ventoria deve girare con l'utente di SvxLink, a cui appartengono le sue "
                         "pseudo-terminali (docs/svxlink.md).");
        }
        c.guard = std::make_unique<CrashGuard>(CrashGuard::Target{c.setup->voiceHost, c.setup->voicePort,
                                                                  c.setup->sampleRate, c.setup->channels,
                                                                  c.setup->squelchPty});
    }
    const std::optional<uint64_t> started = c.process.startTime(*pid);
    bool newProcess = false;
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        // A pid other than the last one seen, or a closed node, starts afresh. When a previous pid
        // existed, the generation advances, so the first creation keeps generation 1. Events
        // queued from the old process are dropped.
        if (c.closed || c.pid != *pid) {
            // A new SvxLink process: sessions of the old one stay dead.
            if (c.pid != 0) ++c.generation;
            newProcess = c.pid != 0;
            c.closed = false;
            c.closedWhy.clear();
            c.events.clear();
        }
        c.pid = *pid;
        // 0 when the start time cannot be read.
        c.pidStart = started.value_or(0);
        c.state = *state;
        c.stale = false;
    }
    if (newProcess) {
        // Whatever the old process was left with, the new one starts from a closed squelch.
        c.keyed = false;
        c.streamer->closeSquelchNow();
    }
    // The monitor is started only once and runs until the destructor stops it.
    if (!c.monitor.joinable()) c.monitor = std::thread([core = m_core.get()] { core->runMonitor(); });
    return std::make_unique<Session>(*this, m_core);
}

bool SvxLinkNode::terminateProgram() {
    int pid = 0;
    uint64_t started = 0;
    {
        std::lock_guard<std::mutex> lock(m_core->mutex);
        pid = m_core->pid;
        started = m_core->pidStart;
    }
    // pid is 0 until createSession has accepted a process, so nothing is signalled before then.
    if (pid <= 0) return false;
    // Only the process the sessions watched: a restarted SvxLink (a new pid in the pid file, or
    // the old pid reused by a new process) is never signalled.
    try {
        if (m_core->process.terminate(pid, started)) {
            tellSysop("SvxLink (processo " + std::to_string(pid) + ") terminato dall'allarme");
            return true;
        }
        tellSysop("SvxLink (processo " + std::to_string(pid) +
                  ") non è più in esecuzione: nulla da terminare");
    } catch (const std::exception& e) {
        tellSysop(std::string("SvxLink non terminato: ") + e.what());
    }
    return false;
}

std::string SvxLinkNode::closingReason() const {
    std::lock_guard<std::mutex> lock(m_core->mutex);
    if (m_core->closed) return m_core->closedWhy;
    if (m_core->stale) return m_core->staleWhy;
    return {};
}

void SvxLinkNode::pumpEvents() {
    std::vector<std::pair<std::string, std::function<void(EchoLinkEvents&)>>> due;
    uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(m_core->mutex);
        // The queue is swapped out under the lock, so listeners run without it while the monitor
        // keeps queueing.
        due.swap(m_core->events);
        generation = m_core->generation;
    }
    std::shared_ptr<Core> core = m_core;
    for (auto& event : due) {
        const std::string& what = event.first;
        const std::function<void(EchoLinkEvents&)>& fn = event.second;
        // A copy of the list is taken for each event, since a listener may add or remove sessions.
        const std::vector<Session*> snapshot = core->sessions;
        for (Session* s : snapshot) {
            // A listener may destroy sessions.
            if (std::find(core->sessions.begin(), core->sessions.end(), s) == core->sessions.end()) continue;
            EchoLinkEvents* listener = s->listener();
            // Sessions without a listener, and sessions of another generation, are skipped.
            if (!listener || s->generation() != generation) continue;
            m_loop.dispatch("EchoL_" + what, [&] { fn(*listener); });
        }
    }
}

}  // namespace ventoria
