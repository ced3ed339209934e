#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/ServiceNotifier.h"
#include "platform/posix/SystemdNotifier.h"
#include "platform/sim/VirtualEventLoop.h"

using namespace ventoria;
namespace fs = std::filesystem;

namespace {

// A notification socket of our own, as systemd makes one for a Type=notify service, with
// the environment that names it; everything is taken back at the end.
// With abstract set, the socket has an abstract address, named "@..." in NOTIFY_SOCKET.
class NotifySocket {
public:
    explicit NotifySocket(bool abstract = false) {
        std::mt19937_64 rng(std::random_device{}());
        const std::string name = "ventoria-notify-" + std::to_string(rng());
        m_fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        socklen_t length = sizeof(a);
        std::string p;
        if (abstract) {
            p = "@" + name;
            name.copy(a.sun_path + 1, sizeof(a.sun_path) - 2);
            length = socklen_t(offsetof(sockaddr_un, sun_path) + p.size());
        } else {
            m_path = fs::temp_directory_path() / name;
            p = m_path.string();
            p.copy(a.sun_path, sizeof(a.sun_path) - 1);
        }
        if (bind(m_fd, reinterpret_cast<sockaddr*>(&a), length) != 0) ADD_FAILURE() << "bind " << p;
        setenv("NOTIFY_SOCKET", p.c_str(), 1);
    }
    ~NotifySocket() {
        unsetenv("NOTIFY_SOCKET");
        unsetenv("WATCHDOG_USEC");
        unsetenv("WATCHDOG_PID");
        close(m_fd);
        std::error_code ec;
        if (!m_path.empty()) fs::remove(m_path, ec);
    }
    // Every message waiting on the socket.
    std::vector<std::string> received() {
        std::vector<std::string> out;
        char buf[512];
        for (;;) {
            ssize_t n = recv(m_fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n < 0) break;
            out.emplace_back(buf, size_t(n));
        }
        return out;
    }

private:
    fs::path m_path;
    int m_fd = -1;
};

// pid 0: no WATCHDOG_PID, which leaves the watchdog to whoever reads it.
void setWatchdog(const std::string& usec, pid_t pid) {
    setenv("WATCHDOG_USEC", usec.c_str(), 1);
    if (pid == 0)
        unsetenv("WATCHDOG_PID");
    else
        setenv("WATCHDOG_PID", std::to_string(pid).c_str(), 1);
}

struct CountingNotifier : ServiceNotifier {
    int interval = 0;
    std::vector<int64_t> beats;
    const VirtualEventLoop* loop = nullptr;
    void ready() override {}
    void heartbeat() override { beats.push_back(loop->nowMs()); }
    void stopping() override {}
    int heartbeatIntervalMs() const override { return interval; }
};

}  // namespace

TEST(SystemdNotifier, TellsReadyHeartbeatAndStoppingOnTheNotifySocket) {
    NotifySocket socket;
    setWatchdog("6000000", getpid());
    SystemdNotifier notifier;
    EXPECT_EQ(notifier.heartbeatIntervalMs(), 3000);
    notifier.ready();
    notifier.heartbeat();
    notifier.stopping();
    EXPECT_EQ(socket.received(), (std::vector<std::string>{"READY=1", "WATCHDOG=1", "STOPPING=1"}));
}

TEST(SystemdNotifier, ReachesASocketWithAnAbstractAddress) {
    NotifySocket socket(true);
    SystemdNotifier notifier;
    notifier.ready();
    notifier.stopping();
    EXPECT_EQ(socket.received(), (std::vector<std::string>{"READY=1", "STOPPING=1"}));
}

