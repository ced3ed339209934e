/*
 * Writes files so that either the old or the new content survives, and reads whole files, turning
 * system failures into the program's numbered Error. A write goes to "<name>.tmp", is flushed to
 * disk and then renamed over the file; a read collects the file in 4 KiB chunks. errorFor is the
 * one place where std::error_code values become error numbers and messages.
 */
#include "main/ground/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "platform/Error.h"
#include "platform/Utf8Path.h"

#ifdef _WIN32
#include "platform/win32/Win32Files.h"
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace ventoria {
namespace fs = std::filesystem;

namespace {

// The reason picks the number: permission, not-permitted and read-only become PermissionDenied, a
// full disk DiskFull, an I/O failure DeviceIo, and a missing name PathNotFound when writing but
// FileNotFound when reading; anything else stays 75, e.g. reading a missing file gives "File not
// found: <name> (<system text>)".
Error errorFor(const std::error_code& ec, const fs::path& file, bool writing) {
    int32_t number = kPathFileAccessError;
    const char* text = "Path/File access error";
    if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted ||
        ec == std::errc::read_only_file_system) {
        number = err::PermissionDenied;
        text = "Permission denied";
    } else if (ec == std::errc::no_space_on_device) {
        number = err::DiskFull;
        text = "Disk full";
    } else if (ec == std::errc::io_error) {
        number = err::DeviceIo;
        text = "Device I/O error";
    } else if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) {
        number = writing ? err::PathNotFound : err::FileNotFound;
        text = writing ? "Path not found" : "File not found";
    }
    return Error(number, std::string(text) + ": " + utf8Name(file) + " (" + ec.message() + ")");
}

// errno must be read straight after the failing call, before another call overwrites it.
std::error_code lastError() {
    return std::error_code(errno, std::generic_category());
}

#ifndef _WIN32
// Pushes the file's data from the system's cache to the disk.
bool syncToDisk(std::FILE* f) {
    return fsync(fileno(f)) == 0;
}

// Makes a rename in the folder durable; a failure here leaves a completed rename, so it is ignored.
void syncFolder(const fs::path& folder) {
    // A bare file name has an empty parent, so the current folder "." is synced.
    int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}
#endif

}  // namespace

void writeFileAtomically(const fs::path& file, const std::string& bytes) {
    fs::path temporary = file;
    temporary += ".tmp";
    std::error_code ec;
    // symlink_status looks at a link itself, not at its target; only a regular file or a link is
    // removed, and anything else in that place makes the "x" open fail.
    const fs::file_status stale = fs::symlink_status(temporary, ec);
    if (fs::is_regular_file(stale) || fs::is_symlink(stale)) fs::remove(temporary, ec);

#ifdef _WIN32
    // Windows: the same steps on UTF-16 names (CreateFileW, FlushFileBuffers, MoveFileExW).
    // A folder in the file's place is refused here, as rename() refuses it elsewhere.
    if (fs::is_directory(file, ec)) throw errorFor(std::make_error_code(std::errc::is_a_directory), file, true);
    bool atTarget = false;
    // atTarget tells whether the failure happened at the final file or at the temporary one, so
    // the error names the right file.
    const std::error_code replaced = win32::writeAndReplaceFile(temporary, file, bytes, atTarget);
    if (replaced) throw errorFor(replaced, atTarget ? file : temporary, true);
#else
    // "x": never write through a name that something else holds (a folder, a link).
    std::FILE* f = openFile(temporary, "wbx");
    if (!f) throw errorFor(lastError(), temporary, true);
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    written = written && std::fflush(f) == 0 && syncToDisk(f);
    // errno is captured before fclose can change it.
    std::error_code failure = written ? std::error_code() : lastError();
    // A close failure is reported only when nothing failed before it, so the first failure's
    // reason is the one thrown.
    if (std::fclose(f) != 0 && written) {
        written = false;
        failure = lastError();
    }
    if (!written) {
        fs::remove(temporary, ec);
        throw errorFor(failure, temporary, true);
    }
    fs::rename(temporary, file, failure);
    if (failure) {
        fs::remove(temporary, ec);
        throw errorFor(failure, file, true);
    }
    // Reached only after a successful rename.
    syncFolder(file.parent_path());
#endif
}

std::string readWholeFile(const fs::path& file) {
    std::error_code ec;
    // Checked first, so a folder is reported with its own reason rather than as a failed open or
    // read.
    if (fs::is_directory(file, ec))
        throw errorFor(std::make_error_code(std::errc::is_a_directory), file, false);
    std::FILE* f = openFile(file, "rb");
    if (!f) throw errorFor(lastError(), file, false);
    std::string bytes;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    // fread returns 0 both at the end and on an error; ferror tells them apart, and errno is read
    // before fclose.
    const bool failed = std::ferror(f) != 0;
    const std::error_code failure = failed ? lastError() : std::error_code();
    std::fclose(f);
    if (failed)
        throw Error(err::DeviceIo, "Device I/O error: " + utf8Name(file) + " (" + failure.message() + ")");
    return bytes;
}

}  // namespace ventoria
