#pragma once
#include <cstdint>
#include <filesystem>

namespace ventoria {

// True when the file exists with a length above 0. A file "is missing" when it does not
// exist or is empty, and an empty file found there is deleted. Never throws.
bool fileIsPresent(const std::filesystem::path& file);

// The length of the file in bytes; 0 when it is missing or cannot be read. Never throws.
std::uintmax_t fileLength(const std::filesystem::path& file);

// Deletes a file whether or not it exists; reports nothing.
void EliminaFile(const std::filesystem::path& file);

}  // namespace ventoria
