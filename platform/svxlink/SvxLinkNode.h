#pragma once
#include <filesystem>
#include <memory>
#include <string>

#include "platform/EchoLinkSession.h"
#include "platform/EventLoop.h"

namespace ventoria {

// The node seam on a real SvxLink 19.09 node (docs/svxlink.md has the whole mapping).
//
// Ventoria speaks through its own logic of the node: its audio streams in real time into that
// logic's receiver (udp audio device, squelch on a PTY), which SvxLink links to the node's logic,
// so the node's transmitter is keyed while Ventoria holds the squelch open and connected EchoLink
// stations hear the bulletin unless EchoLink listen-only is on. The node's state comes from
// Ventoria's event script (svxlink/ventoria.tcl), which keeps a state file; listen-only is
// switched with DTMF commands on the node logic's DTMF_CTRL_PTY.
//
// A monitor thread reads the state file and the node's process; the events it finds are
// delivered on the event loop's thread by a 50 ms timer and, while a session call holds the
// thread (a clip being sent, listen-only being switched), by that call.
class SvxLinkNode : public EchoLinkConnector {
public:
    struct Settings {
        std::filesystem::path configFile;  // the node's svxlink.conf
        std::filesystem::path pidFile;     // svxlink --pidfile
        std::string program = "svxlink";   // to tell "not installed" from "not running"
        int staleMs = 5000;                // a state older than this means the script stopped
        int listenOnlyWaitMs = 5000;       // how long SvxLink may take to switch listen-only
        int listenOnlyMaxWaitMs = 30000;   // and at most, while the node's squelch holds it
    };

    SvxLinkNode(EventLoop& loop, Settings settings);
    ~SvxLinkNode() override;
    SvxLinkNode(const SvxLinkNode&) = delete;
    SvxLinkNode& operator=(const SvxLinkNode&) = delete;

    // Throws Error(429) with an Italian message naming what the sysop must fix when SvxLink is
    // not installed, not configured for Ventoria, not running, or its event script is missing,
    // of another version or stopped.
    std::unique_ptr<EchoLinkSession> createSession() override;
    // Ends the SvxLink process the sessions watched, and no other: not a restarted SvxLink,
    // not a process that took over its pid. True when it signalled that process.
    bool terminateProgram() override;
    // Why the node stopped working (SvxLink ended or restarted, its script stopped writing).
    std::string closingReason() const override;

    // Delivers the events found so far to the sessions' listeners, on the loop's thread.
    void pumpEvents();

    struct Core;

private:
    class Session;
    EventLoop& m_loop;
    std::shared_ptr<Core> m_core;
    std::unique_ptr<Timer> m_timer;
};

}  // namespace ventoria
