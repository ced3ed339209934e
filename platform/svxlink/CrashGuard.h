#pragma once
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace ventoria {

// Releases the node's transmitter when Ventoria dies while it keys it, even by SIGKILL.
//
// SvxLink keys the node while the squelch of Ventoria's receiver is open, and its receiver acts
// on squelch changes only while audio flows in: once Ventoria's stream stops, nothing inside
// SvxLink can close that squelch. The guard is a small child process forked at the start of a
// session that holds the read end of a pipe whose write end only Ventoria holds. When Ventoria
// ends, however it ends, the pipe reads end-of-file and the guard does what Ventoria's own
// release does: it writes 'Z' on the squelch PTY and streams silence into the receiver, then
// exits. No DTMF command is involved, so no module of the node can take it, and nothing is
// said on the air. After a clean end the same steps find the squelch already closed and change
// nothing.
class CrashGuard {
public:
    struct Target {
        std::string host = "127.0.0.1";
        int port = 0;
        int sampleRate = 16000;
        int channels = 1;
        std::filesystem::path squelchPty;
    };
    // How long the guard streams silence after 'Z': SvxLink takes the squelch change with the
    // audio that follows it.
    static constexpr int kReleaseMs = 400;

    // Starts the guard; alive() tells whether that worked.
    explicit CrashGuard(Target target);
    // Lets the guard run its release and waits for it (bounded).
    ~CrashGuard();
    CrashGuard(const CrashGuard&) = delete;
    CrashGuard& operator=(const CrashGuard&) = delete;

    // True while the guard process is there to release the transmitter.
    bool alive();
    // Starts a new guard when the last one is gone; true when one is alive afterwards.
    bool ensure();
    pid_t pid() const { return m_pid; }

private:
    void start();
    void stop();

    Target m_target;
    std::vector<int16_t> m_silence;  // one packet, made before fork: the child allocates nothing
    pid_t m_pid = -1;
    int m_pipe = -1;  // write end, close-on-exec: no other program Ventoria starts inherits it
};

}  // namespace ventoria
