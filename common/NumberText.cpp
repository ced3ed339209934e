#include "common/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>

#include "platform/Error.h"

namespace ventoria {
namespace {

[[noreturn]] void overflow() {
    throw Error(err::Overflow, "Overflow");
}
[[noreturn]] void typeMismatch() {
    throw Error(err::TypeMismatch, "Type mismatch");
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

int digitValue(char c) {
    if (isDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

// "&H..." or "&O..." starting at text[pos] ('&'). Reads the digits of the radix from pos + 2 and
// sets end to the first character after them. nullopt when the prefix is not one of the two or
// no digit follows it.
std::optional<double> radixLiteral(const std::string& text, size_t pos, size_t& end) {
    end = pos;
    if (pos + 1 >= text.size()) return std::nullopt;
    const char kind = text[pos + 1];
    int radix = 0;
    if (kind == 'H' || kind == 'h') radix = 16;
    if (kind == 'O' || kind == 'o') radix = 8;
    if (radix == 0) return std::nullopt;
    uint64_t value = 0;
    size_t i = pos + 2;
    for (; i < text.size() && digitValue(text[i]) < radix; ++i) {
        value = value * radix + digitValue(text[i]);
        if (value > 0xFFFFFFFFull) overflow();
    }
    end = i;
    if (i == pos + 2) return std::nullopt;
    if (value <= 0xFFFF) return static_cast<double>(static_cast<int16_t>(static_cast<uint16_t>(value)));
    return static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(value)));
}

// The power of ten of the first significant digit of a number written as [-]digits[.digits][e[+-]digits]
// (0 for 1 to 9.99, -1 for 0.1 to 0.99, ...); a number without a significant digit counts as small.
int64_t decimalOrder(const std::string& plain) {
    const size_t e = plain.find('e');
    const std::string mantissa = plain.substr(0, e);
    int64_t exponent = 0;
    if (e != std::string::npos) {
        size_t i = e + 1;
        const bool negative = i < plain.size() && plain[i] == '-';
        if (i < plain.size() && (plain[i] == '+' || plain[i] == '-')) ++i;
        for (; i < plain.size(); ++i)
            exponent = std::min<int64_t>(exponent * 10 + (plain[i] - '0'), 1'000'000'000);
        if (negative) exponent = -exponent;
    }
    const size_t point = std::min(mantissa.find('.'), mantissa.size());
    const size_t first = mantissa.find_first_of("123456789");
    if (first == std::string::npos) return INT64_MIN;
    const int64_t order = first < point ? int64_t(point - first) - 1 : -int64_t(first - point);
    return order + exponent;
}

// A decimal number at text[pos]: sign, digits with at most one point, exponent. Sets end after
// the part used; nullopt when there is no digit in the mantissa.
std::optional<double> decimalNumber(const std::string& text, size_t pos, size_t& end) {
    std::string plain;
    size_t i = pos;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-') plain += '-';
        ++i;
    }
    bool digits = false, point = false;
    for (; i < text.size(); ++i) {
        if (isDigit(text[i])) {
            digits = true;
            plain += text[i];
        } else if (text[i] == '.' && !point) {
            point = true;
            plain += '.';
        } else {
            break;
        }
    }
    end = i;
    if (!digits) return std::nullopt;
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
        size_t j = i + 1;
        std::string exponent = "e";
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
            exponent += text[j++];
        }
        const size_t firstDigit = j;
        while (j < text.size() && isDigit(text[j])) exponent += text[j++];
        if (j > firstDigit) {
            plain += exponent;
            end = j;
        }
    }
    double value = 0;
    auto [ptr, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Beyond the largest double or below the smallest: which one the size of the number
        // decides, not the sign of its exponent (2E+400E-00... is large, .0...01E+5 small).
        if (decimalOrder(plain) < 0) return 0.0;
        overflow();
    }
    if (ec != std::errc()) return std::nullopt;
    return value;
}

}  // namespace

double valueOf(const std::string& text) {
    std::string s;
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\n') s += c;
    size_t end = 0;
    if (!s.empty() && s[0] == '&') return radixLiteral(s, 0, end).value_or(0.0);
    return decimalNumber(s, 0, end).value_or(0.0);
}

double convertToDouble(const std::string& text) {
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) typeMismatch();
    size_t last = text.find_last_not_of(" \t");
    const std::string s = text.substr(first, last - first + 1);
    size_t end = 0;
    std::optional<double> value = s[0] == '&' ? radixLiteral(s, 0, end) : decimalNumber(s, 0, end);
    if (!value || end != s.size()) typeMismatch();
    return *value;
}

int16_t roundToInt16(double value) {
    if (!(value >= -32768.5 && value < 32767.5)) overflow();
    double whole = std::floor(value);
    const double fraction = value - whole;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
    return static_cast<int16_t>(whole);
}

std::string strNumber(int32_t value) {
    return value < 0 ? std::to_string(value) : " " + std::to_string(value);
}

std::string strNumber(double value) {
    const std::string sign = value < 0 ? "-" : " ";
    const double magnitude = std::fabs(value);
    if (magnitude == std::trunc(magnitude) && magnitude < 1e15)
        return sign + std::to_string(static_cast<int64_t>(magnitude));
    char buffer[64];
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::general, 15);
    std::string digits(buffer, ptr);
    for (char& c : digits)
        if (c == 'e') c = 'E';
    if (digits.size() > 1 && digits[0] == '0' && digits[1] == '.') digits.erase(0, 1);
    return sign + digits;
}

}  // namespace ventoria
