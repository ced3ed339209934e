// What goes on the air of a real svxlink when Ventoria speaks through it, measured on the
// captured transmitter: the first word whole at the shipped TX_DELAY, nothing on the air but the
// bulletin (the node has a sound set, so any announcement would be heard), listen-only kept from
// connected EchoLink stations, a receiver left open by a crash closed by the next session.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "EchoLinkPeer.h"
#include "backend/ToneBulletin.h"
#include "backend/VentoriaBackendSupport.h"
#include "platform/Error.h"
#include "platform/svxlink/SvxLinkConfig.h"

namespace ventoria::svxtest {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

#define SKIP_WITHOUT_SVXLINK() \
    if (!SvxLinkNode::installed()) GTEST_SKIP() << SvxLinkNode::kProgram << " is not installed"

constexpr double kAnnuncioHz = 300;  // every clip of the node's own sound set
constexpr double kVoceHz = 1000;     // Ventoria's bulletin

// A sound set for the node: every message its logic and modules may say, as a 300 Hz tone.
std::map<std::string, Samples> soundSet() {
    std::vector<std::string> names = {"activating",
                                      "activating_link_to",
                                      "active_module",
                                      "already_active",
                                      "deactivating",
                                      "deactivating_link_to",
                                      "link_already_active_to",
                                      "link_not_active_to",
                                      "no_such_module",
                                      "not_active",
                                      "online",
                                      "operation_failed",
                                      "timeout",
                                      "unknown_command",
                                      "name",
                                      "listen_only",
                                      "greeting",
                                      "connected",
                                      "disconnected",
                                      "connecting_to",
                                      "reject_connection",
                                      "link_busy",
                                      "conference",
                                      "repeater",
                                      "link",
                                      "unknown",
                                      "aborted",
                                      "choose_station",
                                      "not_found"};
    for (char c = '0'; c <= '9'; ++c) names.push_back(std::string(1, c));
    for (char c = 'a'; c <= 'z'; ++c) names.push_back(std::string("phonetic_") + c);
    std::map<std::string, Samples> clips;
    for (const std::string& n : names)
        clips["share/sounds/en_US/Default/" + n + ".wav"] = tone(kAnnuncioHz, 300, SvxLinkNode::kRate);
    return clips;
}

// The shipped transmitter values, a sound set, and TIMEOUT far beyond what the tests wait.
BackendOptions shippedNode() {
    BackendOptions o;
    o.node.txDelayMs = 500;
    o.node.txTimeoutSeconds = 300;
    o.node.clips = soundSet();
    return o;
}

// Share of the captured sound that is the announcements' tone, over its stretches of sound.
double announcementShare(const Samples& tx) {
    double announced = 0, all = 0;
    for (const Stretch& s : soundStretches(tx, SvxLinkNode::kRate)) {
        const Samples part(tx.begin() + long(s.begin), tx.begin() + long(s.end));
        all += double(part.size());
        announced += toneShare(part, kAnnuncioHz, SvxLinkNode::kRate) * double(part.size());
    }
    return all > 0 ? announced / all : 0;
}

// Connects a station and waits until the node has said what it says to a new station.
void connectQuietly(VentoriaNode& n, EchoLinkPeer& peer, EchoLinkSession& session) {
    peer.connect(n.svx().echoLinkAddress());
    ASSERT_TRUE(peer.waitForAnswer(10s)) << n.svx().log();
    for (int i = 0; i < 200 && session.connectedStations() == 0; ++i) std::this_thread::sleep_for(20ms);
    ASSERT_EQ(session.connectedStations(), 1);
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(n.svx().waitForPtt(false, 10s));
    n.svx().clearTxAudio();
    peer.clearHeard();
}

std::string pttText(const std::vector<PttChange>& log, size_t from = 0) {
    std::string s;
    for (size_t i = from; i < log.size(); ++i) s += log[i].keyed ? 'T' : 'R';
    return s;
}

TEST(OnAir, TheFirstWordIsWholeAtTheShippedTxDelayWithAndWithoutStations) {
    SKIP_WITHOUT_SVXLINK();
    for (bool stazione : {false, true}) {
        SCOPED_TRACE(stazione ? "a station connected" : "no station");
        VentoriaNode n(shippedNode());
        n.svx().start();
        auto session = n.connector().createSession();
        EchoLinkPeer peer;
        if (stazione) {
            connectQuietly(n, peer, *session);
            if (::testing::Test::HasFatalFailure()) return;
        }
        // Two clips of one tone: the second, never clipped, shows what the node's filters add to a
        // stretch's length, so that the first one's loss is measured against it.
        const auto clips = writeToneClips(n.svx().folder() / "clip", {{kVoceHz, 700}, {kVoceHz, 300}});
        for (int volta = 1; volta <= 3; ++volta) {
            SCOPED_TRACE(volta);
            const BulletinMeasure m = sendToneBulletin(n, *session, clips, 300);
            ASSERT_EQ(m.clipsHeard, clips.size()) << n.svx().log();
            EXPECT_LE(m.firstClipLossMs, 3.0);
            EXPECT_GE(m.firstClipLossMs, -3.0);
        }
    }
}

TEST(OnAir, ABulletinPutsNothingElseOnTheAirAndListenOnlyKeepsItFromStations) {
    SKIP_WITHOUT_SVXLINK();
    struct Case {
        const char* name;
        bool station;
    } cases[] = {{"no station: the module stays as it is", false}, {"a station connected", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VentoriaNode n(shippedNode());
        n.svx().start();
        auto session = n.connector().createSession();
        EchoLinkPeer peer;
        if (c.station) {
            connectQuietly(n, peer, *session);
            if (::testing::Test::HasFatalFailure()) return;
        }
        const auto clips = writeToneClips(n.svx().folder() / "clip", {{kVoceHz, 800}, {kVoceHz, 400}});
        const size_t prima = n.svx().pttLog().size();
        const size_t logPrima = n.svx().log().size();
        // The scheduler's send with the default options: listen-only on, the bulletin, restored.
        const int16_t stato = session->listenOnly();
        session->setListenOnly(true);
        EXPECT_EQ(session->listenOnly(), 1);
        const BulletinMeasure m = sendToneBulletin(n, *session, clips, 200);
        if (stato == 0) session->setListenOnly(false);
        EXPECT_EQ(session->listenOnly(), stato);
        // Long enough for anything the node would say or key afterwards.
        std::this_thread::sleep_for(4s);

        EXPECT_EQ(m.clipsHeard, clips.size());
        EXPECT_EQ(pttText(n.svx().pttLog(), prima), "TR") << n.svx().log();
        EXPECT_LT(announcementShare(n.svx().txAudio()), 0.02) << n.svx().log();
        EXPECT_EQ(n.svx().log().find("Unable to handle event"), std::string::npos) << n.svx().log();
        // The module is never activated for the bulletin.
        EXPECT_EQ(n.svx().log().find("Activating module", logPrima), std::string::npos) << n.svx().log();
        if (c.station) {
            EXPECT_FALSE(peer.waitForSound(800, 100ms)) << "the station heard the bulletin";
            EXPECT_NE(n.svx().log().find("listen-only on for Ventoria"), std::string::npos) << n.svx().log();
        }
    }
}

TEST(OnAir, AStationConnectingMidBulletinHearsAtMostASecondOfIt) {
    SKIP_WITHOUT_SVXLINK();
    VentoriaNode n;
    n.svx().start();
    auto session = n.connector().createSession();
    const auto clips = writeToneClips(n.svx().folder() / "clip", {{kVoceHz, 6000}});
    session->setListenOnly(true);
    EchoLinkPeer peer;
    std::thread station([&] {
        if (n.svx().waitForPtt(true, 10s)) {
            std::this_thread::sleep_for(1s);
            peer.connect(n.svx().echoLinkAddress());
        }
    });
    session->setPTTControl(true);
    session->playAudioFile(clips[0].file, true);
    session->setPTTControl(false);
    station.join();
    ASSERT_TRUE(peer.waitForAnswer(5s)) << n.svx().log();
    std::this_thread::sleep_for(1s);
    size_t heard = 0;
    const Samples sentito = peer.heard();
    for (const Stretch& s : soundStretches(sentito, EchoLinkPeer::kRate))
        if (toneShare(Samples(sentito.begin() + long(s.begin), sentito.begin() + long(s.end)), kVoceHz,
                      EchoLinkPeer::kRate) > 0.5)
            heard += s.end - s.begin;
    EXPECT_LT(double(heard) / EchoLinkPeer::kRate, 1.3) << n.svx().log();
    EXPECT_EQ(session->listenOnly(), 1) << n.svx().log();
}

// What a Ventoria that crashed with no guard leaves: the receiver's squelch open, its audio gone.
void leaveTheSquelchOpen(VentoriaNode& n) {
    const SvxLinkSetup setup = readSvxLinkSetup(n.svx().configFile());
    int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(setup.voicePort));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<int16_t> packet(80, 0);
    for (int i = 0; i < 100; ++i) {
        if (i == 10) std::ofstream(setup.squelchPty) << 'O';
        ::sendto(s, packet.data(), packet.size() * 2, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        std::this_thread::sleep_for(5ms);
    }
    ::close(s);
}

TEST(OnAir, ANewSessionClosesTheSquelchACrashLeftOpenBeforeAnythingElse) {
    SKIP_WITHOUT_SVXLINK();
    VentoriaNode n;
    n.svx().start();
    leaveTheSquelchOpen(n);
    ASSERT_TRUE(n.svx().waitForPtt(true, 5s)) << n.svx().log();
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(n.svx().keyed()) << "a squelch left open keeps the node keyed";

    const auto keyedAt = std::chrono::steady_clock::now();
    auto session = n.connector().createSession();
    ASSERT_TRUE(n.svx().waitForPtt(false, 2s)) << n.svx().log();
    EXPECT_LT(n.svx().pttLog().back().at - keyedAt, 1s);
    // And the new session keys nothing outside a bulletin.
    std::this_thread::sleep_for(3s);
    EXPECT_EQ(pttText(n.svx().pttLog()), "TR");
}

}  // namespace
}  // namespace ventoria::svxtest
