/*
 * Exercises Win32Processes against real child processes. Each test starts this same test program
 * with "--vt-child" words (built by childArgs), so the child does one small thing: echo its argv
 * to a file, exit with a code, sleep, start a grandchild, write its folder, or end processes by
 * image name. The test then checks the outcome through files in the fixture's TempFolder and
 * through exitStatus. waitForEnd polls exitStatus while it reports kStillActive. Other tests call
 * commandLine's quoting directly, check the error numbers of failed starts, and check the pruning
 * of ended records and that processes the object did not start are left alone.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "platform/Error.h"
#include "platform/posix/ProgramFolder.h"
#include "platform/win32/Utf16.h"
#include "platform/win32/Win32Processes.h"
#include "tests/win32/Win32TestSupport.h"

namespace ventoria {
namespace {
namespace fs = std::filesystem;
using wintest::childArgs;
using wintest::readBytes;
using wintest::selfExe;

// Bounded polling for a real child to end; returns its last status.
std::optional<int32_t> waitForEnd(Processes& p, int32_t pid) {
    // The first read comes before the loop, so a child that has already ended, or a pid the object
    // does not know (nullopt), returns without any sleep.
    std::optional<int32_t> st = p.exitStatus(pid);
    // The limit is 1000 polls of 10 ms, about ten seconds. A child still running after that
    // returns kStillActive, so the caller's comparison fails instead of hanging the test.
    for (int i = 0; i < 1000 && st == kStillActive; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        st = p.exitStatus(pid);
    }
    return st;
}

// Waits (bounded) until a process that is not ours has ended; false when it still runs.
bool endsWithin(DWORD pid, DWORD ms) {
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!h) return true;  // gone already
    // A timeout and a failed wait both give false, meaning "still runs".
    const bool ended = WaitForSingleObject(h, ms) == WAIT_OBJECT_0;
    CloseHandle(h);
    return ended;
}

class Win32ProcessesTest : public ::testing::Test {
protected:
    ProcessLaunch child(std::vector<std::string> words, fs::path program = selfExe()) {
        // The working folder is the fixture's temporary folder, so relative file names the child
        // writes land there.
        return ProcessLaunch{std::move(program), childArgs(std::move(words)), m_dir.path(), true};
    }
    // A copy of the test program under another name, in a folder of its own.
    fs::path copyAs(const std::string& folder, const std::string& name) {
        // pathFromUtf8 turns the UTF-8 names with accented letters into the wide path Windows
        // needs.
        const fs::path dir = m_dir.path() / win32::pathFromUtf8(folder);
        fs::create_directories(dir);
        const fs::path to = dir / win32::pathFromUtf8(name);
        // With default options copy_file throws when the target exists, so each folder and name
        // pair can be copied only once per test.
        fs::copy_file(selfExe(), to);
        return to;
    }
    // m_dir is declared before m_processes, so it is destroyed after it: the folder is removed
    // only once the Win32Processes object has gone.
    wintest::TempFolder m_dir;
    Win32Processes m_processes;
};

TEST_F(Win32ProcessesTest, ArgumentsReachTheChildsArgvExactly) {
    // Each word probes a quoting edge case: an empty word, a lone quote, trailing backslashes,
    // backslashes before a quote, a UNC prefix, a tab, accented UTF-8 letters and shell
    // metacharacters. "*.txt" must arrive unexpanded because the child asks its runtime not to
    // expand wildcards.
    const std::vector<std::string> words{
        "plain",
        "two words",
        "",
        "say \"ciao\"",
        "\"",
        "back\\slash",
        "ends with backslash\\",
        "C:\\Program Files\\",
        "slashes before quote\\\\\"x",
        "\\\\server\\share",
        "tab\there",
        "perch\xC3\xA8 citt\xC3\xA0 cos\xC3\xAC \xC3\xB2 \xC3\xB9 \xC3\x88",
        "%PATH% & | < > ^ $(x) ;",
        "*.txt",
    };
    const fs::path out = m_dir.path() / win32::pathFromUtf8("argv_ricevuti.bin");
    // In echo mode the first word after "echo" is the output file, and every later word is echoed
    // back.
    std::vector<std::string> args{"echo", win32::pathToUtf8(out)};
    args.insert(args.end(), words.begin(), words.end());
    const int32_t pid = m_processes.start(child(args));
    ASSERT_EQ(waitForEnd(m_processes, pid), 0);

    std::string expected;
    // Each word is followed by one NUL, so the empty word contributes just "\0". For the words
    // {"a", ""} the expected bytes are "a\0\0".
    for (const std::string& w : words) expected += w + '\0';
    EXPECT_EQ(readBytes(out), expected);
}

TEST_F(Win32ProcessesTest, CommandLineFollowsTheRuntimesQuotingRules) {
    struct Case {
        std::vector<std::wstring> words;
        std::wstring line;
    };
    const Case cases[] = {
        {{L"C:\\a b\\p.exe"}, L"\"C:\\a b\\p.exe\""},
        {{L"p", L"x", L""}, L"\"p\" x \"\""},
        {{L"p", L"a\\b", L"a b\\"}, L"\"p\" a\\b \"a b\\\\\""},
        {{L"p", L"a\\\"b"}, L"\"p\" \"a\\\\\\\"b\""},
        {{L"p", L"\u00e8 \u00e0"}, L"\"p\" \"\u00e8 \u00e0\""},
    };
    for (const Case& c : cases) EXPECT_EQ(Win32Processes::commandLine(c.words), c.line);
}

TEST_F(Win32ProcessesTest, ExitStatusIsReadAndRunsInTheWorkingFolder) {
    // 258 and 260 sit on either side of 259, the Windows STILL_ACTIVE value. Both are above one
    // byte, so the status is checked as a full number.
    for (int32_t code : {0, 1, 7, 258, 260}) {
        const int32_t pid = m_processes.start(child({"exit", std::to_string(code)}));
        EXPECT_EQ(waitForEnd(m_processes, pid), code);
    }
    // The working folder: a relative file name given to the child lands in it.
    const int32_t pid = m_processes.start(child({"echo", "relativo.bin", "qui"}));
    ASSERT_EQ(waitForEnd(m_processes, pid), 0);
    EXPECT_EQ(readBytes(m_dir.path() / "relativo.bin"), std::string("qui") + '\0');
}

TEST_F(Win32ProcessesTest, StartFailuresCarryTheirNumbers) {
    // The file has an .exe name but text content, so the start is expected to fail with
    // PermissionDenied rather than FileNotFound.
    std::ofstream(m_dir.path() / "non_eseguibile.exe") << "not a program";
    struct Case {
        fs::path program;
        fs::path workingDir;
        int32_t number;
    };
    // The cases are a missing program with an accented name, a missing parent folder, a
    // non-program, a folder given as the program, and a valid program with a missing working
    // folder (PathNotFound).
    const Case cases[] = {
        {m_dir.path() / win32::pathFromUtf8("mancante_citt\xC3\xA0.exe"), m_dir.path(), err::FileNotFound},
        {m_dir.path() / "cartella_mancante" / "p.exe", m_dir.path(), err::FileNotFound},
        {m_dir.path() / "non_eseguibile.exe", m_dir.path(), err::PermissionDenied},
        {m_dir.path(), m_dir.path(), err::PermissionDenied},
        {selfExe(), m_dir.path() / "mancante", err::PathNotFound},
    };
    for (const Case& c : cases) {
        try {
            m_processes.start(ProcessLaunch{c.program, {}, c.workingDir, true});
            ADD_FAILURE() << "no error for " << win32::pathToUtf8(c.program);
        } catch (const Error& e) {
            EXPECT_EQ(e.number(), c.number) << win32::pathToUtf8(c.program) << ": " << e.what();
        }
    }
    // A failed start must leave no record behind.
    EXPECT_EQ(m_processes.recordCount(), 0u);
}

TEST_F(Win32ProcessesTest, RunningChildIsTerminatedWithTheGivenCode) {
    const int32_t pid = m_processes.start(child({"sleep"}));
    // The "sleep" child sleeps for a minute, so it is surely still running here.
    EXPECT_EQ(m_processes.exitStatus(pid), kStillActive);
    m_processes.terminate(pid, 9);
    EXPECT_EQ(waitForEnd(m_processes, pid), 9);
    // Ended: left alone, its status kept.
    m_processes.terminate(pid, 5);
    EXPECT_EQ(m_processes.exitStatus(pid), 9);
}

TEST_F(Win32ProcessesTest, ProcessNotStartedHereIsNeverTouched) {
    // Started by hand: not in our table.
    std::wstring line = L"\"" + selfExe().native() + L"\" --vt-child sleep";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(selfExe().c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                               nullptr, &si, &pi));
    const int32_t other = int32_t(pi.dwProcessId);
    // A pid the object did not start gives nullopt, not a status.
    EXPECT_EQ(m_processes.exitStatus(other), std::nullopt);
    m_processes.terminate(other, 1);
    // Zero and negative pids must also be ignored without error.
    m_processes.terminate(0, 1);
    m_processes.terminate(-1, 1);
    // A zero-timeout wait returning WAIT_TIMEOUT proves the process survived all three terminate
    // calls.
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), DWORD(WAIT_TIMEOUT)) << "still running";
    // The test ends its own process and closes both handles from CreateProcessW.
    TerminateProcess(pi.hProcess, 0);
    WaitForSingleObject(pi.hProcess, 5000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

TEST_F(Win32ProcessesTest, EndedRecordsArePruned) {
    std::vector<int32_t> pids;
    // n children are started; each one exits with its index as the status.
    const size_t n = Win32Processes::kMaxEndedRecords + 4;
    for (size_t i = 0; i < n; ++i) pids.push_back(m_processes.start(child({"exit", std::to_string(i)})));
    for (int32_t pid : pids) waitForEnd(m_processes, pid);
    // After every child has ended, only kMaxEndedRecords records remain, and the last child
    // started is among them with status n - 1.
    EXPECT_EQ(m_processes.recordCount(), Win32Processes::kMaxEndedRecords);
    EXPECT_EQ(m_processes.exitStatus(pids.back()), int32_t(n - 1));
}

TEST_F(Win32ProcessesTest, TerminateByImageNameMatchesExactlyAndNeverItself) {
    // The process id plus a random number make the image name unique to this run, so no unrelated
    // process shares it.
    const std::string n = std::to_string(GetCurrentProcessId()) + "_" + std::to_string(std::random_device{}() % 100000);
    const std::string name = "vtImg_" + n + ".exe";
    // Three copies of the program: one with the exact name, one differing only in case, and one
    // with a longer name.
    const int32_t matching = m_processes.start(child({"sleep"}, copyAs("a", name)));
    const int32_t otherCase = m_processes.start(child({"sleep"}, copyAs("b", "VTIMG_" + n + ".exe")));
    const int32_t longer = m_processes.start(child({"sleep"}, copyAs("c", "vtImg_" + n + "0.exe")));

    // Neither a prefix nor another case is the name.
    EXPECT_EQ(m_processes.terminateByImageName("vtImg_" + n), 0);
    EXPECT_EQ(m_processes.terminateByImageName("vtimg_" + n + ".exe"), 0);

    // A process of that very name ends the others of its name and stays alive itself.
    const fs::path count = m_dir.path() / "contati.txt";
    // The killer is itself a copy with the same exact name. It writes the count of processes it
    // ended and exits 42, which shows it survived its own call.
    const int32_t killer = m_processes.start(child({"kill-name", name, win32::pathToUtf8(count)}, copyAs("d", name)));
    EXPECT_EQ(waitForEnd(m_processes, killer), 42);
    EXPECT_EQ(readBytes(count), "1");
    // The matching process ends with status 1, the code terminateByImageName ends processes with.
    EXPECT_EQ(waitForEnd(m_processes, matching), 1);
    EXPECT_EQ(m_processes.exitStatus(otherCase), kStillActive);
    EXPECT_EQ(m_processes.exitStatus(longer), kStillActive);

    // The upper-case name now matches only otherCase.
    EXPECT_EQ(m_processes.terminateByImageName("VTIMG_" + n + ".exe"), 1);
    EXPECT_EQ(waitForEnd(m_processes, otherCase), 1);
    m_processes.terminate(longer, 0);
}

TEST_F(Win32ProcessesTest, ChildrenAndTheirChildrenEndWithTheProcessesObject) {
    const fs::path grandchildFile = m_dir.path() / "nipote.txt";
    DWORD childPid = 0;
    {
        // The inner scope destroys this object while its child and grandchild still run.
        Win32Processes processes;
        // The child starts the grandchild by itself, not through Win32Processes, and writes the
        // grandchild's pid to the file.
        childPid = DWORD(processes.start(child({"sleep-with-child", win32::pathToUtf8(grandchildFile)})));
        // Waits up to five seconds for the grandchild's pid to appear.
        for (int i = 0; i < 500 && readBytes(grandchildFile).empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_FALSE(readBytes(grandchildFile).empty());
        EXPECT_EQ(processes.exitStatus(int32_t(childPid)), kStillActive);
    }
    const DWORD grandchildPid = DWORD(std::stoul(readBytes(grandchildFile)));
    // Both must end within five seconds of the object's destruction, including the grandchild that
    // Win32Processes never started.
    EXPECT_TRUE(endsWithin(childPid, 5000));
    EXPECT_TRUE(endsWithin(grandchildPid, 5000));
}

TEST_F(Win32ProcessesTest, ProgramFolderIsTheFolderOfTheRunningProgram) {
    EXPECT_EQ(programFolder(), selfExe().parent_path());
    // A copy in a folder with Italian letters tells its own folder.
    const fs::path copy = copyAs("programma perch\xC3\xA9 \xC3\xA0\xC3\xA8\xC3\xAC\xC3\xB2\xC3\xB9", "copia.exe");
    const fs::path out = m_dir.path() / "cartella.txt";
    const int32_t pid = m_processes.start(child({"folder", win32::pathToUtf8(out)}, copy));
    ASSERT_EQ(waitForEnd(m_processes, pid), 0);
    EXPECT_EQ(readBytes(out), win32::pathToUtf8(copy.parent_path()));
}

TEST_F(Win32ProcessesTest, CurrentProcessIdIsOurs) {
    EXPECT_EQ(m_processes.currentProcessId(), int32_t(GetCurrentProcessId()));
}

}  // namespace
}  // namespace ventoria
