/*
 * Reads the wide command line as UTF-8 arguments and, when a windowed program lacks standard
 * output or error, sends those streams to its parent's console.
 */
#ifdef _WIN32
#include "platform/win32/Win32CommandLine.h"

#include <cstdio>
#include <iostream>

#include "platform/win32/Utf16.h"

#include <shellapi.h>

namespace ventoria::win32 {

std::vector<std::string> utf8Arguments() {
    std::vector<std::string> out;
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (words == nullptr) return out;
    for (int i = 0; i < count; ++i) out.push_back(fromWide(words[i]));
    LocalFree(words);
    return out;
}

namespace {

// A handle counts as given only when it exists and Windows can name its file type; an unknown type
// is treated as missing.
bool usable(DWORD which) {
    HANDLE h = GetStdHandle(which);
    return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
}

}  // namespace

void attachParentConsole() {
    const bool out = usable(STD_OUTPUT_HANDLE), err = usable(STD_ERROR_HANDLE);
    if (out && err) return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    SetConsoleOutputCP(CP_UTF8);
    // Only a stream without a usable handle is reopened, so a given pipe or file is kept; clear()
    // resets the stream's error flags.
    if (!out && std::freopen("CONOUT$", "w", stdout)) std::cout.clear();
    if (!err && std::freopen("CONOUT$", "w", stderr)) std::cerr.clear();
}

}  // namespace ventoria::win32
#endif
