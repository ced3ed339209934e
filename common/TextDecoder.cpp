/*
 * Turns built-in texts kept as hex digit pairs back into bytes, and makes such texts from plain
 * ones. decode and encode share one loop: position k counts from 1, and an offset function gives
 * the shift for k, which decode adds and encode subtracts, modulo 256. A text decodes correctly
 * only with the offset function it was encoded with.
 */
#include "common/TextDecoder.h"

#include <cstdint>
#include <cstdio>

namespace ventoria {

namespace {

// Every stored text depends on these values: changing one makes the stored texts decode to other
// bytes.
constexpr int kOddOffset = 17;
constexpr int kEvenOffset = 29;
constexpr int kLettereOffset = 23;

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The value of a pair by its leading hexadecimal digits.
int pairValue(const std::string& s, size_t pos) {
    int v = 0;
    // At most two digits are read: "4G" gives 4, "G4" gives 0, and a lone last digit "7" gives 7.
    for (size_t i = pos; i < pos + 2 && i < s.size(); ++i) {
        int d = hexDigit(s[i]);
        if (d < 0) break;
        v = v * 16 + d;
    }
    return v;
}

template <typename Offset>
std::string decode(const std::string& stored, Offset offset) {
    std::string out;
    out.reserve(stored.size() / 2 + 1);
    size_t k = 1;
    for (size_t pos = 0; pos < stored.size(); pos += 2, ++k)
        out.push_back(char(uint8_t((pairValue(stored, pos) + offset(k)) & 0xFF)));
    return out;
}

template <typename Offset>
std::string encode(const std::string& plain, Offset offset) {
    std::string out;
    size_t k = 1;
    for (char c : plain) {
        char buf[3];
        // Byte 0x05 at k = 1 becomes (5 − 17) & 0xFF = 0xF4, printed "F4", which decode turns back
        // into 0x05.
        std::snprintf(buf, sizeof buf, "%02X", unsigned((uint8_t(c) - offset(k++)) & 0xFF));
        out += buf;
    }
    return out;
}

int testoOffset(size_t k) { return k % 2 ? kOddOffset : kEvenOffset; }
int lettereOffset(size_t) { return kLettereOffset; }

}  // namespace

std::string DimmiTesto(const std::string& stored) { return decode(stored, testoOffset); }
std::string DimmiLettere2(const std::string& stored) { return decode(stored, lettereOffset); }
std::string DimmiLettere(const std::string& stored) { return decode(stored, lettereOffset); }
std::string encodeDimmiTesto(const std::string& plain) { return encode(plain, testoOffset); }
std::string encodeDimmiLettere(const std::string& plain) { return encode(plain, lettereOffset); }

namespace stored {
// "QX2BBB-L", "QX2BBB-R"
const char* const kStazioneInterna1 = "403B212531251C2F";
const char* const kStazioneInterna2 = "403B212531251C35";
// "Bollettino meteo vocale per nodi EchoLink"
const char* const kTestoInfo =
    "31525B4F5457634C5D520F50545754520F595E46504F54035F4861035D52534C0F28524B5E2F58515A";
// "https://ventoria.example.org/download/"
const char* const kIndirizzoBase = "515D5D595C2318185F4E575D585B524A174E614A5659554E17585B50184D58605755584A4D18";
}  // namespace stored

}  // namespace ventoria
