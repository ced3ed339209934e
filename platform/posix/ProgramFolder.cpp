/*
 * Finds the folder of the running executable from the /proc/self/exe link, else the current
 * folder.
 */
#include "platform/posix/ProgramFolder.h"

namespace ventoria {

std::filesystem::path programFolder() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path() : exe.parent_path();
}

}  // namespace ventoria
