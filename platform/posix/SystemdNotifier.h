#pragma once
#include <string>

#include "platform/ServiceNotifier.h"

namespace ventoria {

// systemd's notification protocol: READY=1, WATCHDOG=1, STOPPING=1, each a datagram to the
// socket named by NOTIFY_SOCKET (a path, or an abstract address written with a leading '@').
// The protocol is systemd's stable interface; it is spoken here rather than through libsystemd,
// which would bring six libraries (gcrypt, lz4, zstd, lzma, ...) and about a megabyte of
// resident memory into the service for three one-line messages. The watchdog interval comes from WATCHDOG_USEC when
// WATCHDOG_PID names this process (systemd sets both for WatchdogSec=). Outside systemd
// (no NOTIFY_SOCKET) every call does nothing. A message that cannot be sent is told once on
// standard error.
class SystemdNotifier : public ServiceNotifier {
public:
    SystemdNotifier();
    void ready() override { send("READY=1"); }
    void heartbeat() override { send("WATCHDOG=1"); }
    void stopping() override { send("STOPPING=1"); }
    int heartbeatIntervalMs() const override { return m_intervalMs; }

private:
    void send(const char* state);
    int m_intervalMs = 0;
    bool m_failureTold = false;
};

}  // namespace ventoria
