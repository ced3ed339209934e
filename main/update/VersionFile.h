#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// The version file of the maker's site and the rule that says whether the version it names is
// newer than the program's own. Pure functions: no files, no state; none of them throws.
//
// A version text is "v", one digit for the major number, ".", one digit for the minor number,
// ".", four digits for the year, e.g. "v1.0.2024". Only fixed positions are read: the 2nd
// character (major), the 4th (minor) and the last four characters (year; the whole text when it
// is shorter). A position past the end reads as empty. Positions count bytes.
namespace ventoria {

// The first line of the file's bytes: everything before the first CR or LF, all of it when there
// is none; empty for an empty file.
std::string primaRigaVersione(std::string_view contenuto);

// The number written by the leading decimal digits of the text; 0 when it starts with anything
// else or is empty. Values beyond INT32_MAX stay at INT32_MAX.
int32_t numeroIniziale(std::string_view testo);

// True when remota names a newer version than propria. With Mo, mo, Yo and Mr, mr, Yr the
// numbers (numeroIniziale) at the major, minor and year positions of the two texts, and "same
// year" meaning the last four characters are equal as text, remota is newer when:
//   1. same year, the major characters are equal as text, and mo < mr; or
//   2. same year and Mo < Mr; or
//   3. Yr > Yo.
// Any text is accepted (characters that are not digits count as 0). Never true for equal texts,
// and never true both ways.
bool versioneNuova(std::string_view propria, std::string_view remota);

}  // namespace ventoria
