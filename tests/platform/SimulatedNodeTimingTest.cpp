// The simulated node at exact points of a bulletin: faults at the start of a chosen play call,
// and the node acting on its own while a bulletin holds Ventoria's thread.
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/Error.h"
#include "platform/sim/NodeCommands.h"
#include "platform/sim/SimulatedNode.h"
#include "platform/sim/VirtualClock.h"
#include "platform/sim/VirtualEventLoop.h"
#include "tests/platform/WavFiles.h"

namespace ventoria {
namespace {

namespace fs = std::filesystem;

// Prefixes each event with the loop time at delivery, so tests can tell when a deferred event
// finally arrived. PTT, TX and carrier events are ignored to keep the expected lists short.
struct Seen : EchoLinkEvents {
    const EventLoop& loop;
    std::vector<std::string> lines;
    explicit Seen(const EventLoop& l) : loop(l) {}
    void add(const std::string& s) { lines.push_back(std::to_string(loop.nowMs()) + " " + s); }
    void onRX(int16_t on) override { add("RX " + std::to_string(on)); }
    void onPTT(int16_t) override {}
    void onTX(int16_t) override {}
    void onCarrierDetect(int16_t) override {}
    void onConnected(const std::string& cs, const std::string&, const std::string&) override {
        add("Connected " + cs);
    }
    void onDisconnected(const std::string& cs) override { add("Disconnected " + cs); }
    void onClosing() override { add("Closing"); }
};

class NodeTimingTest : public ::testing::Test {
protected:
    NodeTimingTest()
        : clock(loop, utcFromLocal(2026, 1, 5, 12, 0, 0, TimeZoneRule::parse("UTC")),
                TimeZoneRule::parse("UTC")),
          node(loop, clock) {
        dir = fs::temp_directory_path() / ("ventoria-node-timing-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        // The node asks this callback whether the loop's thread is held. That decides whether its
        // events go out at once or wait.
        node.setThreadBusy([this] { return loop.threadHeld(); });
        session = node.createSession();
        session->setEvents(&seen);
    }
    ~NodeTimingTest() override { fs::remove_all(dir); }

    // An 8 kHz mono clip of ms milliseconds below the test folder; returns its path.
    std::string clip(const std::string& relative, int ms) {
        const fs::path p = dir / relative;
        fs::create_directories(p.parent_path());
        testing::writeSound(p, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 8 * ms,
                            [](int) { return short(900); });
        return p.string();
    }
    // Plays a clip; returns 0 or the code the call failed with.
    int32_t play(const std::string& path) {
        try {
            session->playAudioFile(path, true);
        } catch (const Error& e) {
            return e.number();
        }
        return 0;
    }

    VirtualEventLoop loop;
    VirtualClock clock;
    SimulatedNode node;
    fs::path dir;
    Seen seen{loop};
    std::unique_ptr<EchoLinkSession> session;
};

// Each case runs on a new node but shares the fixture's loop and clock, so time is measured from
// `start`. Only successful plays add their 300 ms.
TEST_F(NodeTimingTest, AFaultAtAnExactCallOrFileFailsThatCallAtItsStart) {
    struct Case {
        std::vector<std::string> commands;
        std::vector<std::string> calls;  // clips below the test folder, played in order
        std::vector<int32_t> codes;      // what each call gave
        std::vector<std::string> log;    // the node's log: kind and file name
        bool failedAfter;
    } cases[] = {
        {{"failat 2 0x80040F16"},
         {"a.wav", "b.wav", "a.wav"},
         {0, err::AudioFormat, 0},
         {"play a.wav", "play-failed b.wav", "play a.wav"},
         false},
        // EchoLink gone at the first call: the node stays failed.
        {{"failat 1 462"},
         {"a.wav", "b.wav"},
         {err::ServerGone, err::ServerGone},
         {"play-failed a.wav"},
         true},
        // A named file, letter case aside, once; a failed call counts among the calls.
        {{"failfile 53 CIELO/sereno.WAV", "failat 3 0x80040F14"},
         {"cielo/Sereno.wav", "a.wav", "cielo/Sereno.wav", "b.wav"},
         {53, 0, err::EchoLinkNotWorking, err::EchoLinkNotWorking},
         {"play-failed Sereno.wav", "play a.wav", "play-failed Sereno.wav"},
         true},
        // Whole path components only.
        {{"failfile 53 ereno.wav"}, {"cielo/Sereno.wav"}, {0}, {"play Sereno.wav"}, false},
        {{"failat 2 53", "recover"}, {"a.wav", "b.wav"}, {0, 0}, {"play a.wav", "play b.wav"}, false},
    };
    // Case notes: in the first case, a failat fault fails only its chosen call and the node
    // recovers afterwards. In the third, the failfile hit is call 1, so failat 3 lands on the
    // second Sereno play, and b.wav after it fails without a log entry because the node stays
    // failed.
    for (const Case& c : cases) {
        SimulatedNode fresh(loop, clock);
        auto s = fresh.createSession();
        for (const std::string& command : c.commands) applyNodeCommand(fresh, command);
        const int64_t start = loop.nowMs();
        int64_t played = 0;
        std::vector<int32_t> codes;
        for (const std::string& call : c.calls) {
            const std::string path = clip(call, 300);
            try {
                s->playAudioFile(path, true);
                codes.push_back(0);
                played += 300;
            } catch (const Error& e) {
                codes.push_back(e.number());
            }
        }
        std::vector<std::string> log;
        for (const TransmissionEntry& e : fresh.transmissionLog())
            log.push_back(e.kind + " " + fs::path(e.detail).filename().string());
        // The first command names the case in failure messages.
        const std::string what = c.commands.front();
        EXPECT_EQ(codes, c.codes) << what;
        EXPECT_EQ(log, c.log) << what;
        EXPECT_EQ(loop.nowMs() - start, played) << what;  // a failed start takes no time
        EXPECT_EQ(fresh.failureCode() != 0, c.failedAfter) << what;
    }
}

TEST_F(NodeTimingTest, BadFaultCommandsAreRefused) {
    // Refused: a zero call index, a missing code, a non-numeric index or code, and failfile
    // without a path. None of them may leave a fault queued.
    for (const char* line : {"failat 0 53", "failat 2", "failat x 53", "failfile 53", "failfile abc a.wav"}) {
        EXPECT_THROW(applyNodeCommand(node, line), std::invalid_argument) << line;
    }
    EXPECT_EQ(node.pendingPlayFaults(), 0u);
}

// One task on the thread keys, plays 1000 ms twice (0 to 2000) and unkeys. At 300 ms, commands
// from outside connect a station, set traffic flag 1, turn listen-only on and raise RX.
TEST_F(NodeTimingTest, WhileAClipPlaysTheNodeChangesAtOnceAndItsEventsWaitForTheThread) {
    const std::string a = clip("a.wav", 1000);
    std::vector<std::string> during;
    loop.schedule(0, [&] {
        session->setPTTControl(true);
        play(a);
        during.push_back(std::to_string(session->connectedStations()) + " " +
                         std::to_string(session->trafficFlag1()) + " " +
                         std::to_string(session->listenOnly()));
        play(a);
        session->setPTTControl(false);
    });
    loop.scheduleOutside(300, [&] {
        applyNodeCommand(node, "connect IZ1AAA");
        applyNodeCommand(node, "traffic 1 0 0");
        applyNodeCommand(node, "listen 1");
        applyNodeCommand(node, "rx 1");
    });
    loop.runUntil(5000);
    // The snapshot between the two plays already sees the new state (1 station, flag -1,
    // listen-only 1). The Connected and RX events, though, are held until the thread is released
    // at 2000.
    EXPECT_EQ(during, (std::vector<std::string>{"1 -1 1"}));
    EXPECT_EQ(seen.lines, (std::vector<std::string>{"2000 Connected IZ1AAA", "2000 RX -1"}));
    // The operator's listen-only entry sits at its own time, inside the keyed period.
    std::vector<std::string> log;
    for (const TransmissionEntry& e : node.transmissionLog())
        log.push_back(std::to_string(e.timeMs) + " " + e.kind);
    // The listen-only entry keeps its own time, 300 ms, rather than the time its events were
    // delivered.
    EXPECT_EQ(log, (std::vector<std::string>{"0 ptt-on", "0 play", "300 listen-only-on", "1000 play",
                                             "2000 ptt-off"}));
}

TEST_F(NodeTimingTest, EchoLinkEndingWhileAClipPlaysFailsThatCall) {
    struct Case {
        std::string command;
        int32_t code;
        std::vector<std::string> events;
    } cases[] = {
        {"terminate", err::RpcUnavailable, {}},
        {"closing", err::EchoLinkNotWorking, {"1000 Closing"}},
        {"fail 0x80040F14", err::EchoLinkNotWorking, {}},
    };
    for (const Case& c : cases) {
        SimulatedNode fresh(loop, clock);
        fresh.setThreadBusy([this] { return loop.threadHeld(); });
        auto s = fresh.createSession();
        Seen events(loop);
        s->setEvents(&events);
        const std::string a = clip("a.wav", 1000);
        const int64_t start = loop.nowMs();
        int32_t code = 0;
        loop.schedule(start, [&] {
            s->setPTTControl(true);
            try {
                s->playAudioFile(a, true);
            } catch (const Error& e) {
                code = e.number();
            }
        });
        loop.scheduleOutside(start + 400, [&] { applyNodeCommand(fresh, c.command); });
        loop.runUntil(start + 3000);
        EXPECT_EQ(code, c.code) << c.command;
        std::vector<std::string> shifted;
        // Subtract `start` from each "time text" line so every case compares against times
        // relative to its own start on the shared loop.
        for (const std::string& e : events.lines) {
            const size_t blank = e.find(' ');
            shifted.push_back(std::to_string(std::stoll(e.substr(0, blank)) - start) + e.substr(blank));
        }
        EXPECT_EQ(shifted, c.events) << c.command;
        // Whatever ended EchoLink, the node must not be left keyed while it is running and
        // healthy.
        EXPECT_FALSE(fresh.pttOn() && fresh.running() && fresh.failureCode() == 0) << c.command;
    }
}

}  // namespace
}  // namespace ventoria
