// The join on Debian's own svxlink.conf, then the real svxlink with it: the staged
// ventoria-headless --collega-svxlink works in a root folder that holds a copy of the shipped
// configuration (its sound card and PTT swapped for UDP audio and a PTY, as a test rig does), then
// svxlink runs that configuration with its system paths taken into the root, and Ventoria's
// backend keys the node through it. --scollega-svxlink gives the rigged file back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "LoopbackAddress.h"
#include "SvxLinkNode.h"
#include "backend/VentoriaBackendSupport.h"
#include "platform/sim/VirtualEventLoop.h"
#include "platform/svxlink/SvxLinkNode.h"

namespace ventoria::svxtest {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Replaces the first occurrence after `from` (an index); fails the test when it is missing.
std::string replaceAfter(std::string s, const std::string& what, const std::string& with, size_t from = 0) {
    size_t at = s.find(what, from);
    if (at == std::string::npos) throw std::logic_error("not in the file: " + what);
    return s.replace(at, what.size(), with);
}

std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

struct CommandRun {
    int status = -1;
    std::string out;
};

// Runs the staged ventoria-headless with the arguments; its standard output and error together.
CommandRun runCommand(const std::vector<std::string>& args, const fs::path& outFile) {
    std::vector<std::string> all = {VENTORIA_HEADLESS};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = ::fork();
    if (child == 0) {
        int fd = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    CommandRun r;
    ::waitpid(child, &r.status, 0);
    r.out = readAll(outFile);
    return r;
}

int freeUdpPort() {
    int s = bindUdp("127.0.0.1", 0);
    int p = localPort(s);
    ::close(s);
    return p;
}

// svxlink started on a configuration file, ended (SIGTERM, then SIGKILL) by the destructor.
class SvxLinkProcess {
public:
    SvxLinkProcess(const fs::path& config, const fs::path& folder) : m_folder(folder) {
        std::vector<std::string> args = {SvxLinkNode::kProgram, "--config=" + config.string(),
                                         "--logfile=" + log().string(), "--pidfile=" + pidFile().string()};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const pid_t parent = ::getpid();
        m_pid = ::fork();
        if (m_pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) ::_exit(127);
            int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            if (::chdir(m_folder.c_str()) != 0) ::_exit(127);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }
    ~SvxLinkProcess() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGTERM);
        for (int i = 0; i < 200; ++i) {
            if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) return;
            std::this_thread::sleep_for(25ms);
        }
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    fs::path log() const { return m_folder / "svxlink.log"; }
    fs::path pidFile() const { return m_folder / "svxlink.pid"; }
    bool waitForLog(const std::string& text, std::chrono::milliseconds timeout) const {
        for (auto until = Clock::now() + timeout; Clock::now() < until; std::this_thread::sleep_for(20ms))
            if (readAll(log()).find(text) != std::string::npos) return true;
        return false;
    }

private:
    fs::path m_folder;
    pid_t m_pid = -1;
};

// The transmitter's PTT line: 'T' keyed, 'R' released, read from the PTY svxlink made.
class PttLine {
public:
    explicit PttLine(const fs::path& pty) {
        m_fd = ::open(pty.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        termios tio{};
        if (m_fd >= 0 && ::tcgetattr(m_fd, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::tcsetattr(m_fd, TCSANOW, &tio);
        }
    }
    ~PttLine() {
        if (m_fd >= 0) ::close(m_fd);
    }
    bool open() const { return m_fd >= 0; }
    // Reads the line until it reaches the state; true when it did within the time.
    bool waitFor(bool keyed, std::chrono::milliseconds timeout) {
        for (auto until = Clock::now() + timeout; Clock::now() < until;) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0) {
                char buf[64];
                ssize_t n = ::read(m_fd, buf, sizeof buf);
                for (ssize_t i = 0; i < n; ++i)
                    if (buf[i] == 'T' || buf[i] == 'R') m_keyed = buf[i] == 'T';
            }
            if (m_keyed == keyed) return true;
        }
        return m_keyed == keyed;
    }
    bool keyed() const { return m_keyed; }

private:
    int m_fd = -1;
    bool m_keyed = false;
};

