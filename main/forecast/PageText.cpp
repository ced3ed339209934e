/*
 * Rebuilds the program's 1-based string routines and its number reading over page bytes. instr,
 * mid and left turn 1-based positions into string_view offsets and raise error 5 for a start below
 * 1 or a negative length. val scans the text by hand into a clean string for strtod, and &H/&O
 * literals go through radixValue instead. isUtf8 decides whether toUtf8 keeps the bytes or reads
 * them as Latin-1, and upperFirst works on that UTF-8 result.
 */
#include "main/forecast/PageText.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/Error.h"

namespace ventoria::pagetext {

size_t instr(std::string_view s, std::string_view find, size_t start) {
    if (start < 1) throw Error(kInvalidProcedureCall, "Invalid procedure call or argument");
    // Example: with s = "abc", start 4 returns 0 even for an empty find, because the past-the-end
    // test comes first; start 3 with find "c" finds offset 2 and returns 3.
    if (start > s.size()) return 0;
    if (find.empty()) return start;
    size_t p = s.find(find, start - 1);
    return p == std::string_view::npos ? 0 : p + 1;
}

std::string mid(std::string_view s, int64_t start, int64_t length) {
    if (start < 1 || length < 0) throw Error(kInvalidProcedureCall, "Invalid procedure call or argument");
    // substr clamps the length, so mid("abc", 2, 10) gives "bc".
    if (static_cast<uint64_t>(start) > s.size()) return {};
    return std::string(s.substr(static_cast<size_t>(start - 1), static_cast<size_t>(length)));
}

std::string mid(std::string_view s, int64_t start) {
    if (start < 1) throw Error(kInvalidProcedureCall, "Invalid procedure call or argument");
    if (static_cast<uint64_t>(start) > s.size()) return {};
    return std::string(s.substr(static_cast<size_t>(start - 1)));
}

std::string left(std::string_view s, int64_t length) {
    if (length < 0) throw Error(kInvalidProcedureCall, "Invalid procedure call or argument");
    return std::string(s.substr(0, static_cast<size_t>(length)));
}

namespace {

bool skipped(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

// Example: &HFFFF is 65535, which fits 16 bits and becomes -1; &H10000 is 65536 and stays positive
// as a 32-bit value; &HFFFFFFFF becomes -1 through int32.
double radixValue(const std::string& digits, int radix) {
    // &H and &O numbers are 16-bit when they fit in four (hex) or six (octal) digits,
    // else 32-bit, and wrap to negative values as the program's integers do.
    uint64_t v = 0;
    for (char c : digits) {
        v = v * radix + static_cast<uint64_t>(std::isdigit(static_cast<unsigned char>(c))
                                                  ? c - '0'
                                                  : std::toupper(static_cast<unsigned char>(c)) - 'A' + 10);
        // The test runs after each digit, so a value past 32 bits throws before the 64-bit
        // accumulator could wrap.
        if (v > 0xFFFFFFFFull) throw Error(err::Overflow, "Overflow");
    }
    if (v <= 0xFFFF) return static_cast<double>(static_cast<int16_t>(static_cast<uint16_t>(v)));
    return static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(v)));
}

}  // namespace

