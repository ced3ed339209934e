// Region table lookup, icon file names from page sources, panel colours.
#include <gtest/gtest.h>

#include <sstream>

#include "main/maps/MapNames.h"

using namespace ventoria;

// Each table row is a code, some fields and then the region name, all split by semicolons. Each
// case reads its own table with cercaRegione and checks the region name and the map file made from
// it. The map name is "0." and the first three letters upper-cased, plus ".png". A name of fewer
// letters keeps them all: "Xy" gives 0.XY.png. A name beginning "Emilia" or "emilia" gives EMR.
TEST(MapNames, RegionLookupTable) {
    struct Case {
        const char* name;
        std::string table;
        // The code sought. It must equal the first field exactly and with the same case: "1005"
        // does not match "10051" or " 5".
        std::string codice;
        // Both are expected to be empty when no line matches, or when the first matching line has
        // an empty region.
        std::string regione, mappa;
    } cases[] = {
        {"Emilia becomes EMR", "1005;bologna;Emilia Romagna\r\n", "1005", "Emilia Romagna", "0.EMR.png"},
        {"three letters upper case", "1011;trento;Trentino Alto Adige\r\n", "1011", "Trentino Alto Adige",
         "0.TRE.png"},
        {"lower case name", "7;genova;liguria\r\n", "7", "liguria", "0.LIG.png"},
        {"only EMI is replaced", "7;x;Emi\r\n8;y;emilia\r\n", "8", "emilia", "0.EMR.png"},
        {"name shorter than three", "7;x;Xy\r\n", "7", "Xy", "0.XY.png"},
        {"first match after other cities, later ones ignored",
         "1;a;Lazio\r\n2;b;Puglia\r\n3;c;Sicilia\r\n3;c;Veneto\r\n", "3", "Sicilia", "0.SIC.png"},
        {"the last field is the region", "5;a;b;c;Toscana\r\n", "5", "Toscana", "0.TOS.png"},
        {"one separator only", "5;Umbria", "5", "Umbria", "0.UMB.png"},
        {"line feeds only, no final newline", "1;a;Lazio\n5;b;Veneto", "5", "Veneto", "0.VEN.png"},
        {"exact comparison", "10051;x;Lazio\r\nab;y;Puglia\r\n 5;z;Molise\r\n", "1005", "", ""},
        {"case-sensitive comparison", "ab;y;Puglia\r\n", "AB", "", ""},
        {"a line without separator is passed over", "5\r\n5 Lazio\r\n5;x;Marche\r\n", "5", "Marche",
         "0.MAR.png"},
        {"an empty region name stops the lookup", "5;x;\r\n5;y;Lazio\r\n", "5", "", ""},
        {"no matching line", "1;a;Lazio\r\n", "9", "", ""},
        {"empty table", "", "9", "", ""},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh stream, so nothing an earlier lookup left unread can reach it.
        std::istringstream in(c.table);
        RegioneTrovata r = cercaRegione(in, c.codice);
        EXPECT_EQ(r.nome, c.regione) << c.name;
        EXPECT_EQ(r.mappa, c.mappa) << c.name;
    }
}

// Two checks on how much is read. First, a table just over 3 MiB of other rows, with the sought
// row last, gives no region, so only a leading part of the stream is searched. Second, one very
// long row at the start is still read whole: its 100000-letter region gives 0.MMM.png.
TEST(MapNames, AnOverlongTableIsReadOnlyInPart) {
    std::string table;
    while (table.size() < (3u << 20)) table += "1;a;Lazio\r\n";
    table += "9;z;Molise\r\n";
    std::istringstream in(table);
    EXPECT_EQ(cercaRegione(in, "9").nome, "");
    std::istringstream early("9;z;" + std::string(100000, 'M') + "\r\n");
    EXPECT_EQ(cercaRegione(early, "9").mappa, "0.MMM.png");
}

// Only the first slash splits the text. "a/b/c.png" keeps "b/c.png", text with no slash is
// returned whole, and empty text stays empty.
TEST(MapNames, IconFileNameIsTheTextAfterTheFirstSlash) {
    EXPECT_EQ(nomeFileIcona("ico/3.png"), "3.png");
    EXPECT_EQ(nomeFileIcona("3.png"), "3.png");
    EXPECT_EQ(nomeFileIcona("a/b/c.png"), "b/c.png");
    EXPECT_EQ(nomeFileIcona(""), "");
}

// Accepted are a bare name or one folder and a name, of letters, digits, underscore, hyphen and
// one dot, and the empty source. Refused are deeper paths, leading slashes, dot parts,
// backslashes, spaces, percent signs, control or non-ASCII bytes, a trailing slash and a
// 300-letter name.
TEST(MapNames, OnlyPlainIconFileNamesAreAccepted) {
    struct Case {
        // The embedded zero case is built with an explicit length of 10, so the string keeps the
        // byte after the zero instead of ending there.
        std::string source;
        bool valid;
    } cases[] = {
        {"ico/3.png", true},
        {"mare/07.png", true},
        {"3.png", true},
        {"vento/N_o-1.GIF", true},
        {"", true},  // no icon at all
        {"ico/../../etc/passwd", false},
        {"ico/a/b.png", false},
        {"ico/x%00.png", false},
        {std::string("ico/a\x01.png"), false},
        {std::string("ico/a\0.png", 10), false},
        {"ico/a\t.png", false},
        {"/etc/passwd", false},
        {"/passwd", false},
        {"../x.png", false},
        {"ico/..", false},
        {"ico/.", false},
        {"ico/a..png", false},
        {"ico/", false},
        {"..\\..\\x.png", false},
        {"ico\\x.png", false},
        {"ico/x y.png", false},
        {"ico/x?.png", false},
        {"ico/\xc3\xa0.png", false},
        {"ico/" + std::string(300, 'a') + ".png", false},
    };
    for (const Case& c : cases) EXPECT_EQ(riferimentoIconaValido(c.source), c.valid) << c.source;
}
