#pragma once
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace ventoria {

// Paths and UTF-8 text. Ventoria's texts and file names are UTF-8, but a std::filesystem::path
// made from (or read as) a std::string uses the system's narrow encoding, which on Windows is the
// ANSI code page: "città" would name another file there. These conversions are exact on every
// system; on Linux they are the plain ones.

// The path that the UTF-8 text names.
std::filesystem::path pathFromUtf8(std::string_view text);

// The path as UTF-8 text (for messages, logs and comparisons).
std::string utf8Name(const std::filesystem::path& file);

// std::fopen of a path whatever its characters (the wide-character open on Windows). The mode
// takes "x" after "w" (create only when nothing has that name, errno EEXIST otherwise) on every
// system. Returns nullptr with errno set on failure, like std::fopen.
std::FILE* openFile(const std::filesystem::path& file, const char* mode);

}  // namespace ventoria