double val(std::string_view s) {
    std::string clean;
    size_t i = 0;
    // next skips blanks and returns the byte at i without consuming it, or -1 at the end; callers
    // advance i themselves.
    auto next = [&]() -> int {
        while (i < s.size() && skipped(s[i])) ++i;
        return i < s.size() ? static_cast<unsigned char>(s[i]) : -1;
    };
    int c = next();
    if (c == '&') {
        ++i;
        int kind = std::toupper(next());
        int radix = kind == 'H' ? 16 : kind == 'O' ? 8 : 0;
        // An & not followed by H or O reads as 0. An empty digit run also gives 0 from radixValue.
        if (radix == 0) return 0;
        ++i;
        std::string digits;
        for (c = next(); c >= 0; c = next()) {
            bool ok = radix == 16 ? std::isxdigit(c) != 0 : (c >= '0' && c <= '7');
            if (!ok) break;
            digits.push_back(static_cast<char>(c));
            ++i;
        }
        return radixValue(digits, radix);
    }
    if (c == '+' || c == '-') {
        clean.push_back(static_cast<char>(c));
        ++i;
    }
    // Example: " 1 2.5x" yields clean "12.5", because blanks between digits are skipped; a second
    // point stops the reading.
    bool digits = false, point = false;
    for (c = next(); c >= 0; c = next()) {
        if (c >= '0' && c <= '9') {
            digits = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
        clean.push_back(static_cast<char>(c));
        ++i;
    }
    // A sign or a point with no digit is not a number and yields 0.
    if (!digits) return 0;
    // D counts as an exponent letter like E and is rewritten as e for strtod. When no exponent
    // digit follows, i goes back to the letter and only the mantissa is converted.
    if (c == 'e' || c == 'E' || c == 'd' || c == 'D') {
        size_t mark = i;
        std::string exponent = "e";
        ++i;
        c = next();
        if (c == '+' || c == '-') {
            exponent.push_back(static_cast<char>(c));
            ++i;
        }
        bool expDigits = false;
        for (c = next(); c >= '0' && c <= '9'; c = next()) {
            exponent.push_back(static_cast<char>(c));
            expDigits = true;
            ++i;
        }
        if (expDigits) {
            clean += exponent;
        } else {
            i = mark;
        }
    }
    errno = 0;
    double v = std::strtod(clean.c_str(), nullptr);
    // Underflow also sets ERANGE but leaves a tiny value, so only a result above 1 in magnitude
    // counts as overflow.
    if (std::isinf(v) || (errno == ERANGE && std::fabs(v) > 1.0)) throw Error(err::Overflow, "Overflow");
    return v;
}

std::string rtrim(std::string_view s) {
    size_t end = s.size();
    while (end > 0 && s[end - 1] == ' ') --end;
    return std::string(s.substr(0, end));
}

std::string numberText(double value) {
    if (value == 0) return "0";
    char buf[40];
    // %.15G keeps 15 significant digits, so 1.5 prints as 1.5 and 1e20 as 1E+20. Zero is handled
    // before this, so -0 also prints as "0".
    std::snprintf(buf, sizeof buf, "%.15G", value);
    return buf;
}

bool isUtf8(std::string_view b) {
    size_t i = 0, n = b.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(b[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        uint32_t cp;
        // Lead bytes 0x80 to 0xC1 and 0xF5 and above are refused outright; 0xC0 and 0xC1 could
        // only start overlong two-byte forms.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2, cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3, cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4, cp = c & 0x07;
        } else {
            return false;
        }
        if (n - i < len) return false;
        for (size_t k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(b[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Rejects overlong three- and four-byte forms, code points above U+10FFFF and the UTF-16
        // surrogate range.
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

std::string toUtf8(std::string_view bytes) {
    if (isUtf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (char ch : bytes) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out.push_back(ch);
        } else {
            // Each byte from 0x80 to 0xFF becomes two bytes; for example 0xE9 gives 0xC3 0xA9.
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::string upperFirst(std::string_view s) {
    std::string out(s);
    if (out.empty()) return out;
    unsigned char c0 = static_cast<unsigned char>(out[0]);
    if (c0 >= 'a' && c0 <= 'z') {
        out[0] = static_cast<char>(c0 - 'a' + 'A');
    } else if (c0 == 0xC3 && out.size() >= 2) {
        // U+00E0..U+00FE (not U+00F7, the division sign) -> U+00C0..U+00DE.
        unsigned char c1 = static_cast<unsigned char>(out[1]);
        if (c1 >= 0xA0 && c1 <= 0xBE && c1 != 0xB7) out[1] = static_cast<char>(c1 - 0x20);
        // The capital of U+00FF is U+0178, which lies outside Latin-1 and takes the two bytes C5
        // B8.
        if (c1 == 0xBF) out.replace(0, 2, "\xC5\xB8");  // y with diaeresis
    }
    return out;
}

}  // namespace ventoria::pagetext
