/*
 * Checks a real svxlink node against a simulated EchoLink station. The fixture starts a node whose
 * greeting clip is a 1 s 800 Hz tone and whose connect announcement is a 400 ms 1200 Hz tone, then
 * creates a fresh peer. One test connects and checks the node's name, info text and log. It then
 * measures the greeting the peer hears and the announcement on the node's transmitter. Finally it
 * sends a 1.5 s tone, checks that the node relays it, and leaves. The other test stops the node
 * and waits for the peer to receive its bye.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "EchoLinkPeer.h"
#include "SvxLinkNode.h"

namespace ventoria::svxtest {
namespace {

using namespace std::chrono_literals;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The sound in samples: every stretch louder than silence, joined (a late packet on a busy
// machine may split one sound in two).
Samples soundOf(const Samples& samples, int rate) {
    Samples out;
    // Each stretch is a begin/end sample range, so copying only those ranges drops the silence
    // between them and the output length is the total sounding time.
    for (const Stretch& s : soundStretches(samples, rate))
        out.insert(out.end(), samples.begin() + long(s.begin), samples.begin() + long(s.end));
    return out;
}

class EchoLinkPeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip here also skips the test body, so node and peer are never used while still null.
        if (!SvxLinkNode::installed()) GTEST_SKIP() << SvxLinkNode::kProgram << " is not installed";
        NodeOptions options;
        // The node greets a connecting station with this clip and announces it locally with the other.
        options.clips["share/sounds/en_US/EchoLink/greeting.wav"] = tone(800, 1000, SvxLinkNode::kRate);
        options.clips["share/sounds/en_US/EchoLink/connected.wav"] = tone(1200, 400, SvxLinkNode::kRate);
        node = std::make_unique<SvxLinkNode>(options);
        node->start();
        peer = std::make_unique<EchoLinkPeer>();
    }

    std::unique_ptr<SvxLinkNode> node;
    std::unique_ptr<EchoLinkPeer> peer;
};

TEST_F(EchoLinkPeerTest, ConnectsHearsTheGreetingTalksAndLeaves) {
    ASSERT_NE(peer->address(), node->echoLinkAddress());
    peer->connect(node->echoLinkAddress());
    ASSERT_TRUE(peer->waitForAnswer(10s)) << node->log();
    EXPECT_EQ(peer->nodeName().substr(0, 8), "IQ0TST-L");
    ASSERT_TRUE(node->waitForLog("IZ0PRV: EchoLink QSO state changed to CONNECTED", 5s)) << node->log();
    EXPECT_TRUE(contains(node->log(), "Incoming EchoLink connection from IZ0PRV"));
    auto texts = peer->texts();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                            [](auto& t) { return contains(t, "Nodo di prova Ventoria"); }));

    // The greeting reaches the peer; the local announcement goes out on the keyed transmitter.
    ASSERT_TRUE(peer->waitForSound(EchoLinkPeer::kRate, 10s)) << node->log();
    Samples greeting = soundOf(peer->heard(), EchoLinkPeer::kRate);
    // The greeting clip is 1000 ms, so about 1.0 s of sound is expected, within 0.1 s either way.
    EXPECT_NEAR(double(greeting.size()) / EchoLinkPeer::kRate, 1.0, 0.1);
    EXPECT_GT(toneShare(greeting, 800, EchoLinkPeer::kRate), 0.8);
    ASSERT_TRUE(node->waitForPtt(false, 10s)) << node->log();
    Samples announcement = soundOf(node->txAudio(), SvxLinkNode::kRate);
    EXPECT_GT(toneShare(announcement, 1200, SvxLinkNode::kRate), 0.9);

    // What the peer says goes out on the node's transmitter.
    node->clearTxAudio();
    // Relaying the talk adds one keying and one release, so keyings + 2 entries in the log mean
    // the transmission is over.
    size_t keyings = node->pttLog().size();
    peer->send(tone(700, 1500, EchoLinkPeer::kRate));
    ASSERT_TRUE(peer->waitUntilSent(5s));
    ASSERT_TRUE(node->waitForPttChanges(keyings + 2, 10s)) << node->log();
    Samples relayed = node->txAudio();
    Samples talk = soundOf(relayed, SvxLinkNode::kRate);
    ASSERT_FALSE(talk.empty()) << node->log();
    EXPECT_NEAR(double(talk.size()) / SvxLinkNode::kRate, 1.5, 0.1);
    EXPECT_GT(toneShare(talk, 700, SvxLinkNode::kRate), 0.8);

    peer->leave();
    EXPECT_TRUE(node->waitForLog("IZ0PRV: EchoLink QSO state changed to DISCONNECTED", 5s)) << node->log();
}

TEST_F(EchoLinkPeerTest, StoppingTheNodeSaysGoodbyeToTheStation) {
    peer->connect(node->echoLinkAddress());
    ASSERT_TRUE(peer->waitForAnswer(10s)) << node->log();
    EXPECT_FALSE(peer->byeReceived());
    ASSERT_TRUE(node->stop());
    // Polls for at most 50 × 20 ms, which is about 1 s, for the bye to arrive.
    for (int i = 0; i < 50 && !peer->byeReceived(); ++i) std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(peer->byeReceived());
}

}  // namespace
}  // namespace ventoria::svxtest
