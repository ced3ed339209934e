// The number conversions of the settings files (Val, CDbl, rounding to 16 bits, Str), and the
// page parser's own Val on the same text: the two readings of a number must agree.
//
// Input: a text.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "common/NumberText.h"
#include "main/forecast/PageText.h"
#include "platform/Error.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace ventoria;

namespace {

// The value, or nothing when the conversion throws the error number `expected`.
template <class Conversion>
std::optional<double> valueOr(Conversion conversion, int32_t expected) {
    try {
        return conversion();
    } catch (const Error& e) {
        FUZZ_CHECK(e.number() == expected);
        return std::nullopt;
    }
}

bool sameValue(double a, double b) {
    // Results in the range where doubles lose precision (below DBL_MIN) may differ in their last bits.
    return a == b || (std::fabs(a) < DBL_MIN && std::fabs(b) < DBL_MIN);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(fuzz::bytes(data, size));

    // Val: the settings files' reading and the page parser's reading agree, errors included.
    const std::optional<double> val = valueOr([&] { return valueOf(text); }, err::Overflow);
    const std::optional<double> pageVal = valueOr([&] { return pagetext::val(text); }, err::Overflow);
    FUZZ_CHECK(val.has_value() == pageVal.has_value());
    if (val) FUZZ_CHECK(sameValue(*val, *pageVal));
    if (val) FUZZ_CHECK(std::isfinite(*val));

    // CDbl: a text it takes whole is the number Val finds at its start.
    std::optional<double> cdbl;
    try {
        cdbl = convertToDouble(text);
    } catch (const Error& e) {
        FUZZ_CHECK(e.number() == err::TypeMismatch || e.number() == err::Overflow);
    }
    if (!cdbl) return 0;
    FUZZ_CHECK(std::isfinite(*cdbl));
    FUZZ_CHECK(val && sameValue(*val, *cdbl));

    // Rounding to 16 bits: halves to the even neighbour, Overflow outside the range.
    const std::optional<double> rounded = valueOr([&] { return double(roundToInt16(*cdbl)); }, err::Overflow);
    const bool inRange = *cdbl >= -32768.5 && *cdbl < 32767.5;
    FUZZ_CHECK(rounded.has_value() == inRange);
    if (rounded) FUZZ_CHECK(*rounded == std::nearbyint(*cdbl));

    // Str: what is written reads back, and writing that again gives the same text.
    const std::string written = strNumber(*cdbl);
    FUZZ_CHECK(!written.empty() && (written[0] == ' ' || written[0] == '-'));
    const std::optional<double> back = valueOr([&] { return convertToDouble(written); }, -1);
    FUZZ_CHECK(back.has_value());
    FUZZ_CHECK(strNumber(*back) == written);
    if (std::fabs(*cdbl) >= DBL_MIN) FUZZ_CHECK(std::fabs(*back - *cdbl) <= std::fabs(*cdbl) * 1e-14);
    return 0;
}
