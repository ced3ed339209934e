#ifdef _WIN32
#include <windows.h>

#include <string>

#include "platform/posix/ProgramFolder.h"

namespace ventoria {

// Windows: the folder of the running .exe, from GetModuleFileNameW (the path may be longer
// than MAX_PATH, so the buffer grows until the name fits).
std::filesystem::path programFolder() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
        if (n == 0) return std::filesystem::current_path();
        if (n < buffer.size()) {
            buffer.resize(n);
            return std::filesystem::path(buffer).parent_path();
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace ventoria
#endif
