// When the test program is started with "--vt-child" it is a child of a test: it does what its
// words say before any test is run (see Win32TestSupport.h) and ends.
#include <windows.h>

#include <atomic>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win32/Utf16.h"
#include "platform/posix/ProgramFolder.h"
#include "platform/win32/Win32Processes.h"
#include "tests/win32/Win32TestSupport.h"

// msvcrt's parser of the command line into argv, the one a C program's main() gets its
// arguments from; mingw-w64's headers do not declare it.
struct VtStartupInfo {
    int newMode;
};
extern "C" int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** env, int expandWildcards, VtStartupInfo* info);

namespace ventoria::wintest {
namespace fs = std::filesystem;
using win32::fromWide;
using win32::toWide;

fs::path selfExe() {
    std::wstring buffer(32768, L'\0');
    buffer.resize(GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size())));
    return fs::path(buffer);
}

TempFolder::TempFolder() {
    static std::atomic<int> counter{0};
    m_path = fs::temp_directory_path() /
             win32::pathFromUtf8("prove_citt\xC3\xA0_" + std::to_string(GetCurrentProcessId()) + "_" +
                                 std::to_string(counter++));
    fs::remove_all(m_path);
    fs::create_directories(m_path);
}

TempFolder::~TempFolder() {
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

std::vector<std::string> childArgs(std::vector<std::string> words) {
    words.insert(words.begin(), "--vt-child");
    return words;
}

std::string readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

namespace {

void writeBytes(const std::wstring& file, const std::string& bytes) {
    std::ofstream(fs::path(file), std::ios::binary) << bytes;
}

[[noreturn]] void actAsChild(const std::vector<std::wstring>& w) {
    const std::wstring mode = w.size() > 2 ? w[2] : L"";
    if (mode == L"echo" && w.size() > 3) {
        std::string out;
        for (size_t i = 4; i < w.size(); ++i) out += fromWide(w[i]) + '\0';
        writeBytes(w[3], out);
        ExitProcess(0);
    }
    if (mode == L"exit" && w.size() > 3) ExitProcess(UINT(std::stoul(w[3])));
    if (mode == L"sleep") {
        Sleep(60000);
        ExitProcess(0);
    }
    if (mode == L"sleep-with-child" && w.size() > 3) {
        // Started by hand, not through Win32Processes: it stays in the job its parent is in.
        std::wstring line = L"\"" + selfExe().native() + L"\" --vt-child sleep";
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        if (!CreateProcessW(selfExe().c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                            nullptr, &si, &pi))
            ExitProcess(3);
        writeBytes(w[3], std::to_string(pi.dwProcessId));
        Sleep(60000);
        ExitProcess(0);
    }
    if (mode == L"folder" && w.size() > 3) {
        writeBytes(w[3], win32::pathToUtf8(programFolder()));
        ExitProcess(0);
    }
    if (mode == L"kill-name" && w.size() > 4) {
        Win32Processes processes;
        const int n = processes.terminateByImageName(fromWide(w[3]));
        writeBytes(w[4], std::to_string(n));
        ExitProcess(42);
    }
    ExitProcess(2);
}

// Runs before main(), so a child never reaches the tests.
const bool g_child = [] {
    int argc = 0;
    wchar_t** argv = nullptr;
    wchar_t** env = nullptr;
    VtStartupInfo info{0};
    if (__wgetmainargs(&argc, &argv, &env, 0, &info) != 0 || argc < 2) return false;
    if (std::wstring(argv[1]) != L"--vt-child") return false;
    actAsChild(std::vector<std::wstring>(argv, argv + argc));
}();

}  // namespace
}  // namespace ventoria::wintest
