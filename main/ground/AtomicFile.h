#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

namespace ventoria {

// Error number of a path or file that cannot be used for what was asked (a folder where a file
// should be, a name in use).
inline constexpr int32_t kPathFileAccessError = 75;

// Replaces the file with the given bytes so that a crash or a power cut leaves either the old
// file or the new one: the bytes go to "<name>.tmp" in the same folder, which is flushed to disk
// and then renamed over the file. A stale temporary file from an earlier attempt is replaced.
// When any step fails the old file is untouched, a temporary file this call created is removed,
// and Error is thrown: 70 permission denied, 61 disk full, 76 path not found, 75 otherwise.
void writeFileAtomically(const std::filesystem::path& file, const std::string& bytes);

// The whole content of a file. Throws Error: 53 when it does not exist, 70 permission denied,
// 75 when it is no readable file (a folder), 57 on a read failure.
std::string readWholeFile(const std::filesystem::path& file);

}  // namespace ventoria
