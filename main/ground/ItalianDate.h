#pragma once
#include <string>

#include "platform/Clock.h"

namespace ventoria {

// Dates and times as the program shows them, in Italian whatever the machine's locale.
std::string dataLunga(const LocalDateTime& t);   // "mercoledì 11 dicembre 2024"
std::string dataBreve(const LocalDateTime& t);   // "11/12/2024"
std::string oraTesto(const LocalDateTime& t);    // "19:28:05"
// The date line: split after the first blank, upper-case the first character of the day
// name and the character after the first blank of the rest (the month): "Mercoledì 11 Dicembre 2024".
std::string dataLungaMaiuscola(const std::string& longDate);

}  // namespace ventoria
