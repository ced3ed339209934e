#pragma once
#include <string>

namespace ventoria {

// The program keeps a few built-in texts (station call signs, the splash text, the base
// address of the download area) as strings of hexadecimal digit pairs. Pair k (from 1),
// read as a hexadecimal number, plus an offset gives the k-th character (modulo 256).
// A pair that is not hexadecimal counts by its leading hex digits (none: 0); a last single
// digit counts as a pair. The result is bytes (Latin-1).

// Offsets alternate: one for odd k, one for even k.
std::string DimmiTesto(const std::string& stored);
// One offset for every character; the updater decodes with the same algorithm.
std::string DimmiLettere2(const std::string& stored);
std::string DimmiLettere(const std::string& stored);

// The inverse, for tools and tests that make stored texts.
std::string encodeDimmiTesto(const std::string& plain);
std::string encodeDimmiLettere(const std::string& plain);

// The stored built-in texts.
namespace stored {
extern const char* const kStazioneInterna1;  // DimmiTesto
extern const char* const kStazioneInterna2;  // DimmiTesto
extern const char* const kTestoInfo;         // DimmiTesto
extern const char* const kIndirizzoBase;     // DimmiLettere2: default of the download area's address
}  // namespace stored

}  // namespace ventoria
