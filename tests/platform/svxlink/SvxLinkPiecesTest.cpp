// The SvxLink backend's pieces that need no svxlink: the configuration, the node's process,
// the clips' conversion, the state file and its events, the audio stream.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <set>
#include <thread>

#include "platform/Error.h"
#include "platform/svxlink/AudioStreamer.h"
#include "platform/svxlink/ClipAudio.h"
#include "platform/svxlink/CrashGuard.h"
#include "platform/svxlink/NodeState.h"
#include "platform/svxlink/SvxLinkConfig.h"
#include "platform/svxlink/SvxLinkProcess.h"
#include "tests/platform/WavFiles.h"

namespace ventoria {
namespace {

namespace fs = std::filesystem;

// Shared sample configuration. Tests edit it by exact substring, for example replacing the 9
// characters of "[GLOBAL]\n" or the 25 of "ModuleHelp,ModuleEchoLink", so a change to this text
// must keep those pieces intact.
const char* kConfig = R"([GLOBAL]
LOGICS=SimplexLogic,VentoriaLogic
CARD_SAMPLE_RATE=16000
CARD_CHANNELS=1
LINKS=VentoriaLink

[SimplexLogic]
TYPE=Simplex
RX=Rx1
TX=Tx1
MODULES=ModuleHelp,ModuleEchoLink
CALLSIGN=IQ0TST
DTMF_CTRL_PTY=/tmp/dtmf
VENTORIA_STATO=/var/lib/ventoria/stato

[VentoriaLogic]
TYPE=Simplex
RX=VRx
TX=NONE
VENTORIA_VOCE=1

[VRx]
TYPE=Local
AUDIO_DEV=udp:127.0.0.1:41002
AUDIO_CHANNEL=0
SQL_DET=PTY
PTY_PATH=/tmp/voce-squelch

[Tx1]
TYPE=Local
TIMEOUT=300

[ModuleEchoLink]
ID=2
CALLSIGN=IQ0TST-L
# a comment
DESCRIPTION="Nodo di prova\nseconda riga"
)";

// Parses text only, with "svxlink.conf" given as the file name, so nothing is read from disk here.
SvxLinkSetup setupOf(const std::string& text) {
    SvxLinkSections s;
    parseSvxLinkIni(text, s);
    return svxLinkSetupFrom(s, "svxlink.conf");
}

TEST(SvxLinkConfig, FindsTheNodeAndVentoriasLogicFromTheSysopsLines) {
    SvxLinkSetup s = setupOf(kConfig);
    // The node logic is the one without VENTORIA_VOCE; the logic marked VENTORIA_VOCE=1 is
    // Ventoria's own.
    EXPECT_EQ(s.nodeLogic, "SimplexLogic");
    EXPECT_EQ(s.voiceLogic, "VentoriaLogic");
    EXPECT_EQ(s.stateFile, "/var/lib/ventoria/stato");
    EXPECT_EQ(s.dtmfPty, "/tmp/dtmf");
    EXPECT_EQ(s.voiceHost, "127.0.0.1");
    EXPECT_EQ(s.voicePort, 41002);
    EXPECT_EQ(s.squelchPty, "/tmp/voce-squelch");
    EXPECT_EQ(s.sampleRate, 16000);
    EXPECT_EQ(s.channels, 1);
    EXPECT_EQ(s.transmitterTimeoutS, 300);
    // EchoLink counts as present because the node logic's MODULES names ModuleEchoLink, and the
    // call sign then comes from that module's section rather than from the logic's CALLSIGN.
    EXPECT_TRUE(s.echoLink);
    EXPECT_EQ(s.echoLinkId, "2");
    EXPECT_EQ(s.callsign, "IQ0TST-L");
    // In the raw string the DESCRIPTION holds a backslash followed by n, and only the text before
    // it is kept, without the quotes.
    EXPECT_EQ(s.description, "Nodo di prova");
    // TYPE=Simplex gives false; a Repeater node gives true, as the next test shows.
    EXPECT_FALSE(s.fullDuplex);
}

// Each case deletes or changes one required line; the setup must throw invalid_argument naming
// that line and pointing to docs/svxlink.md.
TEST(SvxLinkConfig, TellsTheSysopWhichLineIsMissing) {
    struct Case {
        std::string from, to, message;
    };
    const Case cases[] = {
        {"VENTORIA_STATO=/var/lib/ventoria/stato", "", "VENTORIA_STATO"},
        {"VENTORIA_VOCE=1", "", "VENTORIA_VOCE=1"},
        {"SQL_DET=PTY", "SQL_DET=GPIO", "SQL_DET=PTY"},
        {"udp:127.0.0.1:41002", "alsa:plughw:0", "AUDIO_DEV=udp"},
        {"DTMF_CTRL_PTY=/tmp/dtmf", "", "DTMF_CTRL_PTY"},
        {"TIMEOUT=300", "TIMEOUT=cinque", "TIMEOUT"},
    };
    for (const Case& c : cases) {
        std::string text = kConfig;
        // Each from string must appear in kConfig, since only the first occurrence is replaced.
        text.replace(text.find(c.from), c.from.size(), c.to);
        try {
            (void)setupOf(text);
            ADD_FAILURE() << "accepted without " << c.from;
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("docs/svxlink.md"), std::string::npos);
        }
    }
}

