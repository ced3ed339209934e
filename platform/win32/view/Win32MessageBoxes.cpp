/*
 * Maps a MessageBoxRequest to MessageBoxW flags and maps the box's return value back to an
 * MsgAnswer. It also answers a box already on screen by posting the click of one of its buttons.
 */
#include "platform/win32/view/Win32MessageBoxes.h"

#include "platform/FormViewActions.h"

namespace ventoria {

using namespace win32;

UINT Win32MessageBoxes::flags(const MessageBoxRequest& box, bool owned) {
    // With an owner the box is application-modal to it; without one it is task-modal, disabling
    // the thread's top-level windows.
    UINT f = owned ? MB_APPLMODAL : MB_TASKMODAL;
    switch (box.icon) {
        case MsgIcon::Error:
            f |= MB_ICONERROR;
            break;
        case MsgIcon::Exclamation:
            f |= MB_ICONWARNING;
            break;
        case MsgIcon::Question:
            f |= MB_ICONQUESTION;
            break;
        case MsgIcon::Information:
            f |= MB_ICONINFORMATION;
            break;
        case MsgIcon::None:
            break;
    }
    // Yes is the default button of a Yes/No box.
    f |= box.buttons == MsgButtons::YesNo ? MB_YESNO | MB_DEFBUTTON1 : MB_OK;
    return f;
}

MsgAnswer Win32MessageBoxes::answer(const MessageBoxRequest& box, int result) {
    // For a Yes/No box, every result but IDYES is No.
    if (box.buttons == MsgButtons::YesNo) return result == IDYES ? MsgAnswer::Yes : MsgAnswer::No;
    return MsgAnswer::Ok;
}

MsgAnswer Win32MessageBoxes::show(const MessageBoxRequest& box) {
    std::wstring title = toWide(box.title.empty() ? std::string(kDefaultTitle) : box.title);
    std::wstring text = toWide(formview::withCrLf(box.text));
    int result = MessageBoxW(m_owner, text.c_str(), title.c_str(), flags(box, m_owner != nullptr));
    return answer(box, result);
}

namespace {
struct Search {
    HWND found = nullptr;
};

BOOL CALLBACK findBox(HWND hwnd, LPARAM lp) {
    wchar_t cls[16] = {};
    GetClassNameW(hwnd, cls, 16);
    // #32770 is the dialog class MessageBoxW uses; returning FALSE stops the enumeration at the
    // first visible one.
    if (IsWindowVisible(hwnd) && lstrcmpW(cls, L"#32770") == 0) {
        reinterpret_cast<Search*>(lp)->found = hwnd;
        return FALSE;
    }
    return TRUE;
}
}  // namespace

bool answerOpenMessageBox(const std::string& answer) {
    Search search;
    EnumThreadWindows(GetCurrentThreadId(), findBox, reinterpret_cast<LPARAM>(&search));
    if (!search.found) return false;
    // Any string but "Yes" or "No" asks for IDOK.
    int id = answer == "Yes" ? IDYES : answer == "No" ? IDNO : IDOK;
    HWND button = GetDlgItem(search.found, id);
    if (!button) return false;
    // As the click of the button would: the box ends with that answer.
    PostMessageW(search.found, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
    return true;
}

}  // namespace ventoria
