/*
 * Starts child programs on Windows and keeps a table of them keyed by process id. The constructor
 * makes a Job object that ends its processes when its last handle closes. start() checks the
 * program and the working folder, builds a quoted command line, creates the child suspended, puts
 * it in that job and only then lets it run. Each call that reads the table takes the mutex and
 * runs refreshLocked() first, which records the exit code of children that have ended and prunes
 * the oldest ended records, closing their handles. The destructor closes the child handles and
 * then the job, which ends every child still running.
 */
#ifdef _WIN32
#include "platform/win32/Win32Processes.h"

#include <tlhelp32.h>

#include <algorithm>
#include <stdexcept>
#include <system_error>

#include "platform/Error.h"
#include "platform/win32/Utf16.h"

namespace ventoria {
namespace fs = std::filesystem;

namespace {

// Owns a handle for one scope.
struct Handle {
    // Null and INVALID_HANDLE_VALUE both mean "no handle" here: CreateToolhelp32Snapshot fails
    // with the one and OpenProcess with the other, so the destructor closes only real handles.
    HANDLE h = nullptr;
    explicit Handle(HANDLE handle) : h(handle) {}
    ~Handle() {
        if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
    // Copies are deleted so that one handle is never closed twice.
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
};

// Only these errors count as "the file is not there" (err::FileNotFound); the callers report any
// other failure as permission denied.
bool isMissing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME ||
           error == ERROR_BAD_NETPATH;
}

std::string systemMessage(DWORD error) {
    return std::system_category().message(int(error));
}

// One word for the C runtime's parser (parse_cmdline): quoted when it is empty or holds
// blanks or quotes; inside quotes, backslashes are literal unless a quote follows them, so
// those before a quote (or before the closing quote) are doubled and the quote is escaped.
void appendQuoted(std::wstring& line, const std::wstring& word) {
    // A non-empty word with no blank, tab, newline, vertical tab or quote is appended as it is, so
    // a\b stays a\b; an empty word still becomes "".
    if (!word.empty() && word.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += word;
        return;
    }
    line += L'"';
    // Counts the current run of backslashes; they are written only once the next character shows
    // whether a quote follows them.
    size_t backslashes = 0;
    for (wchar_t c : word) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            // Example: a\"b has one backslash before a quote, so 2*1+1 = 3 backslashes and then
            // the quote are written, giving "a\\\"b".
            line.append(backslashes * 2 + 1, L'\\');
        } else {
            line.append(backslashes, L'\\');
        }
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

}  // namespace

std::wstring Win32Processes::commandLine(const std::vector<std::wstring>& words) {
    std::wstring line;
    // Words are joined by single spaces; an empty list gives an empty line.
    for (size_t i = 0; i < words.size(); ++i) {
        if (i > 0) line += L' ';
        if (i == 0) {
            // The program's name is read up to the next quote, with no escapes: a file name
            // holds no quote, so it is simply enclosed.
            line += L'"';
            line += words[0];
            line += L'"';
        } else {
            appendQuoted(line, words[i]);
        }
    }
    return line;
}

Win32Processes::Win32Processes() {
    m_job = CreateJobObjectW(nullptr, nullptr);
    if (!m_job) throw std::runtime_error("processes: CreateJobObject failed: " + systemMessage(GetLastError()));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    // If the kill-on-close limit cannot be set, the job is closed and the constructor throws, so
    // no object exists whose children could outlive it.
    if (!SetInformationJobObject(m_job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        const DWORD error = GetLastError();
        CloseHandle(m_job);
        throw std::runtime_error("processes: the job cannot end its processes: " + systemMessage(error));
    }
}

Win32Processes::~Win32Processes() {
    // Closing a child's handle does not end the child; only the close of the job does that.
    for (auto& [pid, child] : m_children) CloseHandle(child.process);
    // The last handle of the job: every process still in it ends now.
    CloseHandle(m_job);
}

int32_t Win32Processes::start(const ProcessLaunch& launch) {
    if (launch.program.empty()) throw Error(err::FileNotFound, "File not found: no program given");
    std::error_code ec;
    // If fs::absolute fails, the path is used as it was given.
    fs::path program = fs::absolute(launch.program, ec);
    if (ec) program = launch.program;
    const std::string shown = win32::pathToUtf8(program);
    // The file is checked before CreateProcessW so that a missing file and a folder each get their
    // own error and message.
    const DWORD attributes = GetFileAttributesW(program.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (isMissing(error)) throw Error(err::FileNotFound, "File not found: " + shown);
        throw Error(err::PermissionDenied, "Permission denied: " + shown + ": " + systemMessage(error));
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        throw Error(err::PermissionDenied, "Permission denied: " + shown + " cannot be run");
    // With the error code overload, a folder that cannot be examined counts as missing too.
    if (!launch.workingDir.empty() && !fs::is_directory(launch.workingDir, ec))
        throw Error(err::PathNotFound, "Path not found: " + win32::pathToUtf8(launch.workingDir));

    // words[0] is the absolute program path, which commandLine() encloses in quotes as a whole.
    std::vector<std::wstring> words{program.native()};
    for (const std::string& a : launch.args) words.push_back(win32::toWide(a));
    std::wstring line = commandLine(words);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // CREATE_SUSPENDED keeps the child from running any code until it is in the job and
    // ResumeThread is called.
    DWORD flags = CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT;
    if (launch.hidden) {
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_HIDE;
        flags |= CREATE_NO_WINDOW;
    }
    PROCESS_INFORMATION info{};
    // An empty working folder passes null to CreateProcessW, so the child starts in this process's
    // current folder.
    const std::wstring folder = launch.workingDir.empty() ? std::wstring() : fs::absolute(launch.workingDir, ec).native();

    std::lock_guard lock(m_mutex);
    refreshLocked();
    // The command line is passed as a writable buffer because CreateProcessW may change its
    // contents.
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, flags, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup, &info)) {
        const DWORD error = GetLastError();
        if (isMissing(error)) throw Error(err::FileNotFound, "File not found: " + shown);
        throw Error(err::PermissionDenied, "Cannot run " + shown + ": " + systemMessage(error));
    }
    // In the job before its first instruction, so nothing it starts can escape the job.
    if (!AssignProcessToJobObject(m_job, info.hProcess)) {
        // The suspended child has not run yet; it is ended and both its handles are closed before
        // the throw, so nothing of it stays in the table.
        const DWORD error = GetLastError();
        TerminateProcess(info.hProcess, 1);
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
        throw Error(err::PermissionDenied, "Cannot run " + shown + " in the program's job: " + systemMessage(error));
    }
    // Only the process handle is kept, until the record is pruned or the object is destroyed; it
    // keeps the id from being reused while the id is a key of the table.
    ResumeThread(info.hThread);
    CloseHandle(info.hThread);
    m_children[info.dwProcessId] = Child{info.hProcess};
    return int32_t(info.dwProcessId);
}

std::optional<int32_t> Win32Processes::exitStatus(int32_t pid) {
    std::lock_guard lock(m_mutex);
    refreshLocked();
    auto it = m_children.find(DWORD(pid));
    if (it == m_children.end()) return std::nullopt;
    // An ended child keeps answering with its recorded status until pruneLocked drops it; after
    // that its id gives nullopt.
    return it->second.ended ? it->second.status : kStillActive;
}

void Win32Processes::terminate(int32_t pid, int32_t exitCode) {
    std::lock_guard lock(m_mutex);
    refreshLocked();
    auto it = m_children.find(DWORD(pid));
    if (it == m_children.end() || it->second.ended) return;
    // After the wait (at most 5000 ms), the refreshLocked of the next call records the exit code.
    if (TerminateProcess(it->second.process, UINT(exitCode))) WaitForSingleObject(it->second.process, 5000);
}

int Win32Processes::terminateByImageName(const std::string& imageName) {
    // An empty name matches nothing, so no snapshot is taken.
    if (imageName.empty()) return 0;
    const std::wstring wanted = win32::toWide(imageName);
    const DWORD self = GetCurrentProcessId();
    Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (snapshot.h == INVALID_HANDLE_VALUE) return 0;
    int count = 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.h, &entry); more; more = Process32NextW(snapshot.h, &entry)) {
        // This process and id 0 are never ended.
        if (entry.th32ProcessID == self || entry.th32ProcessID == 0) continue;
        // szExeFile is the file name of the image; compared as it is written.
        if (wanted != entry.szExeFile) continue;
        // A process that cannot be opened with terminate and wait rights is skipped and not
        // counted.
        Handle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID));
        if (!process.h) continue;
        if (TerminateProcess(process.h, 1)) {
            WaitForSingleObject(process.h, 5000);
            ++count;
        }
    }
    // The mutex is taken only after the loop, so the waits above never block other calls; the
    // refresh records any of our own children ended by the loop.
    std::lock_guard lock(m_mutex);
    refreshLocked();
    return count;
}

