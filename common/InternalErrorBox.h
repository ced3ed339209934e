#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/MessageBoxes.h"

namespace ventoria {

// An error number as the program writes it: a leading blank or the minus sign (" 62", "-5").
std::string formatErrorCode(int32_t code);

// The internal-error message box of both programs. Its text starts with "ERRORE INTERNO CODICE "
// and the code as formatErrorCode writes it; it has no title of its own.
// Fatal shape (error icon): head + " \rROUTINE " + label + " \r" + detail + closing, the
// closing being closingReturns carriage returns + "QUESTO PROGRAMMA VERRA' TERMINATO. ".
MessageBoxRequest fatalInternalErrorBox(int32_t code, const std::string& label, const std::string& detail,
                                        int closingReturns = 1);
// Warning shape (exclamation icon): head + "\rnella Routine " + label, then "\r\r" + detail when
// one is given; the title only where the routine names one.
MessageBoxRequest warningInternalErrorBox(int32_t code, const std::string& label,
                                          const std::optional<std::string>& detail = std::nullopt,
                                          const std::string& title = {});

}  // namespace ventoria
