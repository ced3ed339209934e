/*
 * Exercises the simulated EchoLink node through the sessions it hands out, driving time with a
 * virtual event loop so every duration and timestamp is exact. Each test builds the node on a loop
 * and a clock that starts at noon UTC, writes any clips it needs into a per-process, per-test
 * temporary folder, and then checks three outputs: thrown error codes, the node's in-memory
 * transmission log (mirrored to a log file and a timeline), and the on-air recordings. Failure
 * injection (fail, failDuringNextPlay, terminate, closing) must be undone with recover or
 * setRunning before sessions work again.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "platform/Error.h"
#include "platform/sim/OnAirRecorder.h"
#include "platform/sim/SimulatedNode.h"
#include "platform/sim/VirtualClock.h"
#include "platform/sim/VirtualEventLoop.h"
#include "tests/platform/WavFiles.h"

namespace ventoria {
namespace {

namespace fs = std::filesystem;
using testing::readSound;
using testing::writeSound;

// Writes down every event it receives, as "RX -1", "Connected QX1", ...
struct EventLog : EchoLinkEvents {
    std::vector<std::string> seen;
    std::function<void()> onAny;
    void add(const std::string& s) {
        seen.push_back(s);
        if (onAny) onAny();
    }
    void onRX(int16_t on) override { add("RX " + std::to_string(on)); }
    void onPTT(int16_t on) override { add("PTT " + std::to_string(on)); }
    void onTX(int16_t on) override { add("TX " + std::to_string(on)); }
    void onCarrierDetect(int16_t on) override { add("CarrierDetect " + std::to_string(on)); }
    void onConnected(const std::string& cs, const std::string&, const std::string&) override {
        add("Connected " + cs);
    }
    void onDisconnected(const std::string& cs) override { add("Disconnected " + cs); }
    void onClosing() override { add("Closing"); }
};

// Keeps each timeline entry as {"kind", "details"} so tests can index
// records[n]["details"]["action"].
struct RecordingTimeline : Timeline {
    std::vector<nlohmann::json> records;
    void record(const std::string& kind, const nlohmann::json& details) override {
        records.push_back({{"kind", kind}, {"details", details}});
    }
};

class SimulatedNodeTest : public ::testing::Test {
protected:
    SimulatedNodeTest()
        : clock(loop, utcFromLocal(2026, 1, 5, 12, 0, 0, TimeZoneRule::parse("UTC")),
                TimeZoneRule::parse("UTC")),
          node(loop, clock, &timeline) {
        // The process id and the test name keep parallel runs and separate tests from sharing or
        // deleting each other's clips.
        dir = fs::temp_directory_path() / ("ventoria-node-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~SimulatedNodeTest() override { fs::remove_all(dir); }

    // An 8 kHz mono clip; frame i holds sample(i).
    std::string clip(const std::string& name, int format, int frames,
                     const std::function<short(int)>& sample) {
        const fs::path p = dir / name;
        // Always 8000 Hz and one channel, the only shape playAudioFile accepts, so `format`
        // chooses just the sample encoding.
        writeSound(p, SF_FORMAT_WAV | format, 8000, 1, frames, sample);
        return p.string();
    }

    VirtualEventLoop loop;
    VirtualClock clock;
    RecordingTimeline timeline;
    SimulatedNode node;
    fs::path dir;
};

// Turns a call into its error number: 0 when it returns normally. Only Error is caught; any other
// exception still fails the test.
int32_t codeOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const Error& e) {
        return e.number();
    }
    return 0;
}

struct FormatCase {
    std::string name;
    int format;
    int rate;
    int channels;
    int frames;
    int32_t expectedCode;
    int64_t expectedMs;
};

class PlayFormatTest : public SimulatedNodeTest, public ::testing::WithParamInterface<FormatCase> {};

// setPTTControl(true) comes first so the log holds at least "ptt-on", which keeps back() valid
// when the play is refused. A refused file must take no loop time and leave something other than
// "play" as the last entry.
TEST_P(PlayFormatTest, AcceptsOnly8kHzMono8Or16BitWavAndTakesTheClipsDuration) {
    const FormatCase& c = GetParam();
    const fs::path file = dir / (c.name + ".wav");
    writeSound(file, c.format, c.rate, c.channels, c.frames, [](int i) { return short((i % 50) * 256); });
    auto session = node.createSession();
    session->setPTTControl(true);
    const int64_t before = loop.nowMs();

    EXPECT_EQ(codeOf([&] { session->playAudioFile(file.string(), true); }), c.expectedCode);

    EXPECT_EQ(loop.nowMs() - before, c.expectedMs);
    const bool played = node.transmissionLog().back().kind == "play";
    EXPECT_EQ(played, c.expectedCode == 0);
}

// Durations come from frames / 8000, rounded down: 12345 frames is 1543.125 ms, giving 1543. Rate,
// channel count, 24-bit samples and an AIFF container are each refused on their own with
// err::AudioFormat.
INSTANTIATE_TEST_SUITE_P(
    Formats, PlayFormatTest,
    ::testing::Values(
        FormatCase{"u8", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 8000, 1, 8000, 0, 1000},
        FormatCase{"pcm16", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 12345, 0, 1543},
        FormatCase{"rate44k", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 44100, err::AudioFormat, 0},
        FormatCase{"stereo", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 2, 8000, err::AudioFormat, 0},
        FormatCase{"pcm24", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 8000, 1, 8000, err::AudioFormat, 0},
        FormatCase{"aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 8000, 1, 8000, err::AudioFormat, 0}),
    [](const auto& info) { return info.param.name; });

TEST_F(SimulatedNodeTest, RefusesATextFileAndReportsAMissingFile) {
    auto session = node.createSession();
    std::ofstream(dir / "notes.wav") << "not a sound at all\n";
    EXPECT_EQ(codeOf([&] { session->playAudioFile((dir / "notes.wav").string(), true); }), err::AudioFormat);
    EXPECT_EQ(codeOf([&] { session->playAudioFile((dir / "absent.wav").string(), true); }),
              err::FileNotFound);
    // Neither refusal advances time or adds a log entry. That includes "play-failed", so these
    // checks must happen before anything is logged.
    EXPECT_EQ(loop.nowMs(), 0);
    EXPECT_TRUE(node.transmissionLog().empty());
}

// Timeline: PTT on at 100 ms, clip a (8000 frames, 1000 ms) from 350 to 1350, b (4000 frames, 500
// ms) from 1850 to 2350, PTT off at 2650. The recording runs from keying to unkeying: 2550 ms,
// which is 20400 samples at 8 kHz.
TEST_F(SimulatedNodeTest, RecordsAKeyedPeriodWithClipsAtTheirTimesAndSilenceBetween) {
    const std::string a = clip("a.wav", SF_FORMAT_PCM_16, 8000, [](int i) { return short(1000 + i % 300); });
    const std::string b =
        clip("b.wav", SF_FORMAT_PCM_U8, 4000, [](int i) { return short(((i % 100) - 50) * 256); });
    const fs::path out = dir / "air";
    node.setRecordingFolder(out);
    auto session = node.createSession();

    loop.runFor(100);
    session->setPTTControl(true);
    loop.runFor(250);
    session->playAudioFile(a, true);
    loop.runFor(500);
    session->playAudioFile(b, true);
    loop.runFor(300);
    session->setPTTControl(false);

    ASSERT_EQ(node.recordings().size(), 1u);
    EXPECT_EQ(node.recordings()[0], out / "onair-001.wav");
    SF_INFO info{};
    const std::vector<short> s = readSound(node.recordings()[0], &info);
    EXPECT_EQ(info.samplerate, 8000);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // Samples 0 to 1999 are the 250 ms before a, 2000 to 9999 are a, 10000 to 13999 the 500 ms
    // gap, 14000 to 17999 b, and the rest the 300 ms tail. The U8 clip uses multiples of 256, so
    // it converts back to 16 bits exactly.
    ASSERT_EQ(s.size(), size_t((250 + 1000 + 500 + 500 + 300) * 8));
    auto expected = [](size_t i) -> short {
        if (i < 2000) return 0;
        if (i < 10000) return short(1000 + (i - 2000) % 300);
        if (i < 14000) return 0;
        if (i < 18000) return short(((int(i - 14000) % 100) - 50) * 256);
        return 0;
    };
    size_t mismatches = 0;
    for (size_t i = 0; i < s.size(); ++i) mismatches += s[i] != expected(i);
    EXPECT_EQ(mismatches, 0u);

    std::vector<std::string> kinds;
    for (const auto& e : node.transmissionLog()) kinds.push_back(e.kind);
    EXPECT_THAT(kinds, ::testing::ElementsAre("ptt-on", "play", "play", "ptt-off"));
    const TransmissionEntry& first = node.transmissionLog()[1];
    // A play entry is stamped when the clip starts (350 ms). The wall clock has whole-second
    // resolution, so it still shows the start second.
    EXPECT_EQ(first.timeMs, 350);
    EXPECT_EQ(first.wallClock, "05/01/2026 12:00:00");
    EXPECT_EQ(first.detail, a);
    EXPECT_EQ(first.durationMs, 1000);
    EXPECT_TRUE(first.keyed);
    // The ptt-off entry carries the whole keyed period, 2650 - 100 = 2550 ms.
    EXPECT_EQ(node.transmissionLog()[3].durationMs, 2550);

    std::ifstream logFile(out / "transmission.log");
    std::vector<std::string> lines;
    for (std::string l; std::getline(logFile, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 4u);
    // The file holds one tab-separated line per entry: wall clock, loop milliseconds, kind,
    // detail, duration.
    EXPECT_EQ(lines[1], "05/01/2026 12:00:00\t350\tplay\t" + a + "\t1000");
    ASSERT_EQ(timeline.records.size(), 4u);
    EXPECT_EQ(timeline.records[2]["kind"], "node");
    EXPECT_EQ(timeline.records[2]["details"]["action"], "play");
    EXPECT_EQ(timeline.records[2]["details"]["detail"], b);

    // Each keyed period writes its own file, and the number counts up: a second keying gives
    // onair-002.wav.
    session->setPTTControl(true);
    session->setPTTControl(false);
    ASSERT_EQ(node.recordings().size(), 2u);
    EXPECT_EQ(node.recordings()[1].filename(), "onair-002.wav");
}

TEST_F(SimulatedNodeTest, ALongRunKeepsTheLatestEntriesOfTheLogInMemory) {
    auto session = node.createSession();
    // Each pass waits one second and flips PTT, so every pass adds one entry, 1000 ms after the
    // previous one. The bounds accept any trimmed size from kTransmissionLogKept up to twice that,
    // as long as the newest entries remain and are contiguous.
    const size_t keyings = 3 * SimulatedNode::kTransmissionLogKept;
    for (size_t i = 0; i < keyings; ++i) {
        loop.runFor(1000);
        session->setPTTControl(i % 2 == 0);
    }
    const auto& log = node.transmissionLog();
    EXPECT_GE(log.size(), SimulatedNode::kTransmissionLogKept);
    EXPECT_LT(log.size(), 2 * SimulatedNode::kTransmissionLogKept);
    EXPECT_EQ(log.back().kind, "ptt-off");
    EXPECT_EQ(log.back().timeMs, loop.nowMs());
    EXPECT_EQ(log.front().timeMs, loop.nowMs() - int64_t(log.size() - 1) * 1000);
}

TEST_F(SimulatedNodeTest, ClipPlayedUnkeyedIsLoggedButNotRecorded) {
    const std::string a = clip("a.wav", SF_FORMAT_PCM_16, 800, [](int) { return short(5000); });
    node.setRecordingFolder(dir / "air");
    auto session = node.createSession();
    session->playAudioFile(a, true);
    // 800 frames is 100 ms. Playing while unkeyed still takes the clip's time and is logged with
    // keyed false, but no recording file is opened.
    EXPECT_EQ(loop.nowMs(), 100);
    ASSERT_EQ(node.transmissionLog().size(), 1u);
    EXPECT_FALSE(node.transmissionLog()[0].keyed);
    EXPECT_TRUE(node.recordings().empty());
}

TEST_F(SimulatedNodeTest, FailureDuringPlaybackCutsTheClipInHalfAndLeavesTheNodeFailed) {
    const std::string a = clip("a.wav", SF_FORMAT_PCM_16, 8000, [](int) { return short(7000); });
    node.setRecordingFolder(dir / "air");
    auto session = node.createSession();
    session->setPTTControl(true);
    node.failDuringNextPlay(err::RpcUnavailable);

    // The injected failure hits halfway through the 1000 ms clip, at 500 ms. After that the node
    // stays failed, so even unkeying throws and PTT remains on.
    EXPECT_EQ(codeOf([&] { session->playAudioFile(a, true); }), err::RpcUnavailable);
    EXPECT_EQ(loop.nowMs(), 500);
    EXPECT_EQ(codeOf([&] { session->setPTTControl(false); }), err::RpcUnavailable);
    EXPECT_TRUE(node.pttOn());

    node.recover();
    session->setPTTControl(false);
    // Keying and the clip both started at 0, and unkeying after recover happens at 500, so the
    // file holds exactly the 4000 played samples, all 7000.
    const std::vector<short> s = readSound(node.recordings().at(0));
    ASSERT_EQ(s.size(), 4000u);
    EXPECT_EQ(s.front(), 7000);
    EXPECT_EQ(s.back(), 7000);
}

TEST_F(SimulatedNodeTest, SilenceOfOneGapIsCapped) {
    const fs::path file = dir / "long.wav";
    {
        OnAirRecorder rec(file, 1000, 100);
        // An hour between the recorder's start and finish comes out as only 800 samples, which is
        // 100 ms at 8 kHz.
        rec.finish(1000 + 60 * 60 * 1000);
    }
    EXPECT_EQ(readSound(file).size(), 800u);
}

TEST_F(SimulatedNodeTest, EventsReachEverySessionAsSixteenBitBooleans) {
    auto main = node.createSession();
    auto splash = node.createSession();
    EventLog a, b;
    main->setEvents(&a);
    splash->setEvents(&b);

    node.rx(true);
    node.ptt(false);
    node.tx(true);
    node.carrierDetect(true);
    // Connecting or disconnecting the same callsign twice raises only one event each. The expected
    // lists below depend on that.
    node.connect("QX9ZZZ");
    node.connect("QX9ZZZ");
    EXPECT_EQ(main->connectedStations(), 1);
    EXPECT_TRUE(splash->isConnectedTo("QX9ZZZ"));
    EXPECT_FALSE(splash->isConnectedTo("QX9YYY"));
    node.disconnect("QX9ZZZ");
    node.disconnect("QX9ZZZ");
    EXPECT_EQ(main->connectedStations(), 0);

    const std::vector<std::string> expected{
        "RX -1", "PTT 0", "TX -1", "CarrierDetect -1", "Connected QX9ZZZ", "Disconnected QX9ZZZ"};
    EXPECT_EQ(a.seen, expected);
    EXPECT_EQ(b.seen, expected);
}

TEST_F(SimulatedNodeTest, ListenerThatThrowsOrDropsTheOtherSessionHarmsNoOne) {
    auto main = node.createSession();
    auto splash = node.createSession();
    std::vector<std::string> reported;
    loop.setUnhandledReporter(
        [&](const std::string& where, const std::string&) { reported.push_back(where); });
    EventLog a, b;
    // This listener drops the other session and throws inside the same RX delivery. The second
    // session must then get nothing, and the throw must reach the loop's reporter labelled
    // "EchoL_RX" rather than escape node.rx.
    a.onAny = [&] {
        splash.reset();
        throw Error(13, "Type mismatch");
    };
    main->setEvents(&a);
    splash->setEvents(&b);

    node.rx(true);
    EXPECT_EQ(a.seen.size(), 1u);
    EXPECT_TRUE(b.seen.empty());
    EXPECT_THAT(reported, ::testing::ElementsAre("EchoL_RX"));
    EXPECT_EQ(node.sessionCount(), 1u);
}

TEST_F(SimulatedNodeTest, ClosingWarnsEverySessionDropsTheTransmitterThenCallsFail) {
    auto main = node.createSession();
    auto splash = node.createSession();
    EventLog a, b;
    main->setEvents(&a);
    splash->setEvents(&b);
    main->setPTTControl(true);

    // Order matters: each session gets Closing, the transmitter is unkeyed, and only after that do
    // session calls throw err::EchoLinkNotWorking.
    node.closing();
    EXPECT_THAT(a.seen, ::testing::ElementsAre("Closing"));
    EXPECT_THAT(b.seen, ::testing::ElementsAre("Closing"));
    EXPECT_FALSE(node.pttOn());
    EXPECT_EQ(codeOf([&] { main->listenOnly(); }), err::EchoLinkNotWorking);
}

class FailCodeTest : public SimulatedNodeTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(FailCodeTest, EverySessionCallThrowsTheCodeUntilRecovered) {
    const std::string a = clip("a.wav", SF_FORMAT_PCM_16, 80, [](int) { return short(0); });
    auto session = node.createSession();
    // The twelve calls cover every kind of session query and command. Each must throw the injected
    // code while the node is failed, and the failed PTT and play calls must leave the log empty.
    const std::vector<std::function<void()>> calls{
        [&] { session->setPTTControl(true); }, [&] { session->listenOnly(); },
        [&] { session->setListenOnly(true); }, [&] { session->trafficFlag1(); },
        [&] { session->trafficFlag2(); },      [&] { session->trafficFlag3(); },
        [&] { session->connectedStations(); }, [&] { session->isConnectedTo("QX9ZZZ"); },
        [&] { session->stationListItem(1); },  [&] { session->playAudioFile(a, true); },
        [&] { session->localStation(); },      [&] { session->dtmfMode(); },
    };
    node.fail(GetParam());
    for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(codeOf(calls[i]), GetParam()) << "call " << i;
    EXPECT_TRUE(node.transmissionLog().empty());
    node.recover();
    // After recover, the same sequence succeeds: keying first, then an 80-frame (10 ms) clip.
    for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(codeOf(calls[i]), 0) << "call " << i;
}

INSTANTIATE_TEST_SUITE_P(Codes, FailCodeTest,
                         ::testing::Values(err::EchoLinkNotWorking, err::ServerGone, err::RpcUnavailable));

TEST_F(SimulatedNodeTest, NoSessionWhileEchoLinkIsNotRunning) {
    node.setRunning(false);
    EXPECT_EQ(codeOf([&] { node.createSession(); }), 429);
    node.setRunning(true);
    EXPECT_NE(node.createSession(), nullptr);
}

TEST_F(SimulatedNodeTest, TerminatedEchoLinkLeavesOldSessionsGoneEvenAfterARestart) {
    auto old = node.createSession();
    EventLog events;
    old->setEvents(&events);
    old->setPTTControl(true);
    node.connect("QX9ZZZ");

    // Terminate unkeys the node, logs "terminated", and cuts off existing sessions. They get no
    // further events, and they keep throwing err::ServerGone even after a restart, while a new
    // session starts with no connected stations.
    node.terminate();
    EXPECT_FALSE(node.running());
    EXPECT_FALSE(node.pttOn());
    EXPECT_EQ(node.transmissionLog().back().detail, "terminated");
    EXPECT_EQ(codeOf([&] { old->dtmfMode(); }), err::ServerGone);
    node.rx(true);
    EXPECT_EQ(events.seen, std::vector<std::string>{"Connected QX9ZZZ"});

    node.setRunning(true);
    auto fresh = node.createSession();
    EXPECT_EQ(fresh->connectedStations(), 0);
    EXPECT_EQ(codeOf([&] { old->dtmfMode(); }), err::ServerGone);
}

TEST(SimulatedNodeLifetime, SessionOutlivingTheNodeReportsTheServerGone) {
    VirtualEventLoop loop;
    VirtualClock clock(loop, 0, TimeZoneRule::parse("UTC"));
    std::unique_ptr<EchoLinkSession> session;
    {
        SimulatedNode node(loop, clock);
        auto early = node.createSession();
        session = node.createSession();
        // Dropping a session unregisters it from the node at once. The surviving session, once the
        // node is destroyed, answers with err::ServerGone.
        early.reset();
        EXPECT_EQ(node.sessionCount(), 1u);
    }
    EXPECT_EQ(codeOf([&] { session->connectedStations(); }), err::ServerGone);
}

TEST_F(SimulatedNodeTest, StationListAndConfigurationAsSet) {
    node.setStationListLoaded(false);
    auto session = node.createSession();
    EXPECT_EQ(codeOf([&] { session->stationListItem(1); }), err::ObjectNotSet);
    node.setStationListLoaded(true);
    // With the list loaded, items 1 to 10 exist and item 11 throws.
    for (int n = 1; n <= 10; ++n) EXPECT_FALSE(session->stationListItem(n).empty());
    EXPECT_EQ(codeOf([&] { session->stationListItem(11); }), 9);

    node.setCallsign("QX1BBB-R");
    node.setStationName("Ponte Brezzolo");
    node.setFullDuplex(-1);
    node.setDtmfMode(2);
    // Traffic flags come back as 16-bit booleans, so true reads -1. listenOnly below reads back as
    // 1, not -1.
    node.setTrafficFlags(false, true, false);
    const LocalStationInfo st = session->localStation();
    EXPECT_EQ(st.callsign, "QX1BBB-R");
    EXPECT_EQ(st.stationName, "Ponte Brezzolo");
    EXPECT_EQ(st.fullDuplex, -1);
    EXPECT_EQ(session->dtmfMode(), 2);
    EXPECT_EQ(session->trafficFlag1(), 0);
    EXPECT_EQ(session->trafficFlag2(), -1);
    EXPECT_EQ(session->trafficFlag3(), 0);

    session->setListenOnly(true);
    EXPECT_EQ(session->listenOnly(), 1);
    node.setListenOnly(false);
    EXPECT_EQ(session->listenOnly(), 0);
    // A change made at the node is logged as "listen-only-off" with "operator" as its detail.
    EXPECT_EQ(node.transmissionLog().back().kind, "listen-only-off");
    EXPECT_EQ(node.transmissionLog().back().detail, "operator");
}

}  // namespace
}  // namespace ventoria
