/*
 * Formats a LocalDateTime as Italian text from fixed day and month tables, so the machine's locale
 * plays no part, and capitalises the day and month of a long date such as the one dataLunga
 * returns.
 */
#include "main/ground/ItalianDate.h"

#include <cctype>
#include <cstdio>

namespace ventoria {

namespace {
const char* const kGiorni[] = {"domenica", "lunedì", "martedì", "mercoledì", "giovedì", "venerdì", "sabato"};
const char* const kMesi[] = {"gennaio", "febbraio", "marzo",     "aprile",  "maggio",   "giugno",
                             "luglio",  "agosto",   "settembre", "ottobre", "novembre", "dicembre"};

void upperAt(std::string& s, size_t i) {
    // The cast to unsigned char keeps bytes above 127 from reaching toupper as negative values; an
    // index past the end does nothing.
    if (i < s.size()) s[i] = char(std::toupper(static_cast<unsigned char>(s[i])));
}
}  // namespace

std::string dataLunga(const LocalDateTime& t) {
    // Folds any weekday into 0..6, negative ones too: -1 gives (-1 + 7) % 7 = 6, "sabato".
    int wd = (t.weekday % 7 + 7) % 7;
    // A month outside 1..12 shows as "gennaio" instead of reading past the table.
    int m = (t.month >= 1 && t.month <= 12) ? t.month - 1 : 0;
    return std::string(kGiorni[wd]) + " " + std::to_string(t.day) + " " + kMesi[m] + " " + std::to_string(t.year);
}

std::string dataBreve(const LocalDateTime& t) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", t.day, t.month, t.year);
    return buf;
}

std::string oraTesto(const LocalDateTime& t) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    return buf;
}

std::string dataLungaMaiuscola(const std::string& longDate) {
    size_t blank = longDate.find(' ');
    if (blank == std::string::npos) {
        std::string one = longDate;
        upperAt(one, 0);
        return one;
    }
    std::string first = longDate.substr(0, blank + 1);
    std::string second = longDate.substr(blank + 1);
    upperAt(first, 0);
    size_t b2 = second.find(' ');
    // b2 is the blank after the day number, so b2 + 1 is the month's first letter: from "11
    // dicembre 2024", b2 = 2 and the 'd' is upper-cased.
    if (b2 != std::string::npos) upperAt(second, b2 + 1);
    return first + second;
}

}  // namespace ventoria
