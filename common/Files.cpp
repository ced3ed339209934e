/*
 * Small file checks built on the error_code overloads of std::filesystem, so failures give false
 * or 0 instead of exceptions. fileIsPresent also deletes a zero-length file.
 */
#include "common/Files.h"

#include <system_error>

namespace ventoria {
namespace fs = std::filesystem;

bool fileIsPresent(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return false;
    std::uintmax_t length = fs::file_size(file, ec);
    if (ec) return false;
    if (length > 0) return true;
    // An empty file counts as missing and is removed. A failure to remove it is ignored.
    fs::remove(file, ec);
    return false;
}

std::uintmax_t fileLength(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return 0;
    std::uintmax_t length = fs::file_size(file, ec);
    return ec ? 0 : length;
}

void EliminaFile(const fs::path& file) {
    std::error_code ec;
    // A folder of that name is not a file: it stays.
    if (fs::is_directory(fs::symlink_status(file, ec))) return;
    fs::remove(file, ec);
}

}  // namespace ventoria
