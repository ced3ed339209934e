// Ventoria's SvxLink backend against the real svxlink: bulletins on the transmitter, events,
// EchoLink reach with listen-only off and on, and the faults a sysop meets.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

#include "EchoLinkPeer.h"
#include "backend/VentoriaBackendSupport.h"
#include "platform/Error.h"

namespace ventoria::svxtest {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Same bare-if skip macro as in the node tests; it must open a test body as its own statement.
#define SKIP_WITHOUT_SVXLINK() \
    if (!SvxLinkNode::installed()) GTEST_SKIP() << SvxLinkNode::kProgram << " is not installed"

// Each event is stored as its name and value in one string; for example, onCarrierDetect(-1)
// becomes "CarrierDetect -1", the form the tests pass to has.
struct Recorder : EchoLinkEvents {
    std::vector<std::string> seen;
    void onRX(int16_t on) override { seen.push_back("RX " + std::to_string(on)); }
    void onPTT(int16_t on) override { seen.push_back("PTT " + std::to_string(on)); }
    void onTX(int16_t on) override { seen.push_back("TX " + std::to_string(on)); }
    void onCarrierDetect(int16_t on) override { seen.push_back("CarrierDetect " + std::to_string(on)); }
    // Only the first string, the station's callsign, is recorded.
    void onConnected(const std::string& c, const std::string&, const std::string&) override {
        seen.push_back("Connected " + c);
    }
    void onDisconnected(const std::string& c) override { seen.push_back("Disconnected " + c); }
    void onClosing() override { seen.push_back("Closing"); }
    // seen only grows, so once an event has arrived has stays true for the rest of the test.
    bool has(const std::string& e) const { return std::find(seen.begin(), seen.end(), e) != seen.end(); }
};

// Pumps the connector's events until the recorder has the event.
bool waitForEvent(VentoriaNode& n, Recorder& r, const std::string& e, std::chrono::milliseconds timeout) {
    // Events reach the recorder only while pumpEvents runs, so the loop pumps every 20 ms until
    // the event or the deadline. The check after the loop still catches an event delivered by the
    // last pump.
    auto until = std::chrono::steady_clock::now() + timeout;
    while (!r.has(e) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(20ms);
        n.connector().pumpEvents();
    }
    return r.has(e);
}

// Yields the Error's number, or 0 when the call returns normally; exceptions of other types pass
// through to the test.
int32_t codeOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const Error& e) {
        return e.number();
    }
    return 0;
}

// Yields the Error's text, or an empty string when nothing is thrown.
std::string messageOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const Error& e) {
        return e.what();
    }
    return {};
}

