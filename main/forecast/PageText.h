#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ventoria {

// Error numbers raised by the text operations of the page parser.
inline constexpr int32_t kInvalidProcedureCall = 5;
inline constexpr int32_t kPathFileAccess = 75;

// Text operations on page bytes with the program's 1-based positions: a position is the
// index of a byte counted from 1, and a find yields 0 when the text is absent.
namespace pagetext {

// Position of `find` in `s` searching from position `start` (1-based); 0 when absent or
// when start lies past the end. An empty `find` yields `start`.
size_t instr(std::string_view s, std::string_view find, size_t start = 1);

// The text from position `start` on, `length` bytes at most. Throws Error(5) for a start
// below 1 or a negative length; a start past the end yields an empty text.
std::string mid(std::string_view s, int64_t start, int64_t length);
std::string mid(std::string_view s, int64_t start);

// The first `length` bytes. Throws Error(5) for a negative length.
std::string left(std::string_view s, int64_t length);

// The numeric value at the start of the text: blanks, tabs and line feeds are skipped
// everywhere; a sign, digits, a decimal point and an exponent (or &H / &O and hexadecimal
// or octal digits) are read, and reading stops at the first other character (0 when there
// is no number). Throws Error(6) on overflow.
double val(std::string_view s);

// Without trailing blanks.
std::string rtrim(std::string_view s);

// A number written without blanks: 13, -4, 0, 1.5, very large values as 1E+20.
std::string numberText(double value);

// True when the bytes are well-formed UTF-8.
bool isUtf8(std::string_view bytes);

// The bytes as UTF-8 text: unchanged when they are valid UTF-8, else read as Latin-1.
std::string toUtf8(std::string_view bytes);

// UTF-8 text with its first character made upper case (ASCII and Latin-1 letters).
std::string upperFirst(std::string_view utf8);

}  // namespace pagetext
}  // namespace ventoria
