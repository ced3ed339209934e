#pragma once
// What the Windows tests share: a folder of their own with Italian letters in its name, and
// this test program run again as a child that does one small thing (see Win32TestChild.cpp).
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

namespace ventoria::wintest {

// The test program's own file.
std::filesystem::path selfExe();

// A fresh folder under the temporary folder, "prove_città_<pid>_<n>", removed with the object.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// The arguments that make the test program act as a child:
//   echo <file> <words...>   writes the words of its C runtime argv to file (UTF-8, each ended by '\0'), exits 0
//   exit <n>                 exits with n
//   sleep                    sleeps a minute
//   sleep-with-child <file>  starts a sleeping child of its own, writes its id to file, sleeps
//   folder <file>            writes programFolder() to file (UTF-8), exits 0
//   kill-name <name> <file>  terminateByImageName(name) of its own Win32Processes, count to file, exits 42
std::vector<std::string> childArgs(std::vector<std::string> words);

// The whole content of a file, read through its UTF-16 name.
std::string readBytes(const std::filesystem::path& file);

}  // namespace ventoria::wintest
