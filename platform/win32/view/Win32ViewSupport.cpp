/*
 * Converts text between UTF-8 and UTF-16 and OLE colours to COLORREF, and picks and creates the UI
 * font. The face is searched for once and shared by every font made.
 */
#include "platform/win32/view/Win32ViewSupport.h"

#include <cmath>

#include "platform/Form.h"

namespace ventoria::win32 {

std::wstring toWide(const std::string& utf8) {
    if (utf8.empty()) return {};
    // The first call measures and the second fills a buffer of exactly that size; empty input
    // returns earlier, as a zero-length conversion is reported as a failure.
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring out(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
    return out;
}

std::string fromWide(const std::wstring& utf16) {
    if (utf16.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), int(utf16.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), int(utf16.size()), out.data(), n, nullptr, nullptr);
    return out;
}

COLORREF toColorRef(uint32_t ole) {
    Rgb c = oleToRgb(ole);
    return RGB(c.r, c.g, c.b);
}

namespace {
int CALLBACK noteFace(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    // Returning 0 stops the enumeration at the first face found.
    return 0;
}

bool hasFace(HDC dc, const wchar_t* face) {
    LOGFONTW want{};
    want.lfCharSet = DEFAULT_CHARSET;
    lstrcpynW(want.lfFaceName, face, LF_FACESIZE);
    bool found = false;
    EnumFontFamiliesExW(dc, &want, noteFace, reinterpret_cast<LPARAM>(&found), 0);
    return found;
}
}  // namespace

const std::wstring& uiFaceName() {
    // A function-local static, so the search runs once, on first use.
    static const std::wstring face = [] {
        // The layouts were drawn for a narrow face: the condensed cut keeps captions on their lines.
        HDC dc = GetDC(nullptr);
        std::wstring chosen;
        for (const wchar_t* f : {L"DejaVu Sans Condensed", L"DejaVu Sans", L"Tahoma"})
            if (hasFace(dc, f)) {
                chosen = f;
                break;
            }
        ReleaseDC(nullptr, dc);
        return chosen;
    }();
    return face;
}

HFONT createUiFont(double points, bool bold) {
    LOGFONTW f{};
    // A negative height asks for the character height in pixels: 8.25 points give 8.25 * 96 / 72 =
    // 11, so -11; zero or negative points use 8.25.
    f.lfHeight = -int(std::lround((points > 0 ? points : 8.25) * 96.0 / 72.0));
    f.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    f.lfCharSet = DEFAULT_CHARSET;
    f.lfOutPrecision = OUT_TT_PRECIS;
    f.lfQuality = CLEARTYPE_QUALITY;
    f.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    // With an empty face GDI chooses a proportional sans face from the pitch and family.
    lstrcpynW(f.lfFaceName, uiFaceName().c_str(), LF_FACESIZE);
    return CreateFontIndirectW(&f);
}

}  // namespace ventoria::win32
