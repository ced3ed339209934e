#pragma once
#ifdef _WIN32
#include <filesystem>
#include <string>
#include <system_error>

namespace ventoria::win32 {

// The portable meaning of a Windows error code: permission_denied for a denied access or a
// file held open by another (sharing or lock violation), no_space_on_device, io_error,
// no_such_file_or_directory, file_exists; any other stays a system error.
std::error_code errorCodeOf(unsigned long win32Error);

// Writes bytes into the new file temporary (never into one that exists), pushes them to the
// disk (FlushFileBuffers) and moves it over target in one step (MoveFileExW with
// MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH). On failure the temporary file is
// removed, target is untouched and the error comes back, failedAtTarget telling whether the
// move (rather than the temporary file) failed. Paths are used as UTF-16, as Windows names them.
std::error_code writeAndReplaceFile(const std::filesystem::path& temporary, const std::filesystem::path& target,
                                    const std::string& bytes, bool& failedAtTarget);

}  // namespace ventoria::win32
#endif
