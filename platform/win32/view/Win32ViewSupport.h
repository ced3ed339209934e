#pragma once
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <string>

namespace ventoria::win32 {

// UTF-8 (the program's strings) to UTF-16 (the Win32 "W" calls) and back; invalid
// sequences become U+FFFD.
std::wstring toWide(const std::string& utf8);
std::string fromWide(const std::wstring& utf16);

// An OLE colour number (system colours resolved as the form model resolves them) as a COLORREF.
COLORREF toColorRef(uint32_t ole);

// The face every window uses: the first of "DejaVu Sans Condensed", "DejaVu Sans" and
// "Tahoma" that the system has (checked once), "" when none of them.
const std::wstring& uiFaceName();
// A font of the program's windows at that size in points (96 dpi), bold or not. The caller
// owns it (DeleteObject).
HFONT createUiFont(double points, bool bold);

}  // namespace ventoria::win32
