/*
 * Checks the text decoders: the stored constants decode to their expected texts, each encoder
 * round-trips through its decoder, pairs take alternating offsets, and malformed hex still decodes
 * without failing.
 */
#include <gtest/gtest.h>

#include <vector>

#include "common/TextDecoder.h"

using namespace ventoria;

TEST(TextDecoder, TheStoredTextsDecodeToTheirValues) {
    EXPECT_EQ(DimmiTesto(stored::kStazioneInterna1), "QX2BBB-L");
    EXPECT_EQ(DimmiTesto(stored::kStazioneInterna2), "QX2BBB-R");
    EXPECT_EQ(DimmiTesto(stored::kTestoInfo), "Bollettino meteo vocale per nodi EchoLink");
    EXPECT_EQ(DimmiLettere2(stored::kIndirizzoBase), "https://ventoria.example.org/download/");
}

TEST(TextDecoder, OddAndEvenPairsTakeTheirOwnOffsetAndAnyTextDecodes) {
    // The two-argument string constructor keeps the NUL byte, so texts holding NUL and 0xFF bytes
    // are round-tripped too.
    for (const std::string& plain : std::vector<std::string>{"A", "AB", "Ventoria v1.0", std::string("\0\xff", 2)}) {
        EXPECT_EQ(DimmiTesto(encodeDimmiTesto(plain)), plain);
        EXPECT_EQ(DimmiLettere(encodeDimmiLettere(plain)), plain);
    }
    // Odd pairs add 17, even pairs 29.
    EXPECT_EQ(DimmiTesto("3030"), std::string(1, char(0x30 + 17)) + char(0x30 + 29));
    // Untrusted input never fails: a non-hex pair counts by its leading hex digits, a last digit alone.
    EXPECT_EQ(DimmiTesto("G1"), std::string(1, char(17)));
    EXPECT_EQ(DimmiTesto("1G"), std::string(1, char(1 + 17)));
    // "30" gives 0x30 + 17; the lone last digit "3" counts as 3 and, being the second pair, takes
    // 29.
    EXPECT_EQ(DimmiTesto("303"), std::string(1, char(0x30 + 17)) + char(3 + 29));
    EXPECT_EQ(DimmiTesto(""), "");
}
