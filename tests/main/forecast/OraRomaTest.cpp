/*
 * Checks the Rome clock helpers: the European summer-time rule, the turning of an instant into
 * Italian wall time, the instant of the coming full Italian hour, and the reading of wall-time
 * texts with and without an offset. Instants are UTC seconds built with secondiCivili, and the
 * case comments speak of Italian clocks.
 */
#include <gtest/gtest.h>

#include "main/forecast/OraRoma.h"

namespace ventoria {
namespace {

int64_t utc(int y, int mo, int d, int h, int mi) {
    return secondiCivili(y, mo, d, h, mi);
}

// Both changes fall at 01:00 UTC, so 00:59:59 is still on the old side and 01:00 is on the new
// one.
TEST(OraRoma, SummerTimeFollowsTheEuropeanRule) {
    // 2026: from 01:00 UTC on 29 March to 01:00 UTC on 25 October.
    EXPECT_FALSE(oraLegaleRoma(utc(2026, 3, 29, 0, 59) + 59));
    EXPECT_TRUE(oraLegaleRoma(utc(2026, 3, 29, 1, 0)));
    EXPECT_TRUE(oraLegaleRoma(utc(2026, 10, 25, 0, 59)));
    EXPECT_FALSE(oraLegaleRoma(utc(2026, 10, 25, 1, 0)));
    // 2024: 31 March and 27 October.
    EXPECT_TRUE(oraLegaleRoma(utc(2024, 3, 31, 1, 0)));
    EXPECT_FALSE(oraLegaleRoma(utc(2024, 3, 30, 12, 0)));
    // 23:30 UTC on 31 December is 00:30 of 1 January at UTC+1, carrying day, month and year over
    // at once.
    const LocalDateTime t = oraRoma(utc(2026, 12, 31, 23, 30));
    EXPECT_EQ(t.year, 2027);
    EXPECT_EQ(t.month, 1);
    EXPECT_EQ(t.day, 1);
    EXPECT_EQ(t.hour, 0);
    EXPECT_EQ(t.minute, 30);
    EXPECT_EQ(t.weekday, 5);  // a Friday
    EXPECT_FALSE(t.daylightSaving);
}

// The result is an instant. In March, 01:30 leads straight to 03:00 summer time (01:00 UTC),
// because the 02:00 wall time is skipped. In October, both 02:30s lead to the same 03:00 CET
// (02:00 UTC).
TEST(OraRoma, TheComingHourIsTheNextItalianFullHourAsAnInstant) {
    struct Caso {
        const char* quando;
        int64_t adesso, attesa;
    } casi[] = {
        {"winter morning", utc(2026, 12, 13, 9, 40), utc(2026, 12, 13, 10, 0)},
        {"summer morning", utc(2026, 7, 1, 8, 40), utc(2026, 7, 1, 9, 0)},
        {"on the hour", utc(2026, 12, 13, 9, 0), utc(2026, 12, 13, 10, 0)},
        {"23:30 gives midnight", utc(2026, 12, 13, 22, 30), utc(2026, 12, 13, 23, 0)},
        {"01:30 before the spring jump: 03:00 summer time", utc(2026, 3, 29, 0, 30), utc(2026, 3, 29, 1, 0)},
        {"01:30 before the autumn change: the first 02:00", utc(2026, 10, 24, 23, 30),
         utc(2026, 10, 25, 0, 0)},
        {"the first 02:30 in October: 03:00", utc(2026, 10, 25, 0, 30), utc(2026, 10, 25, 2, 0)},
        {"the second 02:30 in October: 03:00", utc(2026, 10, 25, 1, 30), utc(2026, 10, 25, 2, 0)},
    };
    for (const Caso& c : casi) EXPECT_EQ(istanteOraVentura(c.adesso), c.attesa) << c.quando;
}

// Texts without an offset are read as Rome time. The ambiguous 02:30 of 25 October takes the
// first, summer reading, and the skipped 02:30 of 29 March gives 01:30 UTC. An offset must be one
// Rome actually uses at that wall time, so +03:00, and +02:00 in December, are refused.
TEST(OraRoma, ReadsWallTimesWithAndWithoutOffset) {
    struct Caso {
        const char* testo;
        std::optional<int64_t> atteso;
    } casi[] = {
        {"2026-12-13T10:40", utc(2026, 12, 13, 9, 40)},
        {"2026-07-01T10:40", utc(2026, 7, 1, 8, 40)},
        {"2026-10-25T02:30", utc(2026, 10, 25, 0, 30)},
        {"2026-10-25T02:30+02:00", utc(2026, 10, 25, 0, 30)},
        {"2026-10-25T02:30+01:00", utc(2026, 10, 25, 1, 30)},
        {"2026-10-25T02:30+03:00", std::nullopt},
        {"2026-12-13T10:40+02:00", std::nullopt},
        {"2026-03-29T02:30", utc(2026, 3, 29, 1, 30)},
        {"2026-02-30T10:00", std::nullopt},
        {"2026-12-13T24:00", std::nullopt},
        {"2026-12-13 10:40", std::nullopt},
        {"2026-12-13T10:4", std::nullopt},
    };
    for (const Caso& c : casi) EXPECT_EQ(istanteDaTestoRoma(c.testo), c.atteso) << c.testo;
    // istanteDaTestoIso applies the offset it is given in seconds and accepts a seconds field, but
    // refuses a trailing Z.
    EXPECT_EQ(istanteDaTestoIso("2026-10-25T03:00", 7200), utc(2026, 10, 25, 1, 0));
    EXPECT_EQ(istanteDaTestoIso("2026-10-25T03:00:00", 3600), utc(2026, 10, 25, 2, 0));
    EXPECT_EQ(istanteDaTestoIso("2026-10-25T03:00Z", 0), std::nullopt);
}

}  // namespace
}  // namespace ventoria
