#pragma once
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Processes.h"

namespace ventoria {

// Processes on Windows. Programs start through CreateProcessW with the program named apart
// and a command line quoted so that the C runtime's argv of the child is exactly
// [program, args...] (never a shell). Every child is put in one Job object of this object,
// closed with it, that kills what is left in it (KILL_ON_JOB_CLOSE): no child outlives the
// program. The handle of each child stays open while it is in the table, so its id cannot
// be given to another process before the table forgets it (the most recent kMaxEndedRecords
// ended children are remembered).
class Win32Processes : public Processes {
public:
    static constexpr size_t kMaxEndedRecords = 64;

    Win32Processes();
    ~Win32Processes() override;
    Win32Processes(const Win32Processes&) = delete;
    Win32Processes& operator=(const Win32Processes&) = delete;

    // Throws Error(53) when the program file is missing, Error(70) when it is no program that
    // can be run (a folder, not an executable), Error(76) when the working folder is missing.
    // With launch.hidden a console program gets no console window and a windowed one starts hidden.
    int32_t start(const ProcessLaunch& launch) override;
    // GetExitCodeProcess of one of our children: kStillActive while it runs; nothing for other ids.
    std::optional<int32_t> exitStatus(int32_t pid) override;
    // TerminateProcess with exitCode for one of our children that still runs; waits (at most
    // 5 s) until it has ended, so that exitStatus() tells exitCode at once. Others are left alone.
    void terminate(int32_t pid, int32_t exitCode) override;
    // TerminateProcess (exit code 1) of every process, other than this one, whose image name
    // (the .exe file name as the system lists it, "EchoLink.exe") equals imageName exactly,
    // case included; waits (at most 5 s each) until they have ended. Returns how many ended.
    int terminateByImageName(const std::string& imageName) override;
    int32_t currentProcessId() const override;

    // Number of children in the table (running and remembered), for tests.
    size_t recordCount();

    // The command line that makes the C runtime's argv of a program exactly these words.
    static std::wstring commandLine(const std::vector<std::wstring>& words);

private:
    struct Child {
        HANDLE process = nullptr;
        bool ended = false;
        int32_t status = kStillActive;
        uint64_t endOrder = 0;
    };
    void refreshLocked();
    void pruneLocked();

    HANDLE m_job = nullptr;
    std::mutex m_mutex;
    std::map<DWORD, Child> m_children;
    uint64_t m_endCounter = 0;
};

}  // namespace ventoria
#endif