class Clips : public ::testing::Test {
protected:
    void SetUp() override {
        // The pid and the test's name in the folder name keep each test's clips apart from other
        // runs and other tests; SetUp runs before every test.
        folder =
            fs::temp_directory_path() / ("ventoria-clips-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    std::string clip(const std::string& name, double frequency, int ms) {
        fs::path p = folder / name;
        // Clips are made at 8000 Hz, the rate writeClip writes.
        writeClip(p, tone(frequency, ms, 8000));
        return p.string();
    }
    fs::path folder;
};

using Backend = Clips;

TEST_F(Backend, ABulletinGoesOutWholeInOrderWithThePTTAroundIt) {
    SKIP_WITHOUT_SVXLINK();
    VentoriaNode n;
    n.svx().start();
    auto session = n.connector().createSession();
    // Three distinct frequencies let each stretch on the transmitter be matched to its clip by
    // position.
    const double freqs[] = {500, 900, 1400};
    std::vector<std::string> files;
    for (int i = 0; i < 3; ++i) files.push_back(clip("voce" + std::to_string(i) + ".wav", freqs[i], 700));

    // The PTT is held across the three clips and the 300 ms pauses between them.
    session->setPTTControl(true);
    for (const std::string& f : files) {
        session->playAudioFile(f, true);
        std::this_thread::sleep_for(300ms);  // the player's pause
    }
    session->setPTTControl(false);
    ASSERT_TRUE(n.svx().waitForPttChanges(2, 10s)) << n.svx().log();
    ASSERT_TRUE(n.svx().waitForPtt(false, 5s));

    // One keying holds the whole bulletin.
    const auto ptt = n.svx().pttLog();
    // Exactly two changes proves the pauses did not release the transmitter between clips.
    ASSERT_EQ(ptt.size(), 2u);
    EXPECT_TRUE(ptt[0].keyed);
    EXPECT_FALSE(ptt[1].keyed);
    const Samples tx = n.svx().txAudio();
    const auto stretches = soundStretches(tx, SvxLinkNode::kRate);
    // Three stretches in order, each of which must be more than 0.8 of its clip's frequency, show
    // the clips went out whole and unshuffled.
    ASSERT_EQ(stretches.size(), 3u) << n.svx().log();
    for (int i = 0; i < 3; ++i) {
        Samples part(tx.begin() + long(stretches[i].begin), tx.begin() + long(stretches[i].end));
        EXPECT_GT(toneShare(part, freqs[i], SvxLinkNode::kRate), 0.8) << "clip " << i;
    }
}

TEST_F(Backend, MissingAndMisshapenClipsAreRefusedWithTheEchoLinkCodes) {
    SKIP_WITHOUT_SVXLINK();
    VentoriaNode n;
    n.svx().start();
    auto session = n.connector().createSession();
    // One file is a well-formed WAV at 16000 Hz and the other is plain text; both must give
    // AudioFormat, while the absent file gives FileNotFound.
    writeWav(folder / "sedici.wav", tone(440, 200, 16000), 16000);
    std::ofstream(folder / "testo.wav") << "non audio";
    EXPECT_EQ(codeOf([&] { session->playAudioFile((folder / "manca.wav").string(), true); }),
              err::FileNotFound);
    EXPECT_EQ(codeOf([&] { session->playAudioFile((folder / "sedici.wav").string(), true); }),
              err::AudioFormat);
    EXPECT_EQ(codeOf([&] { session->playAudioFile((folder / "testo.wav").string(), true); }),
              err::AudioFormat);
    // Nothing was keyed for them.
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(n.svx().pttLog().empty());
}

TEST_F(Backend, TheLocalStationAndTheLimitsComeFromTheNodesConfiguration) {
    SKIP_WITHOUT_SVXLINK();
    BackendOptions o;
    // The 120 s set here returns from transmitterTimeoutMs as 120000 ms.
    o.node.txTimeoutSeconds = 120;
    VentoriaNode n(o);
    n.svx().start();
    auto session = n.connector().createSession();
    LocalStationInfo me = session->localStation();
    EXPECT_EQ(me.callsign, "IQ0TST-L");
    EXPECT_EQ(me.stationName, "Nodo di prova Ventoria");
    EXPECT_EQ(me.fullDuplex, 0);
    EXPECT_EQ(session->dtmfMode(), 0);
    EXPECT_TRUE(session->checksBeforeKeying());
    EXPECT_EQ(session->transmitterTimeoutMs(), 120000);
    // Item 1 is the local station's callsign; asking for item 11 throws an Error numbered 9.
    EXPECT_EQ(session->stationListItem(1), "IQ0TST-L");
    EXPECT_EQ(codeOf([&] { (void)session->stationListItem(11); }), 9);
}

TEST_F(Backend, StationsConnectingAndLeavingAreToldAlsoWhileAClipHoldsTheThread) {
    SKIP_WITHOUT_SVXLINK();
    VentoriaNode n;
    n.svx().start();
    auto session = n.connector().createSession();
    Recorder r;
    session->setEvents(&r);
    EchoLinkPeer peer;
    const std::string longClip = clip("lungo.wav", 600, 4000);

    session->setPTTControl(true);
    // The peer connects 500 ms into a 4 s clip, so the connection happens while playAudioFile
    // blocks this thread.
    std::thread connecting([&] {
        std::this_thread::sleep_for(500ms);
        peer.connect(n.svx().echoLinkAddress());
    });
    session->playAudioFile(longClip, true);
    connecting.join();
    // This is checked right after the clip returns, with no pump, so the Connected event must have
    // been delivered during the play.
    EXPECT_TRUE(r.has("Connected IZ0PRV")) << n.svx().log();  // told before the clip ended
    session->setPTTControl(false);
    EXPECT_EQ(session->connectedStations(), 1);
    EXPECT_TRUE(session->isConnectedTo("IZ0PRV"));
    // The lowercase form matches too, so the callsign comparison ignores case.
    EXPECT_TRUE(session->isConnectedTo("iz0prv"));
    EXPECT_FALSE(session->isConnectedTo("IZ0ALT"));

    peer.leave();
    ASSERT_TRUE(waitForEvent(n, r, "Disconnected IZ0PRV", 10s)) << n.svx().log();
    EXPECT_EQ(session->connectedStations(), 0);
}

TEST_F(Backend, StationsHearTheBulletinWithListenOnlyOffAndNotWithItOn) {
    SKIP_WITHOUT_SVXLINK();
    VentoriaNode n;
    n.svx().start();
    auto session = n.connector().createSession();
    EchoLinkPeer peer;
    peer.connect(n.svx().echoLinkAddress());
    // The peer must be answered before any audio is played to it.
    ASSERT_TRUE(peer.waitForAnswer(10s)) << n.svx().log();
    const std::string voce = clip("voce.wav", 800, 1500);

    // AncheEchoLink: listen-only off, the connected station hears it.
    session->setListenOnly(false);
    EXPECT_EQ(session->listenOnly(), 0);
    peer.clearHeard();
    session->setPTTControl(true);
    session->playAudioFile(voce, true);
    session->setPTTControl(false);
    ASSERT_TRUE(peer.waitForSound(4000, 5s)) << n.svx().log();
    // The extra second lets the rest of the clip reach the peer before its heard audio is copied.
    std::this_thread::sleep_for(1s);
    const Samples heard = peer.heard();
    const auto stretches = soundStretches(heard, EchoLinkPeer::kRate);
    ASSERT_FALSE(stretches.empty());
    // Only the longest stretch is tested for the 800 Hz tone, so shorter bursts in the heard audio
    // don't decide the result.
    const auto longest = *std::max_element(stretches.begin(), stretches.end(), [](auto& a, auto& b) {
        return a.end - a.begin < b.end - b.begin;
    });
    EXPECT_GT(toneShare(Samples(heard.begin() + long(longest.begin), heard.begin() + long(longest.end)), 800,
                        EchoLinkPeer::kRate),
              0.8);

    // Listen-only on: only the local transmitter has it.
    session->setListenOnly(true);
    EXPECT_EQ(session->listenOnly(), 1) << n.svx().log();
    // The previous bulletin's release is awaited before the buffers are cleared, so the second
    // bulletin is measured alone.
    ASSERT_TRUE(n.svx().waitForPtt(false, 5s));
    peer.clearHeard();
    n.svx().clearTxAudio();
    session->setPTTControl(true);
    session->playAudioFile(voce, true);
    session->setPTTControl(false);
    // This waits until a second's worth of samples (kRate) has reached the local transmitter.
    ASSERT_TRUE(n.svx().waitForTxSamples(SvxLinkNode::kRate, 5s));
    std::this_thread::sleep_for(1s);
    // The peer must hear nothing while the local transmitter still carries sound.
    EXPECT_FALSE(peer.waitForSound(800, 100ms));
    EXPECT_FALSE(soundStretches(n.svx().txAudio(), SvxLinkNode::kRate).empty());

    // Switched off again (as the scheduler restores it).
    session->setListenOnly(false);
    EXPECT_EQ(session->listenOnly(), 0);
}

TEST_F(Backend, ListenOnlySwitchedByTheOperatorIsWhatTheSessionReads) {
    SKIP_WITHOUT_SVXLINK();
    VentoriaNode n;
    n.svx().start();
    auto session = n.connector().createSession();
    EchoLinkPeer peer;
    peer.connect(n.svx().echoLinkAddress());
    ASSERT_TRUE(peer.waitForAnswer(10s));
    ASSERT_EQ(session->listenOnly(), 0);
    // The operator's DTMF, as the module takes it while a station is connected.
    { std::ofstream(n.dtmfPty()) << "51#"; }
    // Polls at most 100 times at 50 ms, about 5 s.
    for (int i = 0; i < 100 && session->listenOnly() != 1; ++i) std::this_thread::sleep_for(50ms);
    EXPECT_EQ(session->listenOnly(), 1) << n.svx().log();
}

TEST_F(Backend, TheLocalCarrierIsTrafficAndACarrierDetect) {
    SKIP_WITHOUT_SVXLINK();
    VentoriaNode n;
    n.svx().start();
    auto session = n.connector().createSession();
    Recorder r;
    session->setEvents(&r);
    // trafficFlag1 is 0 with no carrier and -1 while the squelch is open; the CarrierDetect events
    // carry the same values.
    EXPECT_EQ(session->trafficFlag1(), 0);
    n.svx().setSquelch(true);
    ASSERT_TRUE(waitForEvent(n, r, "CarrierDetect -1", 5s)) << n.svx().log();
    EXPECT_EQ(session->trafficFlag1(), -1);
    n.svx().setSquelch(false);
    ASSERT_TRUE(waitForEvent(n, r, "CarrierDetect 0", 5s));
    EXPECT_EQ(session->trafficFlag1(), 0);
}

// One refused-start case: how it changes the options, whether svxlink is started, and a piece of
// the expected message.
struct RefusedStart {
    const char* name;
    std::function<void(BackendOptions&)> setUp;
    bool start;
    const char* message;
};

TEST_F(Backend, ASessionIsRefusedWithTheReasonWhenTheNodeCannotServe) {
    SKIP_WITHOUT_SVXLINK();
    const RefusedStart cases[] = {
        {"not running", [](BackendOptions&) {}, false, "non è in esecuzione"},
        {"script missing", [](BackendOptions& o) { o.script.reset(); }, true,
         "installare lo script ventoria.tcl"},
        {"script of another version",
         [](BackendOptions& o) {
             std::string s = repositoryScript();
             // 19 is the length of "variable versione 2", so only that text is replaced; the
             // repository script must contain it.
             s.replace(s.find("variable versione 2"), 19, "variable versione 3");
             o.script = s;
         },
         true, "della versione 3"},
    };
    for (const RefusedStart& c : cases) {
        SCOPED_TRACE(c.name);
        BackendOptions o;
        c.setUp(o);
        VentoriaNode n(o);
        if (c.start) n.svx().start();
        // createSession runs twice, once for the message and once for the code, and every case
        // must give 429.
        std::string message = messageOf([&] { (void)n.connector().createSession(); });
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        EXPECT_EQ(codeOf([&] { (void)n.connector().createSession(); }), 429);
    }
    VentoriaNode n;
    auto s = n.settings();
    // A connector built directly over a program path that does not exist must say the program is
    // not installed.
    s.program = "/nessuna/cartella/svxlink";
    VirtualEventLoop loop;
    ventoria::SvxLinkNode absent(loop, s);
    EXPECT_NE(messageOf([&] { (void)absent.createSession(); }).find("non è installato"), std::string::npos);
}

TEST_F(Backend, AVoiceSquelchThisProcessCannotOpenIsToldWhenTheSessionStarts) {
    SKIP_WITHOUT_SVXLINK();
    VentoriaNode n;
    n.svx().start();
    // What a service running as another user than SvxLink's meets: the PTY cannot be opened.
    std::filesystem::remove(n.svx().folder() / "voce-squelch");
    const std::string message = messageOf([&] { (void)n.connector().createSession(); });
    EXPECT_NE(message.find("Ventoria deve girare con l'utente di SvxLink"), std::string::npos) << message;
    EXPECT_EQ(codeOf([&] { (void)n.connector().createSession(); }), 429);
}

TEST_F(Backend, KilledMidBulletinTheClipFailsAsEchoLinkGoneAfterTheClosingEvent) {
    SKIP_WITHOUT_SVXLINK();
    VentoriaNode n;
    n.svx().start();
    auto session = n.connector().createSession();
    Recorder r;
    session->setEvents(&r);
    const std::string longClip = clip("lungo.wav", 600, 5000);
    session->setPTTControl(true);
    // The kill lands 1 s into a 5 s clip, so the blocked playAudioFile must fail with
    // EchoLinkNotWorking.
    std::thread killer([&] {
        std::this_thread::sleep_for(1s);
        n.svx().kill();
    });
    EXPECT_EQ(codeOf([&] { session->playAudioFile(longClip, true); }), err::EchoLinkNotWorking);
    killer.join();
    // No pump runs here, so Closing must already have been delivered while the clip was failing.
    EXPECT_TRUE(r.has("Closing"));
    EXPECT_TRUE(isEchoLinkGone(codeOf([&] { (void)session->trafficFlag1(); })));
    // With the process killed, terminateProgram finds nothing to end and returns false.
    EXPECT_FALSE(n.connector().terminateProgram());  // nothing of it is left to end
}

TEST_F(Backend, StoppedCleanlyTheSessionHearsClosingAndFailsAsEchoLinkGone) {
    SKIP_WITHOUT_SVXLINK();
    VentoriaNode n;
    n.svx().start();
    auto session = n.connector().createSession();
    Recorder r;
    session->setEvents(&r);
    session->setPTTControl(true);
    // The node stops cleanly while the PTT is still held.
    ASSERT_TRUE(n.svx().stop());
    ASSERT_TRUE(waitForEvent(n, r, "Closing", 5s));
    EXPECT_EQ(codeOf([&] { (void)session->listenOnly(); }), err::EchoLinkNotWorking);
    // Releasing the transmitter still reports the node gone (the squelch is closed first).
    EXPECT_EQ(codeOf([&] { session->setPTTControl(false); }), err::EchoLinkNotWorking);
}

TEST_F(Backend, AStateThatStopsComingMeansEchoLinkNotWorking) {
    SKIP_WITHOUT_SVXLINK();
    VentoriaNode n;
    n.svx().start();
    auto s = n.settings();
    // A second connector with a 2500 ms staleness limit is built over the same node.
    s.staleMs = 2500;
    ventoria::SvxLinkNode connector(n.loop(), s);
    auto session = connector.createSession();
    EXPECT_EQ(session->connectedStations(), 0);
    ::kill(n.svx().pid(), SIGSTOP);
    std::this_thread::sleep_for(3500ms);
    const int32_t code = codeOf([&] { (void)session->connectedStations(); });
    ::kill(n.svx().pid(), SIGCONT);
    EXPECT_EQ(code, err::EchoLinkNotWorking);
}

TEST_F(Backend, TheWatchdogEndsSvxLinkByItsPidFileAndNoOtherProcess) {
    SKIP_WITHOUT_SVXLINK();
    VentoriaNode n;
    n.svx().start();
    (void)n.connector().createSession();
    // terminateProgram ends the process named in the pid file; its end is polled for up to 2 s.
    EXPECT_TRUE(n.connector().terminateProgram());
    for (int i = 0; i < 100 && n.svx().running(); ++i) std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(n.svx().running());

    // A stale pid file naming another process (this test) ends nothing.
    { std::ofstream(n.svx().pidFile(), std::ios::trunc) << ::getpid() << "\n"; }
    EXPECT_FALSE(n.connector().terminateProgram());
}

TEST_F(Backend, AfterSvxLinkRestartsTheWatchdogSparesTheNewProcessAndANewSessionIsOnTheAir) {
    SKIP_WITHOUT_SVXLINK();
    for (bool kill : {true, false}) {
        SCOPED_TRACE(kill ? "killed" : "stopped cleanly");
        VentoriaNode n;
        n.svx().start();
        auto session = n.connector().createSession();
        Recorder r;
        session->setEvents(&r);
        if (kill)
            n.svx().kill();
        else
            ASSERT_TRUE(n.svx().stop());
        ASSERT_TRUE(waitForEvent(n, r, "Closing", 5s));
        EXPECT_NE(n.connector().closingReason().find("si è chiuso o è stato terminato"), std::string::npos)
            << n.connector().closingReason();
        // svxlink is restarted with the same pid file, so the file now names a new process.
        n.svx().start();  // the same pid file, a new process
        const pid_t nuovo = n.svx().pid();
        // The alarm's terminate names the process it watched, which is gone: nothing is signalled.
        EXPECT_FALSE(n.connector().terminateProgram());
        std::this_thread::sleep_for(2500ms);
        EXPECT_TRUE(n.svx().running());
        EXPECT_EQ(n.svx().pid(), nuovo);

        // The same connector serves the new process (a failed squelch write of the old one is
        // not held against it).
        std::unique_ptr<EchoLinkSession> again;
        // Session creation is retried up to 50 times, 100 ms apart, while the new process gets
        // ready.
        for (int i = 0; i < 50 && !again; ++i) {
            try {
                again = n.connector().createSession();
            } catch (const Error&) {
                std::this_thread::sleep_for(100ms);
            }
        }
        ASSERT_TRUE(again) << n.svx().log();
        // The PTT changes are counted from here, and two more are expected after the clip.
        const size_t prima = n.svx().pttLog().size();
        again->setPTTControl(true);
        again->playAudioFile(clip("voce.wav", 800, 400), true);
        again->setPTTControl(false);
        EXPECT_TRUE(n.svx().waitForPttChanges(prima + 2, 10s)) << n.svx().log();
    }
}

TEST_F(Backend, ListenOnlyWaitsForACarrierToEndAtMostItsLimitAndTellsTheLoopItIsAlive) {
    SKIP_WITHOUT_SVXLINK();
    VentoriaNode n;
    n.svx().start();
    auto s = n.settings();
    s.listenOnlyWaitMs = 1000;
    s.listenOnlyMaxWaitMs = 3000;
    ventoria::SvxLinkNode connector(n.loop(), s);
    int alive = 0;
    // The hook counts each time the loop is told it is alive.
    n.loop().setAliveHook([&] { ++alive; });
    auto session = connector.createSession();
    EchoLinkPeer peer;
    peer.connect(n.svx().echoLinkAddress());
    ASSERT_TRUE(peer.waitForAnswer(10s));
    // Polls until the station is counted, then waits 1.5 s more.
    for (int i = 0; i < 100 && session->connectedStations() == 0; ++i) std::this_thread::sleep_for(20ms);
    std::this_thread::sleep_for(1500ms);  // the module is active
    // A carrier on the node's receiver holds SvxLink's DTMF commands for as long as it lasts.
    n.svx().setSquelch(true);
    std::this_thread::sleep_for(300ms);
    const auto start = std::chrono::steady_clock::now();
    // With the carrier held, setListenOnly must give up after about listenOnlyMaxWaitMs (3000 ms);
    // the bounds of 2900 and 4500 ms allow for scheduling.
    const std::string message = messageOf([&] { session->setListenOnly(true); });
    const auto waited = std::chrono::steady_clock::now() - start;
    n.svx().setSquelch(false);
    EXPECT_NE(message.find("il ricevitore del nodo resta occupato"), std::string::npos) << message;
    EXPECT_GE(waited, 2900ms);
    EXPECT_LT(waited, 4500ms);
    // More than 100 calls in about 3 s show the loop was kept alive throughout the wait.
    EXPECT_GT(alive, 100);
}

TEST_F(Backend, AStationNameCannotWriteALineOfItsOwnIntoTheState) {
    SKIP_WITHOUT_SVXLINK();
    VentoriaNode n;
    n.svx().start();
    auto session = n.connector().createSession();
    // The callsign carries newlines followed by lines shaped like the state file's own.
    EchoLinkPeer peer(PeerOptions{"IZ0X\nlisten_only 1\nstazioni IZ9ZZZ", "Ospite"});
    peer.connect(n.svx().echoLinkAddress());
    ASSERT_TRUE(peer.waitForAnswer(10s)) << n.svx().log();
    for (int i = 0; i < 100 && session->connectedStations() == 0; ++i) std::this_thread::sleep_for(20ms);
    std::this_thread::sleep_for(1500ms);
    std::ifstream in(n.stateFile());
    std::string line;
    int listenLines = 0, stationLines = 0;
    while (std::getline(in, line)) {
        // rfind with position 0 tests for a prefix; each key must start exactly one line.
        listenLines += line.rfind("listen_only", 0) == 0;
        stationLines += line.rfind("stazioni", 0) == 0;
    }
    EXPECT_EQ(listenLines, 1);
    EXPECT_EQ(stationLines, 1);
    // The injected values must not be read back as state.
    EXPECT_EQ(session->listenOnly(), 0);
    EXPECT_FALSE(session->isConnectedTo("IZ9ZZZ"));
    EXPECT_LE(session->connectedStations(), 1);
}

}  // namespace
}  // namespace ventoria::svxtest
