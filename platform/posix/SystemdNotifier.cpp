#include "platform/posix/SystemdNotifier.h"

#include <systemd/sd-daemon.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iostream>

namespace ventoria {

SystemdNotifier::SystemdNotifier() {
    uint64_t usec = 0;
    if (sd_watchdog_enabled(0, &usec) > 0 && usec > 0)
        m_intervalMs = int(std::clamp<uint64_t>(usec / 2000, 1, uint64_t(24) * 3600 * 1000));
}

void SystemdNotifier::send(const char* state) {
    const int r = sd_notify(0, state);
    if (r < 0 && !m_failureTold) {
        m_failureTold = true;
        std::cerr << "Ventoria: cannot tell systemd " << state << ": " << std::strerror(-r) << std::endl;
    }
}

}  // namespace ventoria
