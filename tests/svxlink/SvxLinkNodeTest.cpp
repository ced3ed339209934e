/*
 * Exercises the SvxLinkNode fixture, which runs a real svxlink process. The tests start it, check
 * its pid file and log, end it by SIGTERM, SIGKILL or destruction, and drive its squelch to read
 * back the transmitter's PTT changes and audio. Each test skips itself when the program is not
 * installed. Two helpers read /proc for a process's command name and for its children, so a test
 * can tell whether a pid still names a live svxlink.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>

#include "SvxLinkNode.h"

namespace ventoria::svxtest {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The macro expands to a bare if statement, so it must stand as a statement of its own at the
// start of a test body; GTEST_SKIP then returns from the test.
#define SKIP_WITHOUT_SVXLINK() \
    if (!SvxLinkNode::installed()) GTEST_SKIP() << SvxLinkNode::kProgram << " is not installed"

// The command name of a live process, empty when there is none.
std::string commandOf(pid_t pid) {
    // When the process is gone the file cannot be opened, getline leaves name empty, and that
    // empty string is what the tests compare against.
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// Children of a process, read from /proc.
std::vector<pid_t> childrenOf(pid_t parent) {
    std::vector<pid_t> out;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::string name = entry.path().filename();
        // Only entries made of digits under /proc are processes; names such as self are skipped.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "stat");
        std::string stat;
        std::getline(in, stat);
        // The command name in the stat line sits in parentheses and may itself hold spaces or ')',
        // so the last ')' marks where the numeric fields begin.
        auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        // close + 2 skips the ')' and the space after it, so ") S 1234 ..." reads state S and
        // parent pid 1234.
        std::istringstream rest(stat.substr(close + 2));
        char state;
        pid_t ppid = 0;
        rest >> state >> ppid;
        // A process that exits during the scan leaves stat empty and is skipped by the ')' check;
        // stoi cannot fail because name holds digits only.
        if (ppid == parent) out.push_back(pid_t(std::stoi(name)));
    }
    return out;
}

// A local event handler that plays a 600 ms tone of 1000 Hz each time the receiver's squelch closes.
const char* kToneOnSquelchClose = R"(if {![info exists ::is_core_event_handler]} return
proc ::fixture_squelch_closed {command code result op} {
  if {[lindex $command 2] == 0} { playTone 1000 600 600 }
}
trace add execution ::SimplexLogic::squelch_open leave ::fixture_squelch_closed
)";

TEST(SvxLinkNode, StartsFromItsOwnFolderAndStopsOnSigterm) {
    SKIP_WITHOUT_SVXLINK();
    SvxLinkNode node;
    node.start();
    pid_t pid = node.pid();
    EXPECT_EQ(commandOf(pid), "svxlink");
    std::ifstream pidFile(node.pidFile());
    pid_t written = 0;
    pidFile >> written;
    EXPECT_EQ(written, pid);
    // The whole log is printed on failure, so a missing module line can be seen in context.
    EXPECT_NE(node.log().find("Module EchoLink"), std::string::npos) << node.log();
    EXPECT_TRUE(node.running());

    ASSERT_TRUE(node.stop());
    EXPECT_FALSE(node.running());
    // After stop, either a normal exit or a death by signal is accepted.
    EXPECT_TRUE(WIFEXITED(node.exitStatus()) || WIFSIGNALED(node.exitStatus()));
    EXPECT_EQ(commandOf(pid), "");
}

TEST(SvxLinkNode, KillAndDestructionLeaveNoProcessBehind) {
    SKIP_WITHOUT_SVXLINK();
    pid_t killed = 0, destroyed = 0;
    std::vector<pid_t> children;
    fs::path folder;
    {
        SvxLinkNode node;
        node.start();
        killed = node.pid();
        // The children are sampled before the kill, so the checks after both scopes can prove that
        // none of them outlived the node.
        children = childrenOf(killed);
        node.kill();
        EXPECT_TRUE(WIFSIGNALED(node.exitStatus()));
        EXPECT_EQ(WTERMSIG(node.exitStatus()), SIGKILL);
        EXPECT_EQ(commandOf(killed), "");
        // A node killed can be started again, and its new process goes with the node too.
        node.start();
        EXPECT_NE(node.pid(), killed);
        EXPECT_EQ(commandOf(node.pid()), "svxlink");
        // The restarted process joins the list, so the destructor of this node must end it as
        // well.
        children.push_back(node.pid());
    }
    {
        SvxLinkNode node;
        node.start();
        destroyed = node.pid();
        // The folder path is kept past the node's scope so the test can check that destruction
        // removed it.
        folder = node.folder();
    }
    EXPECT_EQ(commandOf(killed), "");
    EXPECT_EQ(commandOf(destroyed), "");
    // Children are only required not to be svxlink, because their pids may already belong to
    // unrelated processes.
    for (pid_t child : children) EXPECT_NE(commandOf(child), "svxlink") << child;
    EXPECT_FALSE(fs::exists(folder));
}

TEST(SvxLinkNode, SquelchAndLocalEventHandlerKeyTheTransmitter) {
    SKIP_WITHOUT_SVXLINK();
    NodeOptions options;
    options.echoLink = false;
    // The file lands under share/events.d/local of the node's tree. Its Tcl returns at once
    // outside the core event handler; inside it, it traces SimplexLogic::squelch_open and plays
    // the tone when the call's third word, the open flag, is 0.
    options.extraFiles["share/events.d/local/fixture.tcl"] = kToneOnSquelchClose;
    SvxLinkNode node(options);
    node.start();

    node.setSquelch(true);
    // Waiting for the log line ensures svxlink saw the squelch open before it is closed again.
    ASSERT_TRUE(node.waitForLog("The squelch is OPEN", 5s)) << node.log();
    node.setSquelch(false);
    ASSERT_TRUE(node.waitForPtt(true, 5s)) << node.log();
    ASSERT_TRUE(node.waitForPtt(false, 5s)) << node.log();

    auto ptt = node.pttLog();
    // Exactly two changes: the key for the tone and the release after it.
    ASSERT_EQ(ptt.size(), 2u);
    EXPECT_TRUE(ptt[0].keyed);
    EXPECT_FALSE(ptt[1].keyed);
    Samples sent = node.txAudio();
    auto stretches = soundStretches(sent, SvxLinkNode::kRate);
    ASSERT_EQ(stretches.size(), 1u);
    Samples toneSent(sent.begin() + long(stretches[0].begin), sent.begin() + long(stretches[0].end));
    // The single stretch of sound must last 0.6 s within 30 ms, the 600 ms given to playTone.
    EXPECT_NEAR(double(toneSent.size()) / SvxLinkNode::kRate, 0.6, 0.03);
    EXPECT_GT(toneShare(toneSent, 1000, SvxLinkNode::kRate), 0.9);
    // Every packet of sound arrived while the transmitter was keyed.
    for (const auto& packet : node.txPackets())
        if (rms(packet.samples) > 300) {
            // Only packets with an RMS above 300 count as sound; each must fall between the key
            // time and the release time.
            EXPECT_GE(packet.at, ptt[0].at);
            EXPECT_LE(packet.at, ptt[1].at);
        }

    fs::path wav = node.folder() / "tx.wav";
    node.writeTxWav(wav);
    int rate = 0;
    // The WAV written from the transmitted audio must read back to the same samples and the same
    // rate.
    EXPECT_EQ(readWav(wav, &rate), sent);
    EXPECT_EQ(rate, SvxLinkNode::kRate);
}

}  // namespace
}  // namespace ventoria::svxtest