// CFG_DIR is read relative to the main file's folder, and the module's own file supplies the call
// sign; with no DESCRIPTION, LOCATION becomes the description.
TEST(SvxLinkConfig, ReadsTheModuleFromCfgDirAndANodeWithoutEchoLink) {
    fs::path dir = fs::temp_directory_path() / ("ventoria-svxconf-" + std::to_string(::getpid()));
    fs::create_directories(dir / "svxlink.d");
    std::string main = kConfig;
    // Everything from [ModuleEchoLink] on is cut, so the module can only come from the file under
    // CFG_DIR.
    main = main.substr(0, main.find("[ModuleEchoLink]"));
    main.replace(main.find("[GLOBAL]\n"), 9, "[GLOBAL]\nCFG_DIR=svxlink.d\n");
    std::ofstream(dir / "svxlink.conf") << main;
    std::ofstream(dir / "svxlink.d" / "ModuleEchoLink.conf")
        << "[ModuleEchoLink]\nID=2\nCALLSIGN=IQ0ALT-R\nLOCATION=Monte\n";
    SvxLinkSetup s = readSvxLinkSetup(dir / "svxlink.conf");
    EXPECT_EQ(s.callsign, "IQ0ALT-R");
    EXPECT_EQ(s.description, "Monte");

    std::string noEchoLink = main;
    noEchoLink.replace(noEchoLink.find("ModuleHelp,ModuleEchoLink"), 25, "ModuleHelp");
    noEchoLink.replace(noEchoLink.find("[SimplexLogic]\nTYPE=Simplex"), 27, "[SimplexLogic]\nTYPE=Repeater");
    // With EchoLink dropped from MODULES, the call sign falls back to the node logic's CALLSIGN,
    // and a Repeater logic counts as full duplex.
    SvxLinkSetup plain = setupOf(noEchoLink);
    EXPECT_FALSE(plain.echoLink);
    EXPECT_EQ(plain.callsign, "IQ0TST");
    EXPECT_TRUE(plain.fullDuplex);
    fs::remove_all(dir);
}

// running() names a process only if the pid file exists, the pid is alive and the program's name
// is svxlink, so a copy of sleep renamed svxlink passes while plain sleep does not.
TEST(SvxLinkProcess, NamesOnlyALiveProcessOfItsOwnName) {
    fs::path dir = fs::temp_directory_path() / ("ventoria-svxpid-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // A program called svxlink: a copy of sleep.
    fs::copy_file("/bin/sleep", dir / "svxlink", fs::copy_options::overwrite_existing);
    pid_t child = ::fork();
    if (child == 0) {
        ::execl((dir / "svxlink").c_str(), "svxlink", "30", nullptr);
        ::_exit(127);
    }
    pid_t other = ::fork();
    if (other == 0) {
        ::execl("/bin/sleep", "sleep", "30", nullptr);
        ::_exit(127);
    }
    // Gives both children time to exec, so each has its final program name when checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const fs::path pidFile = dir / "svxlink.pid";
    SvxLinkProcess process(pidFile);
    EXPECT_FALSE(process.running());  // no pid file

    std::ofstream(pidFile, std::ios::trunc) << other << "\n";
    EXPECT_FALSE(process.running());  // another program
    // terminate() refuses a pid that running() rejects, and the other process is left alive.
    EXPECT_FALSE(process.terminate());
    EXPECT_EQ(::waitpid(other, nullptr, WNOHANG), 0);  // still there

    std::ofstream(pidFile, std::ios::trunc) << child << "\n";
    EXPECT_EQ(process.running(), std::optional<int>(child));
    // The child belongs to this test, so it stays a zombie until reaped; reaping it on another
    // thread while terminate() runs lets it leave the process table before running() is asked
    // again.
    std::thread reaper([&] { ::waitpid(child, nullptr, 0); });
    EXPECT_TRUE(process.terminate());
    reaper.join();
    EXPECT_FALSE(process.running());

    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);
    fs::remove_all(dir);
}

