#pragma once
#include <string>

#include "platform/MessageBoxes.h"
#include "platform/win32/view/Win32ViewSupport.h"

namespace ventoria {

// Message boxes as MessageBoxW: the icon, OK or Yes/No, the title (the default one when
// empty) and the text with its "\r\n", "\r" or "\n" line ends as line breaks, all from UTF-8.
// Modal to the thread's windows (or to owner, when given); show() returns the answer, as the
// Qt boxes do: Yes/No boxes answer Yes or No (closing one without choosing answers No), OK
// boxes answer Ok.
class Win32MessageBoxes : public MessageBoxes {
public:
    explicit Win32MessageBoxes(HWND owner = nullptr) : m_owner(owner) {}
    MsgAnswer show(const MessageBoxRequest& box) override;

    // The MessageBoxW flags for a request, and the answer for what MessageBoxW returned.
    static UINT flags(const MessageBoxRequest& box, bool owned);
    static MsgAnswer answer(const MessageBoxRequest& box, int result);

private:
    HWND m_owner;
};

// Answers the message box this thread has on screen as a person would click it: "Yes",
// "No" or "OK". False when none is open or it has no such button.
bool answerOpenMessageBox(const std::string& answer);

}  // namespace ventoria
