#pragma once
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/win32/Utf16.h"

#include <cstdint>
#include <string>

namespace ventoria::win32 {

// An OLE colour number (system colours resolved as the form model resolves them) as a COLORREF.
COLORREF toColorRef(uint32_t ole);

// The face every window uses: the first of "DejaVu Sans Condensed", "DejaVu Sans" and
// "Tahoma" that the system has (checked once), "" when none of them.
const std::wstring& uiFaceName();
// A font of the program's windows at that size in points (96 dpi), bold or not. The caller
// owns it (DeleteObject).
HFONT createUiFont(double points, bool bold);

// The header of a 32-bit top-down DIB of w x h pixels (the pictures drawn and the screenshots).
inline BITMAPINFO topDownBitmapInfo(int w, int h) {
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(bmi.bmiHeader);
    bmi.bmiHeader.biWidth = w;
    bmi.bmiHeader.biHeight = -h;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    return bmi;
}

}  // namespace ventoria::win32
