#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ventoria {

// A program to start: never through a shell.
struct ProcessLaunch {
    std::filesystem::path program;
    std::vector<std::string> args;
    std::filesystem::path workingDir;
    bool hidden = true;
};

// Exit status that a process still running reports.
inline constexpr int32_t kStillActive = 259;

// Processes of the operating system, as far as the program may touch them.
class Processes {
public:
    virtual ~Processes() = default;
    // Starts the program without waiting and returns its process id.
    // Throws Error(53) when the program file is missing, Error(70) when it cannot be run.
    virtual int32_t start(const ProcessLaunch& launch) = 0;
    // Opens a process that this program started: its exit status, kStillActive while
    // it runs, or nothing when the id is not one of ours or its record is gone.
    virtual std::optional<int32_t> exitStatus(int32_t pid) = 0;
    // Terminates a process that this program started and that still runs;
    // any other id (ended, unknown, not ours) is left alone.
    virtual void terminate(int32_t pid, int32_t exitCode) = 0;
    // Terminates every running process whose image name equals imageName exactly
    // (case-sensitive), except this program itself. Returns how many were ended.
    virtual int terminateByImageName(const std::string& imageName) = 0;
    virtual int32_t currentProcessId() const = 0;
};

}  // namespace ventoria
