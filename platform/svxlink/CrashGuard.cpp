#include "platform/svxlink/CrashGuard.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/svxlink/AudioStreamer.h"

namespace ventoria {

namespace {

// The child runs only system calls, made through syscall(): after fork() in a threaded program
// nothing that may take a lock (malloc, stdio, sanitizer interceptors) is safe.
long sys(long n, long a = 0, long b = 0, long c = 0, long d = 0, long e = 0, long f = 0) {
    return ::syscall(n, a, b, c, d, e, f);
}

void sleepMs(long ms) {
    timespec t{ms / 1000, (ms % 1000) * 1000000L};
    while (sys(SYS_nanosleep, long(&t), long(&t)) != 0 && errno == EINTR) {
    }
}

void writeSquelchClosed(const char* pty) {
    const long fd = sys(SYS_openat, AT_FDCWD, long(pty), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    const char z = 'Z';
    sys(SYS_write, fd, long(&z), 1);
    sys(SYS_close, fd);
}

[[noreturn]] void guard(int readEnd, const char* pty, const sockaddr_in* to, const int16_t* packet,
                        size_t packetBytes, int releaseMs) {
    // The service's stop may signal the whole group: the guard finishes its release first.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    for (int s : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGQUIT}) ::sigaction(s, &ignore, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // Nothing of Ventoria's stays open here (listening sockets, files): only the pipe.
    if (readEnd != 3) {
        sys(SYS_dup3, readEnd, 3, 0);
        readEnd = 3;
    }
    if (sys(SYS_close_range, 4, ~0U, 0) != 0)
        for (long fd = 4; fd < 65536; ++fd) sys(SYS_close, fd);
    for (long fd = 0; fd < 3; ++fd) sys(SYS_close, fd);
    sys(SYS_prctl, PR_SET_NAME, long("ventoria-guard"));

    char byte;
    for (;;) {
        const long n = sys(SYS_read, readEnd, long(&byte), 1);
        if (n == 0) break;                   // Ventoria is gone
        if (n < 0 && errno != EINTR) break;  // cannot wait: release now
    }
    const long sock = sys(SYS_socket, AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    writeSquelchClosed(pty);
    const int packets = releaseMs / AudioStreamer::kPacketMs;
    for (int i = 0; i < packets; ++i) {
        if (sock >= 0)
            sys(SYS_sendto, sock, long(packet), long(packetBytes), 0, long(to), sizeof(sockaddr_in));
        // Once more half-way, in case the first change came before any audio.
        if (i == packets / 2) writeSquelchClosed(pty);
        sleepMs(AudioStreamer::kPacketMs);
    }
    sys(SYS_exit_group, 0);
    __builtin_unreachable();
}

}  // namespace

CrashGuard::CrashGuard(Target target) : m_target(std::move(target)) {
    const size_t frames = size_t(m_target.sampleRate) * AudioStreamer::kPacketMs / 1000;
    m_silence.assign(frames * size_t(m_target.channels), 0);
    start();
}

CrashGuard::~CrashGuard() {
    stop();
}

void CrashGuard::start() {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(m_target.port));
    if (inet_pton(AF_INET, m_target.host.c_str(), &to.sin_addr) != 1) return;
    const std::string pty = m_target.squelchPty.string();
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    const pid_t pid = ::fork();
    if (pid == 0) {
        guard(fds[0], pty.c_str(), &to, m_silence.data(), m_silence.size() * sizeof(int16_t), kReleaseMs);
    }
    ::close(fds[0]);
    if (pid < 0) {
        ::close(fds[1]);
        return;
    }
    m_pid = pid;
    m_pipe = fds[1];
}

void CrashGuard::stop() {
    if (m_pid <= 0) return;
    ::close(m_pipe);
    m_pipe = -1;
    // The guard streams kReleaseMs of silence and ends; it is not left behind as a zombie.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReleaseMs + 1500);
    int status = 0;
    while (::waitpid(m_pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    m_pid = -1;
}

bool CrashGuard::alive() {
    if (m_pid <= 0) return false;
    int status = 0;
    const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
    if (r == 0) return true;
    // Gone (or not ours any more): forget it.
    ::close(m_pipe);
    m_pipe = -1;
    m_pid = -1;
    return false;
}

bool CrashGuard::ensure() {
    if (alive()) return true;
    start();
    return alive();
}

}  // namespace ventoria
