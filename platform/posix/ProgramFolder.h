#pragma once
#include <filesystem>

namespace ventoria {

// The folder the running program's file is in (its installation folder), or the current folder
// when the system does not tell where the program's file is.
std::filesystem::path programFolder();

}  // namespace ventoria
