#pragma once
#include <string>
#include <string_view>

namespace ventoria {

// What the system adds to the name of a program file: Windows finds programs by ".exe".
#ifdef _WIN32
inline constexpr std::string_view kEstensioneProgramma = ".exe";
#else
inline constexpr std::string_view kEstensioneProgramma = "";
#endif

// The file name of one of the program folder's programs ("wget119" is "wget119.exe" on Windows).
// Downloads of a program fetch this name too: the site keeps each system's build under its own.
inline std::string programFile(std::string_view name) {
    return std::string(name) + std::string(kEstensioneProgramma);
}

}  // namespace ventoria
