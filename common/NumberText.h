#pragma once
#include <cstdint>
#include <string>

namespace ventoria {

// The classic conversions between texts and numbers that the program's files rely on.

// The leading number of a text, as the classic Val finds it: blanks, tabs and line feeds are
// ignored wherever they stand; then an optional sign, digits with at most one decimal point and
// an optional exponent ("E" or "D"), or "&H" hexadecimal / "&O" octal digits. Reading stops at
// the first character that does not fit; a text without a number gives 0. A hexadecimal or
// octal value up to &HFFFF is a signed 16-bit number (&HFFFF is -1), up to &HFFFFFFFF a signed
// 32-bit one (&H8000000F is -2147483633). Throws Error(6) when the value overflows.
double valueOf(const std::string& text);

// The full conversion of a text to a floating-point number (CDbl): blanks around the number are
// allowed, the whole rest must be one decimal number (sign, digits, decimal point, exponent) or
// one "&H"/"&O" literal read as valueOf reads it. Throws Error(13) for a text that is no number
// and Error(6) on overflow.
double convertToDouble(const std::string& text);

// Rounds to a 16-bit integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4).
// Throws Error(6) outside -32768..32767.
int16_t roundToInt16(double value);

// A number as Str writes it: a leading blank when not negative, else its "-". Whole values
// below 1E15 in plain digits; others with up to 15 significant digits, no zero before the
// decimal point (" .5") and an exponent from 1E15 upward and below 1E-4 (" 1E+15", " 1E-05").
std::string strNumber(double value);
std::string strNumber(int32_t value);

}  // namespace ventoria
