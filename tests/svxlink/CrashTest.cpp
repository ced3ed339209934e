// Ventoria dying while it holds the node's transmitter: its guard process releases it (the voice
// logic's squelch would otherwise stay open until the transmitter's TIMEOUT), in every state of
// the node, with no DTMF command and nothing said on the air.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "EchoLinkPeer.h"
#include "backend/VentoriaBackendSupport.h"

extern char** environ;

namespace ventoria::svxtest {
namespace {

using namespace std::chrono_literals;

// Starts a Ventoria (tools/KeyAndHold.cpp) that keys the node and sends a clip until it is killed.
pid_t keyAndHold(VentoriaNode& nodo, const std::filesystem::path& clip) {
    const auto s = nodo.settings();
    std::string args[] = {KEY_AND_HOLD, s.configFile.string(), s.pidFile.string(), clip.string()};
    char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(), nullptr};
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) return -1;
    return pid;
}

TEST(VentoriaCrash, AVentoriaKilledWhileKeyedHasTheTransmitterReleasedWithinTwoSecondsInEveryState) {
    if (!SvxLinkNode::installed()) GTEST_SKIP() << SvxLinkNode::kProgram << " is not installed";
    for (bool stazione : {false, true}) {
        SCOPED_TRACE(stazione ? "a station connected, the EchoLink module active" : "no station");
        BackendOptions o;
        o.node.txDelayMs = 500;
        o.node.txTimeoutSeconds = 120;  // far beyond what the test waits
        VentoriaNode nodo(o);
        nodo.svx().start();
        EchoLinkPeer peer;
        if (stazione) {
            peer.connect(nodo.svx().echoLinkAddress());
            ASSERT_TRUE(peer.waitForAnswer(10s)) << nodo.svx().log();
            ASSERT_TRUE(nodo.svx().waitForLog("Activating module EchoLink", 5s)) << nodo.svx().log();
            std::this_thread::sleep_for(1s);
            ASSERT_TRUE(nodo.svx().waitForPtt(false, 10s));
        }
        const auto clip = nodo.svx().folder() / "voce.wav";
        writeClip(clip, tone(700, 2000, 8000));

        for (int volta = 1; volta <= 2; ++volta) {
            SCOPED_TRACE(volta);
            const size_t prima = nodo.svx().pttLog().size();
            const pid_t ventoria = keyAndHold(nodo, clip);
            ASSERT_GT(ventoria, 0);
            const bool keyed = nodo.svx().waitForPttChanges(prima + 1, 20s) && nodo.svx().keyed();
            std::this_thread::sleep_for(700ms);
            const auto killedAt = std::chrono::steady_clock::now();
            ::kill(ventoria, SIGKILL);
            int status = 0;
            ::waitpid(ventoria, &status, 0);
            ASSERT_TRUE(keyed) << nodo.svx().log();
            ASSERT_TRUE(nodo.svx().waitForPtt(false, 10s)) << nodo.svx().log();
            EXPECT_LT(nodo.svx().pttLog().back().at - killedAt, 2s);
            // Nothing else keys the node afterwards.
            std::this_thread::sleep_for(3s);
            EXPECT_EQ(nodo.svx().pttLog().size(), prima + 2);
        }
        const std::string log = nodo.svx().log();
        EXPECT_EQ(log.find("DTMF command received"), std::string::npos) << log;
        EXPECT_EQ(log.find("Deactivating link"), std::string::npos) << log;
    }
}

}  // namespace
}  // namespace ventoria::svxtest
