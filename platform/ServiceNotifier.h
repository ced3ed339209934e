#pragma once
#include <cstdint>
#include <memory>

namespace ventoria {

class EventLoop;
class Timer;

// What the service manager that runs the program is told: started, alive, stopping.
// Implementations never throw; without a service manager every call does nothing.
class ServiceNotifier {
public:
    virtual ~ServiceNotifier() = default;
    // The program has started and serves.
    virtual void ready() = 0;
    // The program is alive: its event loop still turns.
    virtual void heartbeat() = 0;
    // The program is ending.
    virtual void stopping() = 0;
    // How often heartbeat() has to come, in milliseconds: half of the manager's watchdog
    // interval. 0 when no watchdog watches the program.
    virtual int heartbeatIntervalMs() const = 0;
};

// The heartbeats, sent from the event loop: a timer at the notifier's interval, so that a
// loop that stops turning stops them too and the manager's watchdog sees it; and, at the same
// interval, from bounded waits that hold the loop's thread (EventLoop::stillAlive). Without a
// watchdog no timer is made.
class ServiceHeartbeat {
public:
    ServiceHeartbeat(EventLoop& loop, ServiceNotifier& notifier);
    ~ServiceHeartbeat();
    ServiceHeartbeat(const ServiceHeartbeat&) = delete;
    ServiceHeartbeat& operator=(const ServiceHeartbeat&) = delete;
    bool running() const { return m_timer != nullptr; }

private:
    EventLoop& m_loop;
    std::unique_ptr<Timer> m_timer;
    int64_t m_lastMs = 0;
};

}  // namespace ventoria
