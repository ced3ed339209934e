// The decoder of the program's stored texts (pairs of hexadecimal digits): any text decodes to
// one byte per pair, and what the encoder writes decodes back to the original.
//
// Input: a stored text; the same bytes as a plain text for the encoders.
#include <cstdint>
#include <string>

#include "common/TextDecoder.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace ventoria;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(fuzz::bytes(data, size));
    const size_t pairs = (input.size() + 1) / 2;
    FUZZ_CHECK(DimmiTesto(input).size() == pairs);
    FUZZ_CHECK(DimmiLettere(input).size() == pairs);
    FUZZ_CHECK(DimmiLettere2(input) == DimmiLettere(input));

    const std::string testo = encodeDimmiTesto(input);
    const std::string lettere = encodeDimmiLettere(input);
    FUZZ_CHECK(testo.size() == 2 * input.size() && lettere.size() == 2 * input.size());
    FUZZ_CHECK(DimmiTesto(testo) == input);
    FUZZ_CHECK(DimmiLettere(lettere) == input);
    FUZZ_CHECK(DimmiLettere2(lettere) == input);
    return 0;
}
