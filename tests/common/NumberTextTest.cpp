/*
 * Checks the number-text helpers. valueOf reads the leading number and ignores the rest;
 * convertToDouble needs the whole text to be one number; roundToInt16 rounds halves to even within
 * 16 bits; strNumber writes a blank or a sign first. Failures come as Error exceptions, which
 * errorNumberOf turns into their number.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "common/NumberText.h"
#include "platform/Error.h"

namespace ventoria {
namespace {

// Returns 0 when f throws nothing, so a call that succeeds never matches an error number.
int errorNumberOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const Error& e) {
        return e.number();
    }
    return 0;
}

TEST(NumberText, ValueOfFindsTheLeadingNumber) {
    // The cases show these rules. Blanks between digits are dropped ("1 2 3" is 123), and D works
    // as an exponent letter like E. An incomplete exponent is ignored. "&H" with up to four digits
    // is a signed 16-bit value ("&HFFFF" is -1), while five to eight digits make 32 bits
    // ("&H10000" is 65536).
    const std::pair<const char*, double> cases[] = {
        {"", 0},
        {"abc", 0},
        {"42", 42},
        {"  42abc", 42},
        {"1 2 3", 123},
        {"-3", -3},
        {"+7", 7},
        {"- 5", -5},
        {"2.5", 2.5},
        {".5", 0.5},
        {"1.2.3", 1.2},
        {"1e3", 1000},
        {"1D2", 100},
        {"1e", 1},
        {"1e+", 1},
        {"--5", 0},
        {"&H10", 16},
        {"&hc0ffc0", 12648384},
        {"&HFFFF", -1},
        {"&H8000", -32768},
        {"&H10000", 65536},
        {"&H8000000F", -2147483633},
        {"&HFFFFFFFF", -1},
        {"&O17", 15},
        {"&H", 0},
        {"&Hxyz", 0},
        {"&X1", 0},
        {"&H1G", 1},
        {"1e-400", 0},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_DOUBLE_EQ(valueOf(text), expected) << '"' << text << '"';
}

TEST(NumberText, ValueOfOverflows) {
    // A ninth hex digit goes past 32 bits, and a decimal beyond the range of a double overflows
    // too.
    EXPECT_EQ(errorNumberOf([] { valueOf("&H100000000"); }), err::Overflow);
    EXPECT_EQ(errorNumberOf([] { valueOf("1e400"); }), err::Overflow);
}

// Beyond the range of a double the size of the number decides between overflow and 0, whatever
// the sign of its exponent.
TEST(NumberText, ValueOfOutOfRangeByTheSizeOfTheNumber) {
    const std::string many(400, '0');
    // "2" followed by 316 twos is about 2.2e316, past the largest double. "1" and 400 zeros is
    // 1e400: still 1e350 after E-50, but 1e100 after E-300.
    EXPECT_EQ(errorNumberOf([&] { valueOf("\t+2" + std::string(316, '2') + "E-00"); }), err::Overflow);
    EXPECT_EQ(errorNumberOf([&] { valueOf("1" + many + "E-50"); }), err::Overflow);
    EXPECT_EQ(errorNumberOf([&] { valueOf("-1" + many + "E-9"); }), err::Overflow);
    EXPECT_DOUBLE_EQ(valueOf("1" + many + "E-300"), 1e100);
    // The fraction is 1e-401, so times 1e5 it is 1e-396, below the smallest double, and the result
    // is 0. A zero mantissa stays 0 even with a huge exponent.
    EXPECT_EQ(valueOf("." + many + "1E+5"), 0.0);
    EXPECT_EQ(valueOf("-0." + many + "5D+70"), 0.0);
    EXPECT_EQ(valueOf("0" + many + "E+999999999999"), 0.0);
}

TEST(NumberText, ConvertToDoubleAcceptsOnlyAWholeNumberText) {
    const std::pair<const char*, double> good[] = {
        {"12648384", 12648384},
        {" 12648384 ", 12648384},
        {"&HC0FFC0", 12648384},
        {"&H8000000F", -2147483633},
        {"-2147483633", -2147483633},
        {"+15", 15},
        {"1.5", 1.5},
        {"1e3", 1000},
        {"&O777", 511},
        {"7.", 7},
    };
    for (const auto& [text, expected] : good) EXPECT_DOUBLE_EQ(convertToDouble(text), expected) << text;
    // Inner blanks and trailing letters, which valueOf accepts, give TypeMismatch here, as does
    // text with no digits.
    for (const char* bad : {"", "   ", "abc", "12abc", "1 2", "&H", "&HG", "&Z1", "1e", "-", "."})
        EXPECT_EQ(errorNumberOf([&] { convertToDouble(bad); }), err::TypeMismatch) << '"' << bad << '"';
    EXPECT_EQ(errorNumberOf([] { convertToDouble("1e999"); }), err::Overflow);
}

TEST(NumberText, RoundsHalvesToTheEvenNeighbour) {
    // 2.5 and -2.5 go to 2 and -2, and 3.5 goes to 4. -32768.5 rounds to the even -32768 and fits;
    // 32767.5 would give 32768, past 16 bits.
    const std::pair<double, int16_t> cases[] = {
        {2.5, 2}, {3.5, 4},       {-2.5, -2},         {0.4, 0},
        {0.6, 1}, {1999.6, 2000}, {-32768.5, -32768}, {32767.4, 32767},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(roundToInt16(value), expected) << value;
    EXPECT_EQ(errorNumberOf([] { roundToInt16(32767.5); }), err::Overflow);
    EXPECT_EQ(errorNumberOf([] { roundToInt16(NAN); }), err::Overflow);
}

TEST(NumberText, StrWritesALeadingBlankOrTheSign) {
    EXPECT_EQ(strNumber(int32_t{62}), " 62");
    EXPECT_EQ(strNumber(int32_t{0}), " 0");
    // The unsigned constant becomes a negative int32, which gets "-" in place of the blank.
    EXPECT_EQ(strNumber(static_cast<int32_t>(0x80040F14u)), "-2147217644");
    // Fractions lose the 0 before the point, and at most 15 significant digits are written. Large
    // or small values switch to E form with a signed exponent of at least two digits.
    const std::pair<double, const char*> cases[] = {
        {-2147483633.0, "-2147483633"},   {12648384.0, " 12648384"}, {0.5, " .5"},     {-0.25, "-.25"},
        {1.0 / 3.0, " .333333333333333"}, {1e15, " 1E+15"},          {1e-5, " 1E-05"}, {1234.5, " 1234.5"},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(strNumber(value), expected) << value;
}

}  // namespace
}  // namespace ventoria
