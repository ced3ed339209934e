#pragma once
#include <filesystem>
#include <string>

namespace ventoria {

// Finds a file below the program folder without regard to letter case, as the program
// names its voice clips ("\vento\pNNE.WAV" finds "vento/pnne.wav"). relative uses "\" or
// "/" as separators. Returns the existing path, or the composed path when none matches.
// Never leaves the folder: a relative path with ".." or a root is refused (composed path
// returned, which does not exist).
std::filesystem::path findNoCase(const std::filesystem::path& folder, const std::string& relative);

// The presence test of the program's files: exists with length > 0 (found without regard
// to letter case); an empty file found there is deleted.
bool voiceFilePresent(const std::filesystem::path& folder, const std::string& relative);

}  // namespace ventoria