TEST(ClipAudio, ConvertsEightKilohertzClipsAndRefusesOtherFiles) {
    fs::path dir = fs::temp_directory_path() / ("ventoria-clip-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // One second of 1 kHz at 8 kHz.
    std::vector<int16_t> in(8000);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = int16_t(10000 * std::sin(2 * M_PI * 1000 * double(i) / 8000));
    testing::writeSound(dir / "uno.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 8000,
                        [&](int i) { return short(in[size_t(i)]); });
    EXPECT_EQ(clipDurationMs((dir / "uno.wav").string()), 1000);
    std::vector<int16_t> out = resampleClip(readClip((dir / "uno.wav").string()), 16000);
    // Doubling the rate gives about 16000 samples, with 20 samples of slack.
    ASSERT_NEAR(double(out.size()), 16000, 20);
    // Still 1 kHz: 2000 zero crossings a second, away from the filter's edges.
    int crossings = 0;
    for (size_t i = 1001; i < 15000; ++i) crossings += (out[i - 1] < 0) != (out[i] < 0);
    // One kHz crosses zero 2000 times a second; samples 1001 to 14999 span about 14000 samples at
    // 16 kHz, so about 1750 crossings are expected, within 4, with the first and last thousand
    // left out.
    EXPECT_NEAR(crossings, 14000 * 2000 / 16000, 4);

    testing::writeSound(dir / "stereo.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 2, 1600);
    testing::writeSound(dir / "sedici.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 1, 1600);
    // Creates a file of zero bytes, which readClip reports like a missing file.
    std::ofstream(dir / "vuoto.wav");
    const std::pair<const char*, int32_t> cases[] = {{"manca.wav", err::FileNotFound},
                                                     {"vuoto.wav", err::FileNotFound},
                                                     {"stereo.wav", err::AudioFormat},
                                                     {"sedici.wav", err::AudioFormat}};
    // A missing or empty file gives FileNotFound; a stereo file or a 16 kHz one gives AudioFormat.
    for (auto [name, code] : cases) {
        try {
            (void)readClip((dir / name).string());
            ADD_FAILURE() << name;
        } catch (const Error& e) {
            EXPECT_EQ(e.number(), code) << name;
        }
    }
    fs::remove_all(dir);
}

TEST(NodeState, ReadsTheScriptsLinesAndTellsEveryChangeAsAnEvent) {
    auto a = parseNodeState(
        "versione 2\npid 42\ntempo 1000\nseq 3\nsquelch 0\ntrasmette 0\necholink 1\n"
        "modulo 1\nlisten_only 0\nparla \nstazioni IZ0AAA IZ0BBB\n");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->pid, 42);
    EXPECT_EQ(a->stations.size(), 2u);
    // Without a versione line, or with a versione that is not a number, parsing yields no state.
    EXPECT_FALSE(parseNodeState("pid 42\n"));        // no version: not a state
    EXPECT_FALSE(parseNodeState("versione uno\n"));  // garbled

    NodeState b = *a;
    b.stations = {"IZ0BBB", "IZ0CCC"};
    b.squelch = true;
    b.talker = "IZ0BBB";
    b.transmitting = true;
    std::vector<std::string> seen;
    NodeEventSink sink;
    sink.rx = [&](bool on) { seen.push_back("RX " + std::to_string(on)); };
    sink.ptt = [&](bool on) { seen.push_back("PTT " + std::to_string(on)); };
    sink.tx = [&](bool on) { seen.push_back("TX " + std::to_string(on)); };
    sink.carrierDetect = [&](bool on) { seen.push_back("CD " + std::to_string(on)); };
    sink.connected = [&](const std::string& c) { seen.push_back("+" + c); };
    sink.disconnected = [&](const std::string& c) { seen.push_back("-" + c); };
    diffNodeStates(*a, b, sink);
    // Station changes come first (removals, then additions; IZ0BBB, present in both, gives
    // nothing), then CD, TX, RX and PTT; the talker change reaches none of the callbacks set here.
    EXPECT_EQ(seen, (std::vector<std::string>{"-IZ0AAA", "+IZ0CCC", "CD 1", "TX 1", "RX 1", "PTT 1"}));

    // Listen-only keeps the local carrier from EchoLink: TX ends.
    seen.clear();
    NodeState c = b;
    c.listenOnly = true;
    // Turning on listenOnly alone ends TX, and no other callback fires.
    diffNodeStates(b, c, sink);
    EXPECT_EQ(seen, (std::vector<std::string>{"TX 0"}));
}

TEST(AudioStreamer, SendsTheClipBetweenTheSquelchChangesAndClosesItWhenDestroyed) {
    int master = -1, slave = -1;
    char name[256];
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    int rx = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Binding to port 0 picks a free port, which getsockname then reads back into a.
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(rx, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::getsockname(rx, reinterpret_cast<sockaddr*>(&a), &len);
    timeval tv{0, 200000};
    ::setsockopt(rx, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    {
        // Streams to the test's socket at 16 kHz mono and drives the squelch through the PTY named
        // by openpty.
        AudioStreamer s({"127.0.0.1", ntohs(a.sin_port), 16000, 1, 0, name});
        s.openSquelch();
        std::vector<int16_t> clip(1600, 1234);  // 100 ms
        uint64_t t = s.queue(clip);
        // queue returns a marker for the clip, and waitSent waits up to 2000 ms for it to go out.
        ASSERT_TRUE(s.waitSent(t, 2000));
        EXPECT_TRUE(s.squelchOpen());
        s.closeSquelch(20);
        // Polls for up to a second, in 10 ms steps, for the squelch to close after closeSquelch.
        for (int i = 0; i < 100 && s.squelchOpen(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_FALSE(s.squelchOpen());
        s.openSquelch();
        for (int i = 0; i < 100 && !s.squelchOpen(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }  // destroyed with the squelch open
    // The PTY hands bytes over asynchronously: read until all five came or a second passed.
    std::string written;
    // Stops as soon as the five expected bytes have arrived.
    for (int i = 0; i < 100 && written.size() < 5; ++i) {
        char pty[8];
        ssize_t got = ::read(master, pty, sizeof pty);
        if (got > 0)
            written.append(pty, size_t(got));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A closed squelch first of all (a receiver left open by a crashed Ventoria closes).
    EXPECT_EQ(written, "ZOZOZ");
    // The clip's samples arrived whole, in 5 ms packets, after the lead-in's silence.
    size_t loud = 0, silentBefore = 0;
    int16_t buf[4096];
    // Drains the datagrams already queued on the socket and stops at the first empty read.
    for (;;) {
        ssize_t n = ::recv(rx, buf, sizeof buf, MSG_DONTWAIT);
        if (n <= 0) break;
        // 80 samples of 2 bytes each: 5 ms at 16 kHz mono.
        EXPECT_EQ(n, 80 * 2);
        size_t here = 0;
        for (ssize_t i = 0; i < n / 2; ++i) here += buf[i] == 1234;
        // Counts the packets that come before the first one holding clip samples, that is the
        // lead-in's silence.
        if (loud == 0 && here == 0) ++silentBefore;
        loud += here;
    }
    EXPECT_EQ(loud, 1600u);
    EXPECT_GE(silentBefore, size_t(AudioStreamer::kLeadInMs / AudioStreamer::kPacketMs));
    ::close(rx);
    ::close(master);
    ::close(slave);
}

TEST(NodeState, TextFromTheNetworkCannotSetAnotherKey) {
    // A station name that smuggled a line in: the first line of a key stands, and only the
    // call-sign characters of names are kept.
    auto s = parseNodeState(
        "versione 2\npid 42\ntempo 1000\nseq 3\nlisten_only 0\nparla IZ0A<b>\n"
        "stazioni IZ0AAA IZ0$B%B \xc3\xa8\nlisten_only 1\nsquelch 1\nsquelch 0\n");
    ASSERT_TRUE(s);
    // Only the first line of each key counts: listen_only 0 and squelch 1 stand, and the later
    // lines are ignored.
    EXPECT_FALSE(s->listenOnly);
    EXPECT_TRUE(s->squelch);
    // Only call-sign characters are kept, so "IZ0A<b>" becomes "IZ0Ab".
    EXPECT_EQ(s->talker, "IZ0Ab");
    // "IZ0$B%B" becomes "IZ0BB", and a name with no call-sign characters at all is dropped.
    EXPECT_EQ(s->stations, (std::set<std::string>{"IZ0AAA", "IZ0BB"}));
}

// A child that starts a guard, says so, and waits to be killed.
pid_t childWithGuard(const CrashGuard::Target& target, int readyPipe) {
    // The child builds the guard, writes '1' or '0' to the pipe as it is alive or not, then sleeps
    // in pause() until it is killed; the parent gets the pid back at once.
    pid_t pid = ::fork();
    if (pid == 0) {
        CrashGuard guard(target);
        const char ok = guard.alive() ? '1' : '0';
        (void)!::write(readyPipe, &ok, 1);
        for (;;) ::pause();
    }
    return pid;
}

TEST(CrashGuard, WhenItsOwnerIsKilledItClosesTheSquelchAndStreamsSilence) {
    int master = -1, slave = -1;
    char name[256];
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    int rx = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(rx, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::getsockname(rx, reinterpret_cast<sockaddr*>(&a), &len);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);

    // The guard's target streams two channels at 16 kHz to the test's socket and drives the PTY
    // named by openpty.
    const pid_t owner = childWithGuard({"127.0.0.1", ntohs(a.sin_port), 16000, 2, name}, ready[1]);
    ASSERT_GT(owner, 0);
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, '1');
    // Nothing while the owner lives.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    char pty[16];
    // With a non-blocking master and MSG_DONTWAIT, no data gives -1, so a result below 1 means
    // nothing was sent.
    EXPECT_LT(::read(master, pty, sizeof pty), 1);
    int16_t buf[4096];
    EXPECT_LT(::recv(rx, buf, sizeof buf, MSG_DONTWAIT), 1);

    ::kill(owner, SIGKILL);
    int status = 0;
    ::waitpid(owner, &status, 0);
    std::string written;
    size_t packets = 0;
    // The guard's release time divided into 5 ms packets, less two packets of slack.
    const size_t expected = size_t(CrashGuard::kReleaseMs / AudioStreamer::kPacketMs) - 2;
    for (int i = 0; i < 200 && (written.size() < 2 || packets < expected); ++i) {
        ssize_t got = ::read(master, pty, sizeof pty);
        if (got > 0) written.append(pty, size_t(got));
        while (::recv(rx, buf, sizeof buf, MSG_DONTWAIT) == 160 * 2) ++packets;  // 5 ms, two channels
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Two closed-squelch bytes after the owner's death, and no open.
    EXPECT_EQ(written, "ZZ");
    EXPECT_GE(packets, expected);
    ::close(rx);
    ::close(master);
    ::close(slave);
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST(CrashGuard, AGuardThatDiedIsReplacedAndEndsWithItsOwner) {
    // The squelch path does not exist, yet the guard still starts.
    CrashGuard guard({"127.0.0.1", 9, 16000, 1, "/nessuna/cartella/squelch"});
    ASSERT_TRUE(guard.alive());
    const pid_t first = guard.pid();
    // The guard keeps no descriptor of its owner but its pipe (once it has closed the others).
    int fds = 0;
    for (int i = 0; i < 100; ++i) {
        fds = 0;
        for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(first) + "/fd")) {
            (void)e;
            ++fds;
        }
        // Polls for up to a second until the guard has closed every descriptor but one.
        if (fds == 1) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(fds, 1);
    ::kill(first, SIGKILL);
    for (int i = 0; i < 100 && guard.alive(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(guard.alive());
    // ensure() starts a new guard in place of the dead one, and it has a different pid.
    ASSERT_TRUE(guard.ensure());
    EXPECT_NE(guard.pid(), first);
}

}  // namespace
}  // namespace ventoria
