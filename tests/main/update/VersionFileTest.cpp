// The version file's first line and the rule that says whether the site's version is newer.
#include <gtest/gtest.h>

#include <climits>

#include "main/update/VersionFile.h"

using namespace ventoria;

TEST(VersionFile, ComparesTheFixedPositionsOfBothVersions) {
    struct Caso {
        const char* propria;
        const char* remota;
        bool nuova;
    };
    const Caso casi[] = {
        {"v1.0.2024", "v1.1.2024", true},  // same year, same major, higher minor
        {"v1.0.2024", "v2.0.2024", true},  // same year, higher major
        {"v1.0.2024", "v1.0.2025", true},  // a later year, whatever the numbers
        {"v1.0.2024", "v0.0.2025", true},
        {"v1.0.2024", "v1.0.2024", false},   // equal
        {"v1.0.2024", "v0.9.2024", false},   // a lower major decides before the minor
        {"v1.0.2024", "v1.9.2023", false},   // an earlier year never is
        {"v1.0.2024", "v1.10.2024", true},   // only the 4th character is the minor
        {"vx.0.2024", "vx.5.2024", true},    // majors equal as text: the minor decides
        {"vx.0.2024", "vy.5.2024", false},   // both majors read 0 but differ as text: no rule holds
        {"v1.0.2024", "v1.0.2024 ", false},  // a trailing blank: not the same year, and 24 < 2024
        {"v1.0.2024", "", false},            // malformed and short lines do not fail
        {"v1.0.2024", "v", false},
        {"v1.0.2024", "v2", false},   // major 2, but the year reads "v2", 0
        {"v1.0.2024", "2025", true},  // the whole short text is the year
        {"v1.0.2024", "vA.B.CDEF", false},
        {"", "v1.0.2024", true},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(std::string(c.propria) + " / " + c.remota);
        EXPECT_EQ(versioneNuova(c.propria, c.remota), c.nuova);
        if (c.nuova) EXPECT_FALSE(versioneNuova(c.remota, c.propria));
    }
}

TEST(VersionFile, ReadsLeadingDigitsAndTheFirstLine) {
    EXPECT_EQ(numeroIniziale("2024"), 2024);
    EXPECT_EQ(numeroIniziale("12a4"), 12);
    EXPECT_EQ(numeroIniziale(" 12"), 0);
    EXPECT_EQ(numeroIniziale(""), 0);
    EXPECT_EQ(numeroIniziale("99999999999999999999"), INT_MAX);

    EXPECT_EQ(primaRigaVersione("v1.1.2024\r\nv9.9.2099\r\n"), "v1.1.2024");
    EXPECT_EQ(primaRigaVersione("v1.1.2024\nresto"), "v1.1.2024");
    EXPECT_EQ(primaRigaVersione("v1.1.2024"), "v1.1.2024");
    EXPECT_EQ(primaRigaVersione("\r\nv1.1.2024"), "");
    EXPECT_EQ(primaRigaVersione(""), "");
}
