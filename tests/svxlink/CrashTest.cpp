// Ventoria dying while it holds the node's transmitter: the event script has SvxLink release it
// (the voice logic's squelch would otherwise stay open until the transmitter's TIMEOUT).
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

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

void killNow(pid_t pid) {
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

TEST(VentoriaCrash, AVentoriaKilledWhileKeyedHasTheNodeReleaseTheTransmitterAndTheLinkComesBack) {
    if (!SvxLinkNode::installed()) GTEST_SKIP() << SvxLinkNode::kProgram << " is not installed";
    BackendOptions o;
    o.node.txTimeoutSeconds = 120;  // far beyond what the test waits
    VentoriaNode nodo(o);
    nodo.svx().start();
    const auto clip = nodo.svx().folder() / "voce.wav";
    writeClip(clip, tone(700, 2000, 8000));

    for (int volta = 1; volta <= 2; ++volta) {
        SCOPED_TRACE(volta);
        const size_t prima = nodo.svx().pttLog().size();
        const pid_t ventoria = keyAndHold(nodo, clip);
        ASSERT_GT(ventoria, 0);
        const bool keyed = nodo.svx().waitForPttChanges(prima + 1, 20s) && nodo.svx().keyed();
        std::this_thread::sleep_for(500ms);
        killNow(ventoria);
        ASSERT_TRUE(keyed) << nodo.svx().log();
        EXPECT_TRUE(nodo.svx().waitForPtt(false, 10s)) << nodo.svx().log();
        EXPECT_TRUE(nodo.svx().waitForLog("ended while keying the node", 1s));
        EXPECT_FALSE(std::filesystem::exists(nodo.stateFile().string() + ".ptt"));
        // The link comes back without keying the node: the next Ventoria keys it.
        ASSERT_TRUE(nodo.svx().waitForLog("switching Ventoria's link on again", 20s)) << nodo.svx().log();
        std::this_thread::sleep_for(2s);
        EXPECT_FALSE(nodo.svx().keyed());
    }
    EXPECT_EQ(nodo.svx().pttLog().size(), 4u);
}

}  // namespace
}  // namespace ventoria::svxtest
