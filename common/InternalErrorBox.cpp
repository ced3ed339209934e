/*
 * Builds the MessageBoxRequest for an internal error in two shapes, fatal and warning. Both start
 * with the same head and the code written by strNumber.
 */
#include "common/InternalErrorBox.h"

#include "common/NumberText.h"

namespace ventoria {
namespace {
const char* const kHead = "ERRORE INTERNO CODICE ";
}

std::string formatErrorCode(int32_t code) {
    return strNumber(code);
}

MessageBoxRequest fatalInternalErrorBox(int32_t code, const std::string& label, const std::string& detail,
                                        int closingReturns) {
    MessageBoxRequest box;
    box.icon = MsgIcon::Error;
    box.buttons = MsgButtons::Ok;
    // Code 62, label "X", detail "d", closingReturns 2 give "ERRORE INTERNO CODICE  62 \rROUTINE X
    // \rd\r\rQUESTO PROGRAMMA VERRA' TERMINATO. ". The double blank comes from the head's trailing
    // blank plus the code's leading one.
    box.text = kHead + formatErrorCode(code) + " " + "\r" + "ROUTINE " + label + " " + "\r" + detail +
               std::string(closingReturns, '\r') + "QUESTO PROGRAMMA VERRA' TERMINATO. ";
    return box;
}

MessageBoxRequest warningInternalErrorBox(int32_t code, const std::string& label,
                                          const std::optional<std::string>& detail,
                                          const std::string& title) {
    MessageBoxRequest box;
    box.icon = MsgIcon::Exclamation;
    box.buttons = MsgButtons::Ok;
    box.title = title;
    box.text = kHead + formatErrorCode(code) + "\r" + "nella Routine " + label;
    // An empty detail string still adds the two returns; only nullopt leaves them out.
    if (detail) box.text += "\r\r" + *detail;
    return box;
}

}  // namespace ventoria
