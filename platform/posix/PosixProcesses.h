#pragma once
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "platform/Processes.h"

namespace ventoria {

// Processes on a POSIX system. Programs start through posix_spawn from an argument vector
// (never a shell). The children started here are kept in a table and reaped without
// blocking on every call, so none stays a zombie; their exit statuses are remembered
// (the most recent kMaxEndedRecords of them). Only a child that has not been reaped yet
// is ever signalled: its id cannot have been given to another process.
class PosixProcesses : public Processes {
public:
    static constexpr size_t kMaxEndedRecords = 64;

    // Starts the program with argv = [program, args...] in launch.workingDir; with
    // launch.hidden its standard input and output are /dev/null.
    // Throws Error(53) when the program file is missing, Error(70) when it is not an
    // executable file, Error(76) when the working folder is missing.
    int32_t start(const ProcessLaunch& launch) override;
    // The exit status of one of our children: kStillActive while it runs, the exit code
    // after it ended (128 + signal number when a signal ended it); nothing for other ids.
    std::optional<int32_t> exitStatus(int32_t pid) override;
    // SIGKILL to one of our children that still runs; anything else is left alone.
    // The exit code cannot be passed on: the child reads as ended by SIGKILL (137).
    void terminate(int32_t pid, int32_t exitCode) override;
    // SIGKILL to every process, other than this one, whose image name (the file name of
    // /proc/PID/exe, or of argv[0] when that link cannot be read) equals imageName exactly.
    // Returns how many were signalled.
    int terminateByImageName(const std::string& imageName) override;
    int32_t currentProcessId() const override;

    // Number of children in the table (running and remembered), for tests.
    size_t recordCount();

private:
    struct Child {
        bool ended = false;
        int32_t status = kStillActive;
        uint64_t endOrder = 0;
    };
    void reapLocked();
    void pruneLocked();

    std::mutex m_mutex;
    std::map<pid_t, Child> m_children;
    uint64_t m_endCounter = 0;
};

}  // namespace ventoria
