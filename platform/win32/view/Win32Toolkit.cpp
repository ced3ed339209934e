/*
 * Shows forms as Win32FormView windows on the toolkit's loop, reports the primary screen size and
 * forwards the answering of an open message box.
 */
#include "platform/win32/view/Win32Toolkit.h"

#include "platform/win32/view/Win32FormView.h"

namespace ventoria {

std::unique_ptr<ShownForm> Win32Toolkit::show(Form& form, ShownForm* owner) {
    // owner must be a ShownView<Win32FormView> made by show, because the cast is not checked.
    auto* ownerView = owner ? &static_cast<ShownView<Win32FormView>*>(owner)->view : nullptr;
    return std::make_unique<ShownView<Win32FormView>>(form, m_loop, ownerView);
}

std::optional<std::pair<int, int>> Win32Toolkit::screenPixels() {
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    if (w <= 0 || h <= 0) return std::nullopt;
    return std::make_pair(w, h);
}

bool Win32Toolkit::answerOpenBox(const std::string& answer) { return answerOpenMessageBox(answer); }

}  // namespace ventoria