TEST(SvxLinkJoinNode, DebiansConfigurationJoinedByTheCommandKeysTheNodeThroughVentoria) {
    if (!SvxLinkNode::installed()) GTEST_SKIP() << SvxLinkNode::kProgram << " is not installed";
    if (!fs::exists("/etc/svxlink/svxlink.conf")) GTEST_SKIP() << "no shipped svxlink.conf";
    std::string base = (fs::temp_directory_path() / "ventoria-collega-nodo-XXXXXX").string();
    ASSERT_TRUE(::mkdtemp(base.data()));
    const fs::path root = base;
    struct Cleanup {
        fs::path root;
        ~Cleanup() {
            std::error_code ec;
            if (!std::getenv("VENTORIA_KEEP_SVXLINK")) fs::remove_all(root, ec);
        }
    } cleanup{root};

    // The shipped files, copied into the root; SvxLink's share folder is a copy made of links,
    // as the fixture makes it, so that its events.d/local is the root's own.
    const fs::path etc = root / "etc/svxlink";
    fs::create_directories(etc);
    fs::copy("/etc/svxlink/svxlink.conf", etc / "svxlink.conf");
    fs::copy("/etc/svxlink/svxlink.d", etc / "svxlink.d", fs::copy_options::recursive);
    if (fs::exists("/etc/default/svxlink")) {
        fs::create_directories(root / "etc/default");
        fs::copy("/etc/default/svxlink", root / "etc/default/svxlink");
    }
    if (::geteuid() != 0) {
        // Without root the state folder can only be given to the user running the test.
        const passwd* me = ::getpwuid(::geteuid());
        ASSERT_NE(me, nullptr);
        writeAll(root / "etc/default/svxlink", std::string("RUNASUSER=") + me->pw_name + "\n");
    }
    const fs::path share = root / "usr/share/svxlink";
    fs::create_directories(share / "events.d");
    fs::create_directories(share / "sounds/en_US");
    fs::create_symlink("/usr/share/svxlink/events.tcl", share / "events.tcl");
    fs::create_directory_symlink("/usr/share/svxlink/modules.d", share / "modules.d");
    for (const auto& e : fs::directory_iterator("/usr/share/svxlink/events.d"))
        if (e.path().extension() == ".tcl")
            fs::create_symlink(e.path(), share / "events.d" / e.path().filename());

    // The rig: the sound card's receiver and transmitter as UDP audio, the PTT on a PTY, EchoLink
    // with a call sign and password it accepts, on a loopback address of its own, with no directory server
    // but loopback.
    const int rxPort = freeUdpPort();
    const int txSocket = bindUdp("127.0.0.1", 0);
    ASSERT_GE(txSocket, 0);
    struct CloseTx {
        int fd;
        ~CloseTx() { ::close(fd); }
    } closeTx{txSocket};
    std::string conf = readAll(etc / "svxlink.conf");
    const size_t rx1 = conf.find("[Rx1]"), tx1 = conf.find("[Tx1]");
    ASSERT_NE(rx1, std::string::npos);
    ASSERT_NE(tx1, std::string::npos);
    conf = replaceAfter(conf, "AUDIO_DEV=alsa:plughw:0", "AUDIO_DEV=udp:127.0.0.1:" + std::to_string(rxPort),
                        rx1);
    conf = replaceAfter(conf, "AUDIO_DEV=alsa:plughw:0",
                        "AUDIO_DEV=udp:127.0.0.1:" + std::to_string(localPort(txSocket)), conf.find("[Tx1]"));
    conf = replaceAfter(conf, "PTT_TYPE=NONE", "PTT_TYPE=PTY\nPTT_PTY=" + (root / "ptt").string(),
                        conf.find("[Tx1]"));
    writeAll(etc / "svxlink.conf", conf);
    LoopbackAddress echoLinkAddress;
    std::string echoLink = readAll(etc / "svxlink.d/ModuleEchoLink.conf");
    echoLink = replaceAfter(echoLink, "SERVERS=servers.echolink.org",
                            "SERVERS=127.0.0.1\nBIND_ADDR=" + echoLinkAddress.text());
    echoLink = replaceAfter(echoLink, "CALLSIGN=MYCALL-L", "CALLSIGN=IQ0TST-L");
    echoLink = replaceAfter(echoLink, "PASSWORD=MyPass", "PASSWORD=prova");
    writeAll(etc / "svxlink.d/ModuleEchoLink.conf", echoLink);
    const std::string rigged = readAll(etc / "svxlink.conf");

    // The join, by the command, as a sysop runs it (FILE is the default one).
    const CommandRun join =
        runCommand({"--collega-svxlink", "--radice", root.string()}, root / "collega.txt");
    ASSERT_TRUE(WIFEXITED(join.status) && WEXITSTATUS(join.status) == 0) << join.out;
    EXPECT_NE(join.out.find("systemctl restart svxlink ventoria"), std::string::npos) << join.out;
    EXPECT_NE(join.out.find("--scollega-svxlink"), std::string::npos) << join.out;
    const std::string joined = readAll(etc / "svxlink.conf");
    EXPECT_NE(joined.find("\nLOGICS=SimplexLogic,VentoriaLogic\nLINKS=VentoriaLink\n"), std::string::npos);
    EXPECT_NE(joined.find("CONNECT_LOGICS=SimplexLogic:91,VentoriaLogic:92\n"), std::string::npos);
    const fs::path link = share / "events.d/local/ventoria.tcl";
    ASSERT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readAll(link), readAll(fs::path(VENTORIA_SOURCE_DIR) / "svxlink/ventoria.tcl"))
        << "the staged folder's event script";
    const CommandRun again =
        runCommand({"--collega-svxlink", "--radice", root.string()}, root / "collega2.txt");
    EXPECT_EQ(WEXITSTATUS(again.status), 0) << again.out;
    EXPECT_NE(again.out.find("Nessuna modifica"), std::string::npos) << again.out;
    EXPECT_EQ(readAll(etc / "svxlink.conf"), joined);

    // svxlink on that configuration, its system paths taken into the root.
    std::string running =
        replaceAll(joined, "/var/lib/ventoria/", (root / "var/lib/ventoria").string() + "/");
    running = replaceAll(running, "/usr/share/svxlink/", share.string() + "/");
    writeAll(etc / "svxlink-prova.conf", running);
    SvxLinkProcess svx(etc / "svxlink-prova.conf", root);
    ASSERT_TRUE(svx.waitForLog("Ventoria state file", 20s)) << readAll(svx.log());
    ASSERT_TRUE(svx.waitForLog("VentoriaLogic: Ventoria voice logic ready", 5s)) << readAll(svx.log());
    ASSERT_TRUE(svx.waitForLog("Activating link VentoriaLink", 5s)) << readAll(svx.log());
    EXPECT_EQ(readAll(svx.log()).find("Initialization failed"), std::string::npos) << readAll(svx.log());
    for (auto until = Clock::now() + 5s; !fs::exists(root / "ptt") && Clock::now() < until;)
        std::this_thread::sleep_for(20ms);
    PttLine ptt(root / "ptt");
    ASSERT_TRUE(ptt.open()) << readAll(svx.log());
    ASSERT_TRUE(ptt.waitFor(false, 10s)) << "the node was keyed before Ventoria";

    VirtualEventLoop loop;
    ventoria::SvxLinkNode::Settings settings;
    settings.configFile = etc / "svxlink-prova.conf";
    settings.pidFile = svx.pidFile();
    settings.program = SvxLinkNode::kProgram;
    ventoria::SvxLinkNode connector(loop, settings);
    std::unique_ptr<EchoLinkSession> session;
    for (auto until = Clock::now() + 10s; !session;) {
        try {
            session = connector.createSession();
        } catch (const std::exception& e) {
            if (Clock::now() > until) FAIL() << e.what() << "\n" << readAll(svx.log());
            std::this_thread::sleep_for(100ms);
        }
    }
    EXPECT_EQ(session->localStation().callsign, "IQ0TST-L");

    session->setPTTControl(true);
    EXPECT_TRUE(ptt.waitFor(true, 5s)) << readAll(svx.log());
    session->setPTTControl(false);
    EXPECT_TRUE(ptt.waitFor(false, 5s)) << readAll(svx.log());
    session.reset();

    // The leave gives back the rigged file byte for byte.
    const CommandRun leave =
        runCommand({"--scollega-svxlink", "--radice", root.string()}, root / "scollega.txt");
    EXPECT_EQ(WEXITSTATUS(leave.status), 0) << leave.out;
    EXPECT_EQ(readAll(etc / "svxlink.conf"), rigged);
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
}

}  // namespace
}  // namespace ventoria::svxtest
