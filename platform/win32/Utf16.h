#pragma once
// The program keeps its text in UTF-8; Windows takes UTF-16. These convert between the two and
// build paths from UTF-8 (a std::filesystem::path made from a std::string on Windows would read
// the bytes in the ANSI code page, so città.ini would become cittÃ .ini).
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace ventoria::win32 {

// UTF-8 to UTF-16; an invalid byte becomes U+FFFD.
inline std::wstring toWide(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring wide(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), wide.data(), n);
    return wide;
}

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
inline std::string fromWide(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), utf8.data(), n, nullptr, nullptr);
    return utf8;
}

// A path from UTF-8 text, and the UTF-8 text of a path.
inline std::filesystem::path pathFromUtf8(std::string_view utf8) { return std::filesystem::path(toWide(utf8)); }
inline std::string pathToUtf8(const std::filesystem::path& path) { return fromWide(path.native()); }

}  // namespace ventoria::win32
#endif
