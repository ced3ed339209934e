#pragma once
// Inline, so that the core's atomic files use it with no link to the Windows platform library.
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

namespace ventoria::win32 {

// The portable meaning of a Windows error code: permission_denied for a denied access or a
// file held open by another (sharing or lock violation), no_space_on_device, io_error,
// no_such_file_or_directory, file_exists; any other stays a system error.
inline std::error_code errorCodeOf(unsigned long win32Error) {
    switch (win32Error) {
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT:
            return std::make_error_code(std::errc::permission_denied);
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return std::make_error_code(std::errc::no_space_on_device);
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_BAD_NETPATH:
            return std::make_error_code(std::errc::no_such_file_or_directory);
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return std::make_error_code(std::errc::file_exists);
        case ERROR_CRC:
        case ERROR_READ_FAULT:
        case ERROR_WRITE_FAULT:
        case ERROR_IO_DEVICE:
            return std::make_error_code(std::errc::io_error);
        default:
            return std::error_code(int(win32Error), std::system_category());
    }
}

// Writes bytes into the new file temporary (never into one that exists), pushes them to the
// disk (FlushFileBuffers) and moves it over target in one step (MoveFileExW with
// MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH). On failure the temporary file is
// removed, target is untouched and the error comes back, failedAtTarget telling whether the
// move (rather than the temporary file) failed. Paths are used as UTF-16, as Windows names them.
inline std::error_code writeAndReplaceFile(const std::filesystem::path& temporary,
                                           const std::filesystem::path& target, const std::string& bytes,
                                           bool& failedAtTarget) {
    failedAtTarget = false;
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return errorCodeOf(GetLastError());
    DWORD failure = 0;
    size_t done = 0;
    while (failure == 0 && done < bytes.size()) {
        const DWORD chunk = DWORD(std::min<size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr))
            failure = GetLastError();
        else if (written == 0)
            failure = ERROR_WRITE_FAULT;
        done += written;
    }
    if (failure == 0 && !FlushFileBuffers(file)) failure = GetLastError();
    if (!CloseHandle(file) && failure == 0) failure = GetLastError();
    if (failure == 0 &&
        !MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        failure = GetLastError();
        failedAtTarget = true;
    }
    if (failure == 0) return {};
    DeleteFileW(temporary.c_str());
    return errorCodeOf(failure);
}

}  // namespace ventoria::win32
#endif