int32_t Win32Processes::currentProcessId() const {
    return int32_t(GetCurrentProcessId());
}

size_t Win32Processes::recordCount() {
    std::lock_guard lock(m_mutex);
    refreshLocked();
    return m_children.size();
}

void Win32Processes::refreshLocked() {
    for (auto& [pid, child] : m_children) {
        // A zero timeout tests whether the child has ended without blocking.
        if (child.ended || WaitForSingleObject(child.process, 0) != WAIT_OBJECT_0) continue;
        // If GetExitCodeProcess fails, the status stays 1.
        DWORD code = 1;
        GetExitCodeProcess(child.process, &code);
        child.ended = true;
        child.status = int32_t(code);
        // The counter only grows, so endOrder ranks the ended children by when they were seen to
        // end.
        child.endOrder = ++m_endCounter;
    }
    pruneLocked();
}

void Win32Processes::pruneLocked() {
    std::vector<std::pair<uint64_t, DWORD>> ended;
    for (const auto& [pid, child] : m_children)
        if (child.ended) ended.emplace_back(child.endOrder, pid);
    // Running children are never pruned; only ended ones beyond kMaxEndedRecords go.
    if (ended.size() <= kMaxEndedRecords) return;
    std::sort(ended.begin(), ended.end());
    // Example: 66 ended records sorted by endOrder; i runs over 0 and 1, so the two oldest are
    // closed and erased and 64 remain.
    for (size_t i = 0; i + kMaxEndedRecords < ended.size(); ++i) {
        auto it = m_children.find(ended[i].second);
        CloseHandle(it->second.process);
        m_children.erase(it);
    }
}

}  // namespace ventoria
#endif
