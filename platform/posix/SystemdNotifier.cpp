#include "platform/posix/SystemdNotifier.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string_view>

namespace ventoria {

namespace {

// A whole unsigned number, or nothing.
bool parseUnsigned(std::string_view text, uint64_t& value) {
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

// The watchdog interval systemd gives this process, in microseconds, or 0: WATCHDOG_USEC,
// when WATCHDOG_PID is not set or names this process.
uint64_t watchdogMicroseconds() {
    const char* usec = std::getenv("WATCHDOG_USEC");
    uint64_t value = 0;
    if (!usec || !parseUnsigned(usec, value)) return 0;
    if (const char* pid = std::getenv("WATCHDOG_PID")) {
        uint64_t p = 0;
        if (!parseUnsigned(pid, p) || p != uint64_t(getpid())) return 0;
    }
    return value;
}

// Sends one datagram to the socket NOTIFY_SOCKET names: a path, or an abstract address
// written with a leading '@'. 0 when there is no such socket to tell, otherwise -errno.
int notify(std::string_view state) {
    const char* name = std::getenv("NOTIFY_SOCKET");
    if (!name || !*name) return 0;
    const std::string_view address(name);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    if ((address[0] != '/' && address[0] != '@') || address.size() >= sizeof(a.sun_path))
        return -EAFNOSUPPORT;
    address.copy(a.sun_path, address.size());
    if (address[0] == '@') a.sun_path[0] = '\0';
    const socklen_t length =
        socklen_t(offsetof(sockaddr_un, sun_path) + address.size() + (address[0] == '/' ? 1 : 0));
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -errno;
    ssize_t sent;
    do {
        sent = sendto(fd, state.data(), state.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&a),
                      length);
    } while (sent < 0 && errno == EINTR);
    const int error = sent < 0 ? errno : 0;
    close(fd);
    return -error;
}

}  // namespace

SystemdNotifier::SystemdNotifier() {
    const uint64_t usec = watchdogMicroseconds();
    if (usec > 0) m_intervalMs = int(std::clamp<uint64_t>(usec / 2000, 1, uint64_t(24) * 3600 * 1000));
}

void SystemdNotifier::send(const char* state) {
    const int r = notify(state);
    if (r < 0 && !m_failureTold) {
        m_failureTold = true;
        std::cerr << "Ventoria: cannot tell systemd " << state << ": " << std::strerror(-r) << std::endl;
    }
}

}  // namespace ventoria