TEST(SystemdNotifier, WatchdogIntervalOnlyWhenTheWatchdogIsForThisProcess) {
    struct Case {
        const char* usec;
        pid_t pid;
        int expectedMs;
    };
    const Case cases[] = {
        {"6000000", getpid(), 3000},      // WatchdogSec=6
        {"360000000", getpid(), 180000},  // WatchdogSec=6min
        {"6000000", getpid() + 1, 0},     // another process's watchdog
        {"6000000", 0, 3000},             // no pid named
        {"0", getpid(), 0},
        {"niente", getpid(), 0},
        {"6000000x", getpid(), 0},
    };
    for (const Case& c : cases) {
        NotifySocket socket;
        setWatchdog(c.usec, c.pid);
        EXPECT_EQ(SystemdNotifier().heartbeatIntervalMs(), c.expectedMs) << c.usec << " pid " << c.pid;
    }
}

TEST(SystemdNotifier, ASocketThatIsGoneIsToldOnceOnStandardError) {
    setenv("NOTIFY_SOCKET", "/nonexistent/ventoria-notify", 1);
    SystemdNotifier notifier;
    testing::internal::CaptureStderr();
    notifier.ready();
    notifier.heartbeat();
    const std::string told = testing::internal::GetCapturedStderr();
    unsetenv("NOTIFY_SOCKET");
    EXPECT_NE(told.find("cannot tell systemd READY=1"), std::string::npos) << told;
    EXPECT_EQ(told.find("WATCHDOG=1"), std::string::npos) << told;
}

TEST(SystemdNotifier, OutsideSystemdDoesNothing) {
    unsetenv("NOTIFY_SOCKET");
    unsetenv("WATCHDOG_USEC");
    unsetenv("WATCHDOG_PID");
    SystemdNotifier notifier;
    EXPECT_EQ(notifier.heartbeatIntervalMs(), 0);
    notifier.ready();
    notifier.heartbeat();
    notifier.stopping();
    VirtualEventLoop loop;
    EXPECT_FALSE(ServiceHeartbeat(loop, notifier).running());
}

TEST(ServiceHeartbeat, BeatsFromTheEventLoopAtTheNotifiersInterval) {
    VirtualEventLoop loop;
    CountingNotifier notifier;
    notifier.loop = &loop;
    notifier.interval = 3000;
    ServiceHeartbeat heartbeat(loop, notifier);
    EXPECT_TRUE(heartbeat.running());
    loop.runFor(10000);
    EXPECT_EQ(notifier.beats, (std::vector<int64_t>{3000, 6000, 9000}));
}

TEST(ServiceHeartbeat, ALoopHeldByAHandlerSendsNoBeatMeanwhile) {
    VirtualEventLoop loop;
    CountingNotifier notifier;
    notifier.loop = &loop;
    notifier.interval = 1000;
    ServiceHeartbeat heartbeat(loop, notifier);
    // A handler that holds the thread for 5 s without handling events (a bulletin playing).
    loop.schedule(
        1500, [&] { loop.wait(5000, false); }, "held");
    loop.runFor(8000);
    // Nothing while the handler holds the loop; the overdue beat comes as soon as it lets go.
    EXPECT_EQ(notifier.beats, (std::vector<int64_t>{1000, 6500, 7000, 8000}));
}

TEST(ServiceHeartbeat, ABoundedWaitThatSaysItIsAliveBeatsAtTheSameInterval) {
    VirtualEventLoop loop;
    CountingNotifier notifier;
    notifier.loop = &loop;
    notifier.interval = 1000;
    {
        ServiceHeartbeat heartbeat(loop, notifier);
        // A bulletin on a node whose waits call stillAlive() every 100 ms for 5 s.
        loop.schedule(
            1500,
            [&] {
                for (int i = 0; i < 50; ++i) {
                    loop.wait(100, false);
                    loop.stillAlive();
                }
            },
            "held");
        loop.runFor(8000);
    }
    // Every second during the wait, then the timer's own beats again.
    EXPECT_EQ(notifier.beats, (std::vector<int64_t>{1000, 2000, 3000, 4000, 5000, 6000, 6500, 7000, 8000}));
    // Once the heartbeat is gone, saying alive sends nothing.
    loop.stillAlive();
    EXPECT_EQ(notifier.beats.size(), 9u);
}
