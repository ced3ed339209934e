/*
 * Converts between UTF-8 text and std::filesystem::path through char8_t strings, so the narrow
 * code page plays no part, and opens files by path: on Windows through the wide-character calls,
 * with "x" done by hand.
 */
#include "platform/Utf8Path.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#endif

namespace ventoria {
namespace fs = std::filesystem;

fs::path pathFromUtf8(std::string_view text) {
    // The bytes are copied unchanged into a u8string, which the path reads as UTF-8 on every
    // system.
    return fs::path(std::u8string(text.begin(), text.end()));
}

std::string utf8Name(const fs::path& file) {
    const std::u8string text = file.u8string();
    return std::string(text.begin(), text.end());
}

std::FILE* openFile(const fs::path& file, const char* mode) {
#ifdef _WIN32
    // msvcrt's fopen knows no "x": an exclusive creation is an _O_EXCL open made into a stream.
    const std::string m(mode);
    // For example "wx+" becomes plain "w+", and the '+' turns the write-only open into a
    // read-write one.
    if (const auto x = m.find('x'); x != std::string::npos) {
        std::string plain = m;
        plain.erase(x, 1);
        int flags = _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY;
        if (plain.find('+') != std::string::npos) flags = (flags & ~_O_WRONLY) | _O_RDWR;
        const int fd = _wopen(file.c_str(), flags, _S_IREAD | _S_IWRITE);
        if (fd < 0) return nullptr;
        std::FILE* f = _fdopen(fd, plain.c_str());
        // The stream failed, so the descriptor is closed here; errno is put back because _close
        // may overwrite the value the caller reads.
        if (!f) {
            const int saved = errno;
            _close(fd);
            errno = saved;
        }
        return f;
    }
    // Widening each char on its own is exact because mode letters are ASCII.
    const std::wstring wide(m.begin(), m.end());
    return _wfopen(file.c_str(), wide.c_str());
#else
    return std::fopen(file.c_str(), mode);
#endif
}

}  // namespace ventoria
